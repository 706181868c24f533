#!/usr/bin/env python3
"""Checks the naming allow-list in .clang-tidy: every name the readability-identifier-naming
check lets through in upper case is listed once, in the IgnoredRegexp option of the kind it is
(a function, a class, a parameter, ...). Fails, naming them, when a name is listed under two
kinds or twice under one; a pattern that is not a plain list of names '^(A|B|...)$' or '^A$'
fails too, so that no name hides in one.
  scripts/check-naming-list.py [.clang-tidy]"""
import collections
import re
import sys

path = sys.argv[1] if len(sys.argv) > 1 else ".clang-tidy"
options = re.findall(r"readability-identifier-naming\.(\w+)IgnoredRegexp, value: '([^']*)'",
                     open(path, encoding="utf-8").read())
if not options:
    sys.exit(f"{path}: no IgnoredRegexp options")
# The constants' and members' patterns allow a shape, not names.
SHAPES = {"^[A-Z][A-Z0-9_]*$", "^[a-z][a-z0-9_]*_$|^(AX|BX|CX|DX|SI|DI|BP|DS|ES|FLAGS)$"}
where = collections.defaultdict(list)
problems = []
for kind, pattern in options:
    if pattern in SHAPES:
        continue
    listed = re.fullmatch(r"\^\((.*)\)\$|\^([^()|]*)\$", pattern)
    if not listed:
        problems.append(f"{kind}: '{pattern}' is not a list of names")
        continue
    for name in (listed.group(1) or listed.group(2)).split("|"):
        where[name].append(kind)
problems += [f"{name} is listed under {', '.join(kinds)}"
             for name, kinds in sorted(where.items()) if len(kinds) > 1]
for problem in problems:
    print(f"{path}: {problem}", file=sys.stderr)
if problems:
    sys.exit(1)
print(f"{path}: {len(where)} names, each listed once")
