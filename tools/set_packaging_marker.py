#!/usr/bin/env python3
"""Records the package kind in an executable's packaging marker, in place:
set_packaging_marker.py EXECUTABLE PREFIX FROM_KIND TO_KIND

The marker is PREFIX followed by a kind of the same length. The one
occurrence of PREFIX+FROM_KIND is overwritten with PREFIX+TO_KIND; anything
but exactly one occurrence is an error, and the file is left unchanged."""
import sys

if len(sys.argv) != 5:
    sys.exit(__doc__)
path, prefix, old_kind, new_kind = sys.argv[1:5]
if len(old_kind) != len(new_kind):
    sys.exit(f"set_packaging_marker: kinds `{old_kind}` and `{new_kind}` differ in length")
old = (prefix + old_kind).encode("ascii")
new = (prefix + new_kind).encode("ascii")

with open(path, "r+b") as f:
    data = f.read()
    found = data.count(old)
    if found != 1:
        sys.exit(f"set_packaging_marker: {path}: expected the marker {old.decode()} once, found it {found} times")
    at = data.index(old)
    f.seek(at)
    f.write(new)
    f.flush()
    f.seek(0)
    if f.read().count(new) != 1:
        sys.exit(f"set_packaging_marker: {path}: {new.decode()} is not there exactly once after writing")
print(f"set_packaging_marker: {path}: {old.decode()} -> {new.decode()} at offset {at}")
