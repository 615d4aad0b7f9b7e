#!/usr/bin/env python3
"""Prints the rows that measure.py collected as one Markdown table."""
import json
import sys


def seconds(s, per=0):
    text = "%.3f s" % s["median"]
    if per:
        text += ", %.2f ms a file" % (s["median"] * 1000 / per)
    return text + (" (%d failed)" % s["failed"] if s["failed"] else "")


def cores(s):
    # Rows written before the figure was measured have none.
    return "%.1f" % s["cores"] if "cores" in s else "-"


def mib(s):
    return "%.0f MB" % (s["peak_kib"] / 1024)


def main(path):
    head = ["tool, input", "median", "cores", "peak", "peer", "peer median", "peer cores",
            "peer peak", "ratio", "target ratio", "10x input"]
    rows = []
    for line in open(path):
        r = json.loads(line)
        t, p = r["tool"], r["peer"]
        # A ratio against a run that failed measures nothing.
        ok = p and p["median"] > 0 and not t["failed"] and not p["failed"]
        ratio = "%.2fx" % (t["median"] / p["median"]) if ok else "- (failed)" if p else "-"
        growth = "-"
        if "small" in r and r["small"]["median"] > 0:
            growth = "%.1fx time" % (t["median"] / r["small"]["median"])
            if r["small"]["failed"] or t["failed"]:
                growth = "- (failed)"
        per = r.get("per", 0)
        rows.append([r["row"], seconds(t, per), cores(t), mib(t), r["peer_label"] or "-",
                     seconds(p, per) if p else "-", cores(p) if p else "-",
                     mib(p) if p else "-", ratio, r["target"] or "-", growth])
    widths = [max(len(x[i]) for x in [head] + rows) for i in range(len(head))]
    fmt = lambda cells: "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
    print(fmt(head))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(fmt(r))


if __name__ == "__main__":
    main(sys.argv[1])
