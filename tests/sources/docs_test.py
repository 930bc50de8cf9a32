#!/usr/bin/env python3
"""The README and the files in docs/ it leads to: every link between them points
at a file that is there, and every file in docs/ is linked from the README."""

import glob
import os
import re
import unittest

SOURCE = os.path.abspath(__file__).rsplit(f"{os.sep}tests{os.sep}", 1)[0]  # above tests/
LINK = re.compile(r"\]\(([^)\s]+)\)")


def links(path):
    """The local targets of the Markdown links in `path`, relative to the sources."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    folder = os.path.dirname(path)
    found = []
    for target in LINK.findall(text):
        if re.match(r"[a-z]+:", target) or target.startswith("#"):
            continue  # a web address or a place in the same file
        found.append(os.path.relpath(os.path.normpath(os.path.join(folder, target.split("#")[0])),
                                     SOURCE))
    return found


class Docs(unittest.TestCase):
    def test_every_link_points_at_a_file(self):
        pages = [os.path.join(SOURCE, "README.md")] + glob.glob(os.path.join(SOURCE, "docs", "*.md"))
        for page in pages:
            for target in links(page):
                with self.subTest(page=os.path.relpath(page, SOURCE), link=target):
                    self.assertTrue(os.path.isfile(os.path.join(SOURCE, target)), "points nowhere")

    def test_every_doc_is_linked_from_the_readme(self):
        linked = set(links(os.path.join(SOURCE, "README.md")))
        docs = {os.path.relpath(p, SOURCE) for p in glob.glob(os.path.join(SOURCE, "docs", "*.md"))}
        self.assertTrue(docs)
        self.assertEqual(docs - linked, set(), "not linked from the README")


if __name__ == "__main__":
    unittest.main(verbosity=2)
