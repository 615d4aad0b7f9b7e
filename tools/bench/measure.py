#!/usr/bin/env python3
"""Runs a tool, its peer and the limit alternately and appends one result row (JSON)
to a file. The limit is the least the machine can take for the same work.

Each command is a shell command run in --cwd with its output discarded; --setup
runs untimed before every run of any of them. The peak memory is the largest
resident size of the command and the processes it waited for (GNU time); the
cores it used are its processor time (user and system, its children included)
over its wall-clock time. With --cpu-time the table also gives each command's processor
time and the ratios in it beside the wall-clock ones.
"""
import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(cmd, cwd, setup):
    if setup:
        subprocess.run(setup, shell=True, cwd=cwd, check=True)
    with tempfile.NamedTemporaryFile("r") as peak:
        # GNU time forks the command itself: the peak is not this process's.
        argv = ["/usr/bin/time", "-f", "%M", "-o", peak.name, "/bin/sh", "-c", cmd]
        # The processor time of every process the run waited for, to the microsecond
        # (GNU time counts in hundredths).
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        code = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        elapsed = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        lines = peak.read().split()
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    kib = int(lines[-1]) if lines and lines[-1].isdigit() else 0
    return elapsed, kib, cpu / elapsed if elapsed > 0 else 0.0, code, cpu


def summary(samples, codes, ok_codes):
    failed = [c for c in codes if c not in ok_codes]
    times = [t for t, _, _, _ in samples]
    return {
        "median": statistics.median(times),
        # The rounds' fastest and slowest: the spread that the median hides.
        "min": min(times),
        "max": max(times),
        # Processor time (user and system, children included).
        "cpu": statistics.median(p for _, _, _, p in samples),
        "peak_kib": max(m for _, m, _, _ in samples),
        "cores": statistics.median(c for _, _, c, _ in samples),
        "failed": len(failed),
        "code": failed[0] if failed else 0,
    }


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--out", required=True)
    a.add_argument("--row", required=True)
    a.add_argument("--runs", type=int, default=7)
    a.add_argument("--cwd", default=".")
    a.add_argument("--setup", default="")
    a.add_argument("--tool", required=True)
    a.add_argument("--tool-ok", default="0", help="exit codes of success, comma-separated")
    a.add_argument("--small", default="", help="the tool on a tenth of the input")
    a.add_argument("--peer", default="", help="none: the row measures only the tool's growth")
    a.add_argument("--peer-label", default="")
    a.add_argument("--limit", default="", help="the least the same work can cost")
    a.add_argument("--limit-label", default="")
    a.add_argument("--target", default="")
    a.add_argument("--cpu-time", action="store_true",
                   help="the table gives processor times and their ratios beside the wall-clock ones")
    a.add_argument("--per", type=int, default=0,
                   help="the number of files one run handles: the table adds the time per file")
    o = a.parse_args()
    ok = {int(c) for c in o.tool_ok.split(",")}
    tool, peer, limit, small = [], [], [], []
    tool_codes, peer_codes, limit_codes, small_codes = [], [], [], []
    for _ in range(o.runs):
        # Alternating, so that a slow spell of the machine falls on all of them.
        for samples, codes, cmd in ((tool, tool_codes, o.tool),) + (
            ((peer, peer_codes, o.peer),) if o.peer else ()
        ) + (((limit, limit_codes, o.limit),) if o.limit else ()) + (
            ((small, small_codes, o.small),) if o.small else ()):
            t, m, cores, c, cpu = run_once(cmd, o.cwd, o.setup)
            samples.append((t, m, cores, cpu))
            codes.append(c)
            print(".", end="", file=sys.stderr, flush=True)
    print(file=sys.stderr)
    row = {
        "row": o.row,
        "tool": summary(tool, tool_codes, ok),
        "peer_label": o.peer_label,
        "peer": summary(peer, peer_codes, {0}) if o.peer else None,
        "target": o.target,
    }
    if o.limit:
        row["limit_label"] = o.limit_label
        row["limit"] = summary(limit, limit_codes, {0})
    if o.per:
        row["per"] = o.per
    if o.cpu_time:
        row["cpu_time"] = True
    if o.small:
        row["small"] = summary(small, small_codes, ok)
    with open(o.out, "a") as f:
        f.write(json.dumps(row) + "\n")


if __name__ == "__main__":
    main()
