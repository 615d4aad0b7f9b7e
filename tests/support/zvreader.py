#!/usr/bin/env python3
"""Independent reader of ZV archives: decodes the header blob, finds the
directory through the trailer, reads every entry and its data (inflated when
compressed), checks every offset and size against the file, and prints
"entries=N", then one line per entry: name, unpacked size and CRC-32 of the
data, separated by tabs. Exits 1 with the reason on standard error when the
file is no sound archive."""
import os
import struct
import sys
import zlib


class Bad(Exception):
    pass


def inflate_whole(data):
    """One complete zlib stream at the start of data: (bytes, length used)."""
    d = zlib.decompressobj()
    try:
        out = d.decompress(data)
    except zlib.error as e:
        raise Bad("zlib: %s" % e)
    if not d.eof:
        raise Bad("zlib stream cut short")
    return out, len(data) - len(d.unused_data)


def read_header(data):
    """The header blob: (compressed, bytes it takes in the file)."""
    try:
        header, used = inflate_whole(data)
        compressed = True
    except Bad:
        header, used, compressed = data[:24], 24, False
    if len(header) != 24:
        raise Bad("header of %d bytes" % len(header))
    word, type_id = struct.unpack_from("<II", header, 0)
    if word & 0xFFFFFF != 0xD0A1FF or type_id != 0x0200565A:
        raise Bad("no archive header")
    if bool(word & 0x01000000) != compressed:
        raise Bad("header word disagrees with the header's form")
    return compressed, used


class Cursor:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise Bad("directory cut short")
        b = self.data[self.at:self.at + n]
        self.at += n
        return b

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def string(self):
        return self.take(self.take(1)[0])


# The header blob, whether stored or deflated, lies within the file's first bytes.
HEAD_BYTES = 4096


def read_at(f, offset, n):
    f.seek(offset)
    b = f.read(n)
    if len(b) != n:
        raise Bad("file cut short at %d" % offset)
    return b


def read_entries(f, size, compressed, header_size):
    """Reads only the trailer, the directory and each entry's blob, so that a
    large (sparse) archive costs what it holds, not what it spans."""
    if size < 4:
        raise Bad("no trailer")
    (trailer,) = struct.unpack("<I", read_at(f, size - 4, 4))
    if trailer <= 4 or trailer > size - header_size:
        raise Bad("trailer %d" % trailer)
    data_end = size - trailer
    block = read_at(f, data_end, trailer - 4)
    if compressed:
        block, used = inflate_whole(block)
    c = Cursor(block)
    c.take(8)  # the directory time
    (count,) = struct.unpack("<H", c.take(2))
    entries = []
    for _ in range(count):
        name = c.string().decode("latin-1")
        flags = c.take(1)[0]
        offset, stored, unpacked = c.u32(), c.u32(), c.u32()
        if flags & 0x08:
            c.string()
        if flags & 0x10:
            c.take(4)
        if flags & 0x20:
            c.take(16)
        if flags & 0x40:
            c.string()
            stored_data = b""
        else:
            if offset < header_size or offset + stored > data_end:
                raise Bad("%s: blob %d+%d outside the data" % (name, offset, stored))
            stored_data = read_at(f, offset, stored)
        content = stored_data
        if flags & 0x01 and not flags & 0x40:
            content, used = inflate_whole(stored_data)
            if used != len(stored_data):
                raise Bad("%s: bytes behind its zlib stream" % name)
        if len(content) != unpacked:
            raise Bad("%s: %d bytes, the directory says %d" % (name, len(content), unpacked))
        entries.append((name, unpacked, zlib.crc32(content)))
    return entries


def main(path):
    entries = []
    with open(path, "rb") as f:
        size = os.fstat(f.fileno()).st_size
        if size:  # an empty file is an empty archive
            compressed, header_size = read_header(f.read(HEAD_BYTES))
            entries = read_entries(f, size, compressed, header_size)
    print("entries=%d" % len(entries))
    for name, size, crc in entries:
        print("%s\t%d\t%08x" % (name, size, crc))


if __name__ == "__main__":
    try:
        main(sys.argv[1])
    except (Bad, struct.error) as e:
        sys.stderr.write("%s\n" % e)
        sys.exit(1)
