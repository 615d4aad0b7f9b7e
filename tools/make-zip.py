#!/usr/bin/env python3
"""make-zip.py OUTPUT NAME=PATH...: writes a zip that two builds of one commit
write byte for byte alike: entries sorted by name, every entry dated by
SOURCE_DATE_EPOCH (else the commit's time, else 1980-01-01), no owner or
permission bits of the build machine, and text files (".txt", the manual's
".md") with CR LF line ends for the Windows user's editor. The zip is written
beside and renamed when complete, so that a failed run leaves none that
passes for good."""
import os
import subprocess
import sys
import time
import zipfile


def stamp():
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if not epoch:
        try:
            epoch = subprocess.run(
                ["git", "-C", os.path.dirname(os.path.abspath(__file__)), "log", "-1", "--format=%ct"],
                capture_output=True, text=True, check=True).stdout.strip()
        except (OSError, subprocess.CalledProcessError):
            epoch = ""
    # A zip date lies between 1980 and 2107 and counts seconds in twos.
    t = time.gmtime(min(max(int(epoch or 0), 315532800), 4354819198))
    return (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec // 2 * 2)


def main(argv):
    if len(argv) < 3:
        sys.exit("usage: make-zip.py OUTPUT NAME=PATH...")
    out, members = argv[1], dict(a.split("=", 1) for a in argv[2:])
    when = stamp()
    tmp = out + ".part"
    try:
        with zipfile.ZipFile(tmp, "w") as z:
            for name in sorted(members):
                with open(members[name], "rb") as f:
                    data = f.read()
                if name.endswith((".txt", ".md")):
                    data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
                info = zipfile.ZipInfo(name, when)
                info.create_system = 0  # MS-DOS attributes: as a Windows zip
                info.external_attr = 0x20  # the archive bit, nothing else
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, data, compresslevel=9)
        os.replace(tmp, out)
    except BaseException:
        if os.path.exists(tmp):
            os.remove(tmp)
        raise


if __name__ == "__main__":
    main(sys.argv)
