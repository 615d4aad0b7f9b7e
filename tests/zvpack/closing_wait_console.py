#!/usr/bin/env python3
"""The closing wait of the Windows zvpack against a real console.

closing_wait_console.py WORKDIR ZVPACK_EXE RUNNER...

RUNNER starts a Windows program (wine with its prefix). Wine gives the first
Windows process of a run a console of its own when its standard input is a
terminal, so on a pseudo-terminal the tool owns its console, as when it is
started from Explorer: it must wait for enter. Started by cmd.exe it shares
cmd's console, as from a shell, a batch file or make: it must end at once.
Ctrl-C typed in the tool's own console during a commit must undo the commit:
the archive as it was, no rollback record left.
"""
import os
import pty
import re
import select
import sys
import termios
import time

CLOSING = b"Operation completed - press enter"
# Long enough for wine's first start in a fresh prefix; a run ends in seconds.
LIMIT = 120
# The console redraws what it prints with cursor moves and erasures.
ESCAPE = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


def shown(raw):
    return ESCAPE.sub(b"", raw).replace(b" ", b"")


class Run:
    def __init__(self, argv, cwd):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                # Enter is a carriage return to the console: the terminal must
                # not turn it into a line feed on the way in.
                attrs = termios.tcgetattr(0)
                attrs[0] &= ~termios.ICRNL
                termios.tcsetattr(0, termios.TCSANOW, attrs)
                os.chdir(cwd)
                os.execvp(argv[0], argv)
            finally:
                os._exit(127)
        self.out = b""
        self.status = None

    def pump(self, until, limit=LIMIT, step=0.2):
        """Reads the output until until() holds or the run ends; False on time-out.
        until() is asked at least every step seconds."""
        end = time.monotonic() + limit
        while not until():
            if self.status is not None:
                return False
            left = end - time.monotonic()
            if left <= 0:
                return False
            ready, _, _ = select.select([self.fd], [], [], min(left, step))
            if ready:
                try:
                    data = os.read(self.fd, 4096)
                except OSError:  # the terminal's last writer has gone
                    data = b""
                self.out += data
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
        return True

    def shows(self, text):
        return shown(text) in shown(self.out)

    def kill(self):
        if self.status is None:
            os.kill(self.pid, 9)
            os.waitpid(self.pid, 0)
        os.close(self.fd)


def main():
    workdir, tool, runner = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(workdir, exist_ok=True)
    failures = []

    # A console of its own: the tool waits, and enter ends the wait.
    run = Run(runner + [tool, "w.zv", "e"], workdir)
    try:
        if not run.pump(lambda: run.shows(CLOSING)):
            failures.append(f"own console: no closing line (output {ESCAPE.sub(b'', run.out)!r})")
        else:
            # A tool that does not wait has ended by now.
            run.pump(lambda: False, limit=2)
            if run.status is not None:
                failures.append("own console: ended without waiting for enter")
            else:
                os.write(run.fd, b"\r")
                if not run.pump(lambda: run.status is not None):
                    failures.append("own console: enter did not end the wait")
                elif run.status != 0:
                    failures.append(f"own console: exit status {run.status}")
    finally:
        run.kill()

    # cmd.exe's console: the closing line, and no wait.
    run = Run(runner + ["cmd", "/c", "Z:" + tool.replace("/", "\\"), "w.zv", "e"], workdir)
    try:
        if not run.pump(lambda: run.status is not None):
            failures.append(f"cmd's console: waited (output {ESCAPE.sub(b'', run.out)!r})")
        elif not run.shows(CLOSING):
            failures.append(f"cmd's console: no closing line (output {ESCAPE.sub(b'', run.out)!r})")
        elif run.status != 0:
            failures.append(f"cmd's console: exit status {run.status}")
    finally:
        run.kill()

    # Ctrl-C in its own console while it commits a large entry: the console's
    # handler notes it, the run undoes its commit and ends as Ctrl-C ends a
    # program (STATUS_CONTROL_C_EXIT, of which the shell sees the low byte).
    with open(os.path.join(workdir, "a.txt"), "wb") as f:
        f.write(b"small\n")
    with open(os.path.join(workdir, "big.bin"), "wb") as f:
        f.write(os.urandom(40 << 20))
    for name in ("big.zv", "big.zv.rollback"):
        if os.path.exists(os.path.join(workdir, name)):
            os.remove(os.path.join(workdir, name))
    run = Run(runner + [tool, "big.zv", "a", "a.txt"], workdir)
    try:
        run.pump(lambda: run.shows(CLOSING))
        os.write(run.fd, b"\r")
        run.pump(lambda: run.status is not None)
    finally:
        run.kill()
    archive, record = os.path.join(workdir, "big.zv"), os.path.join(workdir, "big.zv.rollback")
    with open(archive, "rb") as f:
        old = f.read()
    run = Run(runner + [tool, "big.zv", "p", "big.bin"], workdir)
    try:
        # Looked for every 2 ms: on many cores the commit of the large entry
        # lasts only a few tenths of a second.
        if not run.pump(lambda: os.path.exists(record), step=0.002):
            failures.append(f"Ctrl-C: the commit ended before it could be interrupted "
                            f"(output {ESCAPE.sub(b'', run.out)!r})")
        else:
            os.write(run.fd, b"\x03")
            if not run.pump(lambda: run.status is not None):
                failures.append("Ctrl-C: the run did not end")
            elif run.status != 0xC000013A & 0xFF:
                failures.append(f"Ctrl-C: exit status {run.status}")
            with open(archive, "rb") as f:
                if f.read() != old:
                    failures.append("Ctrl-C: the archive is not as it was")
            if os.path.exists(record):
                failures.append("Ctrl-C: the rollback record was left")
    finally:
        run.kill()
    os.remove(os.path.join(workdir, "big.bin"))

    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
