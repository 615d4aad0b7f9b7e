#!/usr/bin/env python3
"""The table at the end of tools/test.sh: per part, its tests passed, failed
and skipped (the reasons of the skips counted) and its time; then the failing
tests of a failing part, and one closing line of the totals.
  parts-summary.py PARTS.TSV
Each line of PARTS.TSV (tools/parts.sh writes it): name, passed|failed,
seconds, seconds of its build or "-", a ctest junit file (used when it
exists), a file of failed checks, one a line."""
import collections
import os
import re
import sys
import xml.etree.ElementTree as ET

# GoogleTest's record of a GTEST_SKIP: "file:line: Skipped", the message, then
# the test's closing line.
SKIP_MESSAGE = re.compile(r": Skipped\n(.*?)\[  SKIPPED \]", re.S)


def junit_counts(path):
    """(passed, failed names, skip reasons) of a ctest junit file."""
    passed, failed, skipped = 0, [], []
    for case in ET.parse(path).getroot().iter("testcase"):
        name = case.get("name", "?")
        status = case.get("status", "")
        if status == "fail" or case.find("failure") is not None:
            failed.append(name)
        elif status in ("notrun", "disabled") or case.find("skipped") is not None:
            out = (case.findtext("system-out") or "").replace("\r\n", "\n")
            found = SKIP_MESSAGE.search(out)
            reason = found.group(1).strip() if found else ""
            if not reason:
                skip = case.find("skipped")
                reason = skip.get("message", "") if skip is not None else status
            skipped.append(reason.splitlines()[0] if reason else "no reason given")
        else:
            passed += 1
    return passed, failed, skipped


def main(table):
    rows, failures = [], []
    totals = [0, 0, 0]
    for line in open(table, encoding="utf-8"):
        fields = line.rstrip("\n").split("\t")
        if len(fields) < 6:
            continue
        name, status, seconds, build, junit, checks = fields[:6]
        failed_checks = []
        if checks and os.path.isfile(checks):
            failed_checks = [l.strip() for l in open(checks, encoding="utf-8", errors="replace")
                             if l.strip()]
        if os.path.isfile(junit):
            passed, failed, skipped = junit_counts(junit)
            if status == "failed" and not failed:
                failed = ["(no test failed: the part's ctest run itself; see above)"]
        else:
            # A part of checks: the part is one, each failed check one more.
            failed = failed_checks or (["(see its messages above)"] if status == "failed" else [])
            passed, skipped = (1 if not failed else 0), []
            failed_checks = []
        failed = failed + failed_checks
        reasons = collections.Counter(skipped)
        rows.append((name, passed, len(failed), len(skipped), build, seconds, reasons))
        totals[0] += passed
        totals[1] += len(failed)
        totals[2] += len(skipped)
        if failed:
            failures.append((name, failed))

    width = max([len(r[0]) for r in rows] + [4])
    print()
    print("%-*s %7s %7s %8s %8s %8s" % (width, "part", "passed", "failed", "skipped", "build", "time"))
    for name, passed, failed, skipped, build, seconds, reasons in rows:
        build = build + "s" if build != "-" else "-"
        print("%-*s %7d %7d %8d %8s %7ss" % (width, name, passed, failed, skipped, build, seconds))
        for reason, n in sorted(reasons.items(), key=lambda r: (-r[1], r[0])):
            print("%*s %d skipped: %s" % (width, "", n, reason))
    for name, failed in failures:
        print("failed in %s:" % name)
        for test in failed:
            print("    " + test)
    print("summary: %d passed, %d failed, %d skipped" % tuple(totals))


if __name__ == "__main__":
    main(sys.argv[1])
