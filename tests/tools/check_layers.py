#!/usr/bin/env python3
"""Fails on an include that points up the stack of src/ folders.

Each folder may include itself and the folders listed for it; anything else
is a design question (move the thing down, or pass it in), not a shortcut.
"""
import pathlib
import re
import sys

# Bottom to top. The core (model .. persistence) uses the standard library only.
ALLOWED = {
    "model": set(),
    "voices": {"model"},
    "notestrings": {"model", "voices"},
    "midi": {"model", "voices"},
    "engine": {"model", "voices", "notestrings", "midi"},
    "persistence": {"model"},
    "playback": {"model"},
    "commands": {"model", "voices", "notestrings", "midi", "engine", "persistence", "playback"},
    "ui": {"model", "voices", "notestrings", "midi", "engine", "persistence", "playback", "commands"},
    "app": {"model", "voices", "notestrings", "midi", "engine", "persistence", "playback", "commands", "ui"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"', re.MULTILINE)


def main(root: str) -> int:
    src = pathlib.Path(root)
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".h", ".cc"}:
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in ALLOWED:
            faults.append(f"{path}: folder '{folder}' has no place in the stack")
            continue
        for match in INCLUDE.finditer(path.read_text(encoding="utf-8")):
            target = match.group(1)
            if target != folder and target not in ALLOWED[folder]:
                line = path.read_text(encoding="utf-8")[: match.start()].count("\n") + 1
                faults.append(f"{path}:{line}: {folder} includes {target}, which is not below it")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "src"))
