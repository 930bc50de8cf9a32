"""check_tree(): what an install lays out under a prefix."""

import gzip
import os

from .program import SOURCE
from .folders import SAMPLE


BUILD = os.environ.get("VISELICA_BUILD_DIR", os.path.join(SOURCE, "build", "default"))
PREFIX = os.environ.get("VISELICA_PREFIX", "/usr/local")  # the prefix the build was configured for
# Where things go under a prefix (SAMPLE above is the list's).
GAME = "games/viselica"
DESKTOP = "share/applications/viselica.desktop"
METAINFO = "share/metainfo/org.example.viselica.metainfo.xml"
# The Russian page is UTF-8 (-k) and needs a device with Cyrillic glyphs, as man uses.
PAGES = {"share/man/man6/viselica.6.gz": [], "share/man/ru/man6/viselica.6.gz": ["-k", "-Tutf8"]}
PACKAGE_SAMPLE = "/usr/share/games/viselica/word.txt"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_tree(test, root, prefix):
    """The installed files under `root`, laid out for `prefix`, the one the game runs from."""
    game = os.path.join(root, GAME)
    test.assertTrue(os.path.isfile(game) and os.access(game, os.X_OK), game)
    test.assertEqual(read(os.path.join(root, SAMPLE)), read(os.path.join(SOURCE, "word.txt")))
    test.assertTrue(os.path.isfile(os.path.join(root, DESKTOP)), DESKTOP)
    test.assertTrue(os.path.isfile(os.path.join(root, METAINFO)), METAINFO)
    for page in PAGES:
        with test.subTest(page=page):
            packed = read(os.path.join(root, page))
            # gzip -9n: no file name, no time stamp, best compression (XFL 2).
            test.assertEqual(packed[:2], b"\x1f\x8b")
            test.assertEqual((packed[3] & 0x08, packed[4:8], packed[8]), (0, bytes(4), 2))
            text = gzip.decompress(packed).decode("utf-8")
            test.assertTrue(text.startswith(".") and ".TH VISELICA 6" in text)
            test.assertNotIn("@", text, "a placeholder was left unfilled")
            test.assertIn(f"\\fI{PACKAGE_SAMPLE}\\fR", text)
            test.assertIn(f".I {SAMPLE}\n", text)
            # A prefix named in a page must be the one the game is installed to.
            for other in {PREFIX, "/usr/local", SOURCE} - {prefix, "/usr"}:
                test.assertNotIn(other + "/", text)
