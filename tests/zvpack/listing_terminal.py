#!/usr/bin/env python3
"""zvpack in a terminal: the listing, and the end of the run.

listing_terminal.py WORKDIR ZVPACK [RUNNER...]

RUNNER (optional) starts the program (an emulator). In a pseudo-terminal
with nothing typed, the tool must end by itself (no wait for a key), each
line of its listing on a line of its own, and an entry name with control
bytes must reach the terminal escaped, never as the bytes themselves.
"""
import os
import pty
import select
import subprocess
import sys
import time

CLOSING = b"Operation completed - press enter"
# A run ends in well under a second; this only bounds a hang.
LIMIT = 60
ODD = "red\x1b[31mtext\x07"
ODD_SHOWN = b"red\\x1b[31mtext\\x07"


def run_in_terminal(argv, cwd):
    """Output and exit status of argv in a fresh pseudo-terminal; None on a hang."""
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.chdir(cwd)
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    out = b""
    status = None
    end = time.monotonic() + LIMIT
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.2)
        data = b""
        if ready:
            try:
                data = os.read(fd, 4096)
            except OSError:  # the terminal's last writer has gone
                pass
            out += data
        if status is None:
            done, st = os.waitpid(pid, os.WNOHANG)
            if done:
                status = os.waitstatus_to_exitcode(st)
        elif not data:
            break  # ended, and all it wrote is read
    if status is None:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
    os.close(fd)
    # The terminal shows a line feed as CR LF.
    return out.replace(b"\r\n", b"\n"), status


def main():
    workdir, tool, runner = sys.argv[1], sys.argv[2], sys.argv[3:]
    command = runner + [tool]
    os.makedirs(os.path.join(workdir, "data"), exist_ok=True)
    names = ["a.txt", "second.bin", ODD]
    for n in names:
        with open(os.path.join(workdir, "data", n), "wb") as f:
            f.write(b"x" * 10)
    archive = os.path.join(workdir, "t.zv")
    if os.path.exists(archive):
        os.remove(archive)
    add = subprocess.run(command + ["t.zv", "a"] + ["data/" + n for n in names], cwd=workdir,
                         stdin=subprocess.DEVNULL, capture_output=True, timeout=LIMIT)
    if add.returncode != 0:
        print(f"add failed: {add.stdout!r}", file=sys.stderr)
        return 1

    failures = []
    out, status = run_in_terminal(command + ["t.zv"], workdir)
    if status is None:
        failures.append(f"waited for input in a terminal (output {out!r})")
    elif status != 0:
        failures.append(f"exit status {status}")
    lines = out.split(b"\n")
    if not out.endswith(CLOSING + b"\n") or lines[-2] != CLOSING:
        failures.append(f"the closing line is not a line of its own: {out[-120:]!r}")
    if b"\x1b" in out or b"\x07" in out:
        failures.append("a control byte of an entry name reached the terminal")
    # Every line of the listing is at most a console's width: none runs into the next.
    for line in lines:
        if len(line) > 80:
            failures.append(f"lines run together: {line!r}")
    # One entry a line, padded as the others by the length shown.
    for n in [b"a.txt", b"second.bin", ODD_SHOWN]:
        row = [line for line in lines if line.startswith(n + b" ")]
        if len(row) != 1 or not row[0].startswith(n.ljust(40) + b"x"):
            failures.append(f"entry {n!r}: {row!r}")
    for title in (b"*" * 37 + b" t.zv " + b"*" * 37, b"-" * 32 + b" Files list " + b"-" * 36,
                  b"*" * 80):
        if title not in lines:
            failures.append(f"no line of its own: {title!r}")

    # Away from the terminal the bytes are the same.
    piped = subprocess.run(command + ["t.zv"], cwd=workdir, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=LIMIT)
    if piped.stdout != out:
        failures.append(f"the terminal got other bytes than a pipe: {piped.stdout!r}")

    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
