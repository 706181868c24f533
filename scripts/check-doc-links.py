#!/usr/bin/env python3
"""Every link of the project's documentation leads somewhere: each relative link of README.md,
CHANGELOG.md, CONTRIBUTING.md and docs/*.md names a file that exists, and a link's #anchor a
heading of the page it names (as GitHub makes an anchor of a heading).

  scripts/check-doc-links.py [DIR]          the documentation under DIR (default: the source
                                            tree)
  scripts/check-doc-links.py --pages DIR    only the links between the pages and to their
                                            pictures: an installed copy (share/doc/vga_graphics)
                                            has the pages without the source files they name
Prints each broken link with its page and line, and ends with status 1 when there is one."""
import argparse
import os
import re
import sys

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
PAGES = ("README.md", "CHANGELOG.md", "CONTRIBUTING.md")


def anchors(path):
    """The anchors of a page's headings: lower case, without punctuation, spaces as hyphens."""
    found, fence = set(), False
    with open(path, encoding="utf-8") as page:
        for line in page:
            if line.startswith("```"):
                fence = not fence
            elif not fence and re.match(r"#{1,6} ", line):
                title = line.lstrip("#").strip().lower()
                found.add(re.sub(r"[^\w\- ]", "", title).replace(" ", "-"))
    return found


def links(path):
    """(line number, target) of each link outside code."""
    fence = False
    with open(path, encoding="utf-8") as page:
        for number, line in enumerate(page, 1):
            if line.startswith("```"):
                fence = not fence
                continue
            if fence:
                continue
            for target in LINK.findall(re.sub(r"`[^`]*`", "", line)):
                yield number, target


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root", nargs="?", default=os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))))
    parser.add_argument("--pages", action="store_true")
    options = parser.parse_args()
    root = options.root
    pages = [os.path.join(root, name) for name in PAGES if os.path.isfile(os.path.join(root, name))]
    docs = os.path.join(root, "docs")
    if os.path.isdir(docs):
        pages += [os.path.join(docs, name) for name in sorted(os.listdir(docs))
                  if name.endswith(".md")]
    if not any(page.endswith("README.md") for page in pages):
        sys.exit(f"check-doc-links: no README.md in {root}")
    broken = 0
    for page in pages:
        for number, target in links(page):
            if re.match(r"[a-z]+:", target):
                continue
            name, _, anchor = target.partition("#")
            path = os.path.normpath(os.path.join(os.path.dirname(page), name)) if name else page
            if options.pages and not re.search(r"\.(md|png)$", path):
                continue
            why = None
            if not os.path.exists(path):
                why = "no such file"
            elif anchor and path.endswith(".md") and anchor not in anchors(path):
                why = f"no heading #{anchor} in {os.path.relpath(path, root)}"
            if why:
                print(f"{os.path.relpath(page, root)}:{number}: {target}: {why}")
                broken += 1
    print(f"check-doc-links: {broken} broken links in {len(pages)} pages" if broken else
          f"check-doc-links: every link of {len(pages)} pages leads somewhere")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
