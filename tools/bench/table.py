#!/usr/bin/env python3
"""Prints the rows that measure.py collected as one Markdown table: each command's
median wall time with its processor time beside it and the spread of the rounds
(the fastest and the slowest round against the median), the cores it used and its
peak memory, the tool beside its peer and beside
the limit (the least the same work can cost), and the ratios."""
import json
import sys


def figures(s, per=0, cpu=False):
    text = "%.3f s" % s["median"]
    if per:
        text += " (%.2f ms a file)" % (s["median"] * 1000 / per)
    # The processor time beside the wall-clock time (where a sync waits for
    # the disk, the two part), and the spread of the rounds. Rows written
    # before these were measured have none.
    if "cpu" in s:
        text += " (cpu %.3f s" % s["cpu"]
        if per and cpu:
            text += ", %.2f ms a file" % (s["cpu"] * 1000 / per)
        text += ")"
    if "min" in s and s["median"] > 0:
        text += " [-%.0f%% +%.0f%%]" % (100 * (s["median"] - s["min"]) / s["median"],
                                         100 * (s["max"] - s["median"]) / s["median"])
    if "cores" in s:
        text += ", %.1f cores" % s["cores"]
    text += ", %.0f MB" % (s["peak_kib"] / 1024)
    return text + (" (%d failed)" % s["failed"] if s["failed"] else "")


def ratio(t, other, cpu=False):
    if not other:
        return "-"
    # A ratio against a run that failed measures nothing.
    if other["median"] <= 0 or t["failed"] or other["failed"]:
        return "- (failed)"
    text = "%.2fx" % (t["median"] / other["median"])
    if cpu and "cpu" in t and "cpu" in other:
        text += " wall, " + ("%.2fx" % (t["cpu"] / other["cpu"]) if other["cpu"] > 0 else "-")
        text += " processor"
    return text


def main(path):
    head = ["tool, input", "tool", "peer", "limit", "tool/peer", "tool/limit", "target",
            "10x input"]
    rows = []
    for line in open(path):
        r = json.loads(line)
        if "skipped" in r:
            rows.append([r["row"], "skipped: " + r["skipped"]] + ["-"] * (len(head) - 2))
            continue
        t, p, lim = r["tool"], r["peer"], r.get("limit")
        per = r.get("per", 0)
        cpu = r.get("cpu_time", False)
        growth = "-"
        if "small" in r and r["small"]["median"] > 0:
            growth = "%.1fx time" % (t["median"] / r["small"]["median"])
            if r["small"]["failed"] or t["failed"]:
                growth = "- (failed)"
        rows.append([
            r["row"], figures(t, per, cpu),
            "%s: %s" % (r["peer_label"], figures(p, per, cpu)) if p else "-",
            "%s: %s" % (r.get("limit_label", ""), figures(lim, per, cpu)) if lim else "-",
            ratio(t, p, cpu), ratio(t, lim, cpu), r["target"] or "-", growth])
    widths = [max(len(x[i]) for x in [head] + rows) for i in range(len(head))]
    fmt = lambda cells: "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
    print(fmt(head))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(fmt(r))


if __name__ == "__main__":
    main(sys.argv[1])
