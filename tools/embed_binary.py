#!/usr/bin/env python3
"""Writes a C++ source that defines one constant byte array from a file:
embed_binary.py INPUT OUTPUT NAMESPACE SYMBOL [EXPECTED_SIZE]"""
import sys
from pathlib import Path

src, out, ns, symbol = sys.argv[1:5]
data = Path(src).read_bytes()
if len(sys.argv) > 5 and len(data) != int(sys.argv[5]):
    sys.exit(f"{src}: expected {sys.argv[5]} bytes, found {len(data)}")
rows = [", ".join(str(b) for b in data[i:i + 24]) for i in range(0, len(data), 24)]
body = ",\n  ".join(rows)
Path(out).write_text(
    "// Generated from " + Path(src).name + "; do not edit.\n"
    "#include <cstddef>\n#include <cstdint>\n\n"
    f"namespace {ns} {{\n"
    f"extern const uint8_t {symbol}[];\nextern const size_t {symbol}Size;\n"
    f"const uint8_t {symbol}[] = {{\n  {body}\n}};\n"
    f"const size_t {symbol}Size = {len(data)};\n}}\n")
