#!/usr/bin/env python3
"""Independent reader of compiled modules: checks the file is exactly two zlib
streams, decodes the stream header and the body, checks every count and
offset against the data it describes, and prints key=value lines."""
import struct
import sys
import uuid
import zlib


def split_streams(data):
    streams = []
    rest = data
    while rest:
        d = zlib.decompressobj()
        out = d.decompress(rest)
        if not d.eof:
            raise ValueError("truncated zlib stream")
        streams.append(out)
        rest = d.unused_data
    return streams


def main(path):
    data = open(path, "rb").read()
    streams = split_streams(data)
    print("streams=%d" % len(streams))
    if len(streams) != 2:
        raise ValueError("expected two zlib streams")
    hdr, body = streams
    (flags,) = struct.unpack_from("<I", hdr, 0)
    if flags & 0xFFFFFF != 0xD0A1FF:
        raise ValueError("bad header magic")
    print("header_flags=0x%08X" % flags)
    at = 4
    if flags & 0x08000000:
        n = hdr[at]
        print("name=%s" % hdr[at + 1:at + 1 + n].decode("latin-1"))
        at += 1 + n
    if flags & 0x10000000:
        (value,) = struct.unpack_from("<I", hdr, at)
        print("class_index=%d" % value)
        at += 4
    else:
        print("class_index=absent")
    if flags & 0x20000000:
        print("guid=%s" % uuid.UUID(bytes_le=hdr[at:at + 16]))
        at += 16
    if at != len(hdr):
        raise ValueError("header has %d trailing bytes" % (len(hdr) - at))

    magic, version, class_size, n = struct.unpack_from("<4sIII", body, 0)
    if magic != b"OCO\0" or version != 2:
        raise ValueError("bad body magic or version")
    print("class_data_size=%d" % class_size)
    at = 16
    data_area = body[at:at + n]
    if len(data_area) != n:
        raise ValueError("data area past the end")
    at += n
    print("data_size=%d" % n)

    def counted(size, name):
        nonlocal at
        (count,) = struct.unpack_from("<I", body, at)
        at += 4
        items = []
        for _ in range(count):
            if at + size > len(body):
                raise ValueError("%s past the end" % name)
            items.append(body[at:at + size])
            at += size
        print("%s_count=%d" % (name, count))
        return items

    data_fixups = [struct.unpack("<I", b)[0] for b in counted(4, "data_fixup")]
    native = [struct.unpack("<II", b) for b in counted(8, "native_fixup")]
    states = [struct.unpack("<I", b)[0] for b in counted(4, "state")]
    commands = [struct.unpack("<5I", b) for b in counted(20, "command")]
    events = [struct.unpack("<I", b)[0] for b in counted(4, "event")]
    (code_size,) = struct.unpack_from("<I", body, at)
    at += 4
    code = body[at:at + code_size]
    if len(code) != code_size or at + code_size != len(body):
        raise ValueError("code size does not match the body")
    print("code_size=%d" % code_size)
    for off in data_fixups:
        if off + 4 > code_size:
            raise ValueError("data fix-up outside the code")
        (v,) = struct.unpack_from("<I", code, off)
        if v >= max(n, 1):
            raise ValueError("data fix-up holds an offset outside the data area")
    for off, index in native:
        if off < 1 or off + 4 > code_size or code[off - 1] != 0xE8 or code[off:off + 4] != b"\0\0\0\0":
            raise ValueError("native fix-up not on the rel32 of a CALL")
        print("native=%d@%d" % (index, off))
    for i, s in enumerate(states):
        if s >= max(code_size, 1):
            raise ValueError("state entry outside the code")
        print("state%d=%d" % (i, s))
    for i, row in enumerate(commands):
        entry, desc = row[0], row[1]
        if entry >= max(code_size, 1) or desc >= max(n, 1) or any(row[2:]):
            raise ValueError("bad command row %d" % i)
        if entry:
            print("command%d=%d,%d" % (i, entry, desc))
    for i, e in enumerate(events):
        if e >= max(code_size, 1):
            raise ValueError("event entry outside the code")
        if e:
            print("event%d=%d" % (i, e))
    print("data=%s" % data_area.hex())
    print("ok=1")


if __name__ == "__main__":
    try:
        main(sys.argv[1])
    except Exception as e:  # report, don't trace back
        print("error=%s" % e)
        sys.exit(1)
