#!/usr/bin/env python3
"""Compares two ZV archives made of the same inputs by two builds of zvpack:
samezv.py OLD NEW [PIECE]. The bytes before the directory must be the same, and
so must the directory once inflated, its time left out; a compressed directory
of at most PIECE bytes (512 KiB unless given) must also be zlib's level-6
stream of those bytes. The archives' GUIDs, drawn at random, are left out. Exits 1
and says where they differ."""
import struct
import sys
import zlib


def parts(path):
    data = open(path, "rb").read()
    (t,) = struct.unpack_from("<I", data, len(data) - 4)
    end = len(data) - t
    stored = data[end:len(data) - 4]
    compressed = data[:2] == b"\x78\x9c"
    # The header blob without its GUID (bytes 8 to 23 before compression).
    header = data[:24]
    if compressed:
        z = zlib.decompressobj()
        header = z.decompress(data)
        header_size = len(data) - len(z.unused_data)
    else:
        header_size = 24
    blobs = header[:8] + data[header_size:end]
    directory = stored
    if compressed:
        # Bytes behind the stream are what an earlier, longer directory left.
        z = zlib.decompressobj()
        directory = z.decompress(stored)
        stored = stored[:len(stored) - len(z.unused_data)]
    return blobs, stored, directory, compressed


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    piece = int(sys.argv[3]) if len(sys.argv) == 4 else 512 * 1024
    old, new = parts(sys.argv[1]), parts(sys.argv[2])
    if old[0] != new[0]:
        at = next(i for i, (a, b) in enumerate(zip(old[0], new[0])) if a != b) \
            if len(old[0]) == len(new[0]) else min(len(old[0]), len(new[0]))
        sys.exit("the data differ from offset %d" % at)
    if old[2][8:] != new[2][8:]:
        sys.exit("the directories differ (%d and %d bytes)" % (len(old[2]), len(new[2])))
    for name, (_, stored, directory, compressed) in zip(sys.argv[1:3], (old, new)):
        if compressed and len(directory) <= piece and zlib.compress(directory, 6) != stored:
            sys.exit("%s: the directory is not zlib's level-6 stream of its bytes" % name)
    print("same: %d bytes of data, a directory of %d bytes (%s)" % (
        len(new[0]), len(new[2]), "compressed" if new[3] else "raw"))


if __name__ == "__main__":
    main()
