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
import tempfile
import time
import zipfile


def epoch():
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if not epoch:
        try:
            epoch = subprocess.run(
                ["git", "-C", os.path.dirname(os.path.abspath(__file__)), "log", "-1", "--format=%ct"],
                capture_output=True, text=True, check=True).stdout.strip()
        except (OSError, subprocess.CalledProcessError):
            epoch = ""
    # A zip date lies between 1980 and 2107 and counts seconds in twos.
    return min(max(int(epoch or 0), 315532800), 4354819198)


# With --strip=STRIP first, each ".exe" is stripped by STRIP under the same
# SOURCE_DATE_EPOCH: strip writes a Windows program's header time anew, from
# that variable or else the clock.
def main(argv):
    strip = None
    if len(argv) > 1 and argv[1].startswith("--strip="):
        strip = argv.pop(1)[len("--strip="):]
    if len(argv) < 3:
        sys.exit("usage: make-zip.py [--strip=STRIP] OUTPUT NAME=PATH...")
    out, members = argv[1], dict(a.split("=", 1) for a in argv[2:])
    seconds = epoch()
    t = time.gmtime(seconds)
    when = (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec // 2 * 2)
    tmp = out + ".part"
    stage = tempfile.TemporaryDirectory(dir=os.path.dirname(os.path.abspath(out)))
    try:
        if strip:
            env = dict(os.environ, SOURCE_DATE_EPOCH=str(seconds))
            for name in members:
                if name.endswith(".exe"):
                    stripped = os.path.join(stage.name, name)
                    subprocess.run([strip, "--strip-all", "-o", stripped, members[name]],
                                   env=env, check=True)
                    members[name] = stripped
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
    finally:
        stage.cleanup()


if __name__ == "__main__":
    main(sys.argv)
