#!/usr/bin/env python3
"""Checks that a page's code blocks are the files they show, word for word.

    scripts/check-doc-code.py <page.md> <file>...

A block that shows a file follows a line `<!-- file: <path> -->` (the path from the source
tree's top). Every file named on the command line must be shown by exactly one block of the page,
and every block so marked must equal its file. Exits 1, naming each difference, otherwise 0.
"""
import difflib
import pathlib
import re
import sys

MARK = re.compile(r"^<!-- file: (\S+) -->$")


def shown_files(page):
    """(path, text of the block, line number of the mark) for every marked block."""
    lines = page.read_text().splitlines(keepends=True)
    shown = []
    for number, line in enumerate(lines):
        mark = MARK.match(line.rstrip("\n"))
        if not mark:
            continue
        start = number + 1
        if start >= len(lines) or not lines[start].startswith("```"):
            raise SystemExit(f"{page}:{number + 1}: the mark is not followed by a code block")
        end = start + 1
        while end < len(lines) and lines[end].rstrip("\n") != "```":
            end += 1
        if end == len(lines):
            raise SystemExit(f"{page}:{start + 1}: the code block does not end")
        shown.append((mark.group(1), "".join(lines[start + 1:end]), number + 1))
    return shown


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    page = pathlib.Path(sys.argv[1])
    top = pathlib.Path(__file__).resolve().parent.parent
    wanted = sys.argv[2:]
    faults = []
    shown = shown_files(page)
    for path in wanted:
        count = sum(1 for shown_path, _, _ in shown if shown_path == path)
        if count != 1:
            faults.append(f"{page}: {path} is shown by {count} code blocks, not 1")
    for path, text, line in shown:
        if path not in wanted:
            faults.append(f"{page}:{line}: {path} is not among the files to check")
            continue
        actual = (top / path).read_text()
        if text != actual:
            diff = difflib.unified_diff(actual.splitlines(keepends=True),
                                        text.splitlines(keepends=True), path, f"{page}:{line}")
            faults.append(f"{page}:{line}: the block differs from {path}:\n" + "".join(diff))
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        sys.exit(1)
    print(f"{page}: {', '.join(wanted)} shown as they are")


main()
