#!/usr/bin/env python3
"""The peer of a compressing zvpack run: every file under a folder through zlib at level 6."""
import os
import sys
import zlib

total = 0
for root, _, names in os.walk(sys.argv[1]):
    for name in sorted(names):
        with open(os.path.join(root, name), "rb") as f:
            total += len(zlib.compress(f.read(), 6))
print(total)
