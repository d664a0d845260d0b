#!/usr/bin/env python3
"""Fails when a file of a room of src/ includes a room the table of rooms in
docs/architecture.md does not let it use.

The table's last column names, in backticks and outside parentheses, the
rooms a room may include (`naming`) or single headers of another room
(`host/protocol.h`); every room may include common/ and itself."""
import pathlib
import re
import sys

top = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
src = top / "src"
rooms = {d.name for d in src.iterdir() if d.is_dir()}

allowed = {}
for line in (top / "docs" / "architecture.md").read_text(encoding="utf-8").splitlines():
    m = re.match(r"\| `src/([a-z]+)/` \|.*\| ([^|]*) \|$", line)
    if not m:
        continue
    room, uses = m.group(1), re.sub(r"\([^)]*\)", "", m.group(2))
    names = set(re.findall(r"`([^`]+)`", uses))
    allowed[room] = {n for n in names if n in rooms or re.fullmatch(r"[a-z]+/[a-z0-9_]+\.h", n)} | {room, "common"}

faults = []
missing = sorted(rooms - allowed.keys())
if missing:
    faults.append("rooms the table of docs/architecture.md does not list: " + ", ".join(missing))
include = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([a-z]+)/([^"]+)"', re.M)
for room in sorted(rooms & allowed.keys()):
    for f in sorted((src / room).rglob("*")):
        if f.suffix not in (".h", ".cpp", ".c"):
            continue
        for m in include.finditer(f.read_text(encoding="utf-8", errors="replace")):
            other, header = m.group(1), m.group(1) + "/" + m.group(2)
            if other in rooms and other not in allowed[room] and header not in allowed[room]:
                line = f.read_text(encoding="utf-8", errors="replace")[: m.start()].count("\n") + 1
                faults.append(f"{f.relative_to(top)}:{line}: the room {room} includes {header}, "
                              f"which docs/architecture.md does not let it use")
for fault in faults:
    print(fault)
print(f"{len(faults)} includes against the layers" if faults else "no include against the layers")
sys.exit(1 if faults else 0)
