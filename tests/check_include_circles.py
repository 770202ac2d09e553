#!/usr/bin/env python3
"""Fails where a part of a library depends on itself through others: a part is a header and its
source of the same name, and it depends on each part whose header it includes.
Usage: check_include_circles.py <folder>..."""
import re
import sys
from pathlib import Path

include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
files = [f for folder in sys.argv[1:] for f in Path(folder).iterdir()
         if f.suffix in ('.h', '.cpp')]
parts = {f.stem for f in files}
uses = {part: set() for part in parts}
for f in files:
    for name in include.findall(f.read_text()):
        used = Path(name).stem
        if used in parts and used != f.stem:
            uses[f.stem].add(used)


def circle_from(part, path):
    if part in path:
        return path[path.index(part):] + [part]
    for used in sorted(uses[part]):
        found = circle_from(used, path + [part])
        if found:
            return found
    return None


for part in sorted(parts):
    circle = circle_from(part, [])
    if circle:
        sys.exit('include circle: ' + ' -> '.join(circle))
print('no include circle')
