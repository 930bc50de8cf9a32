#!/usr/bin/env python3
"""The manual pages as the build makes them: groff and mandoc find no fault in
either, no word is broken at a line end, and the synopsis names the options
that the usage line of --help names."""

import os
import re
import subprocess
import unittest

SOURCE = os.path.abspath(__file__).rsplit(f"{os.sep}tests{os.sep}", 1)[0]  # above tests/
BUILD = os.environ.get("VISELICA_BUILD_DIR", os.path.join(SOURCE, "build", "default"))
VISELICA = os.path.abspath(os.environ.get("VISELICA", os.path.join(BUILD, "game", "viselica")))
# The Russian page is UTF-8 (-k) and needs a device with Cyrillic glyphs.
PAGES = {"en": ("man/viselica.6", []), "ru": ("man/ru/viselica.6", ["-k", "-Tutf8"])}
LOCALES = {"en": "C.UTF-8", "ru": "ru_RU.UTF-8"}


def run(*cmd, **kwargs):
    return subprocess.run(cmd, capture_output=True, timeout=60, check=False, **kwargs)


def page(language):
    with open(os.path.join(BUILD, PAGES[language][0]), "rb") as f:
        return f.read()


class Pages(unittest.TestCase):
    def test_groff_and_mandoc_report_nothing(self):
        for language, (path, options) in PAGES.items():
            with self.subTest(page=path):
                r = run("groff", "-man", *options, "-ww", "-z", input=page(language))
                self.assertEqual((r.returncode, r.stderr.decode(errors="replace")), (0, ""))
                r = run("mandoc", "-T", "lint", os.path.join(BUILD, path))
                self.assertEqual((r.returncode, (r.stdout + r.stderr).decode(errors="replace")),
                                 (0, ""))

    def test_no_word_broken_at_a_line_end(self):
        # A line may end in a hyphen only where the word has one of its own.
        for language, (path, options) in PAGES.items():
            source = page(language).decode("utf-8").replace("\\-", "-")
            for width in (50, 64, 72, 80, 100):
                with self.subTest(page=path, width=width):
                    r = run("groff", "-man", "-k", "-Tutf8", f"-rLL={width}n", "-P-c",
                            input=page(language))
                    lines = r.stdout.decode("utf-8").split("\n")
                    for line, after in zip(lines, lines[1:]):
                        broken = re.search(r"(\w+)[\u2010-]$", line)
                        if broken and after.split():
                            word = broken.group(1) + "-" + after.split()[0]
                            self.assertIn(broken.group(1) + "-" + re.match(r"\w*", after.split()[0])
                                          .group(0), source, f"{word!r} is broken")

    def test_synopsis_names_the_options_of_the_usage_line(self):
        for language in PAGES:
            with self.subTest(language=language):
                text = page(language).decode("utf-8")
                synopsis = re.search(r"^\.SH (?:SYNOPSIS|ОБЗОР)\n\.B viselica\n\.RB (.*)$", text,
                                     re.M)
                self.assertIsNotNone(synopsis, "no synopsis")
                named = re.findall(r"\\-\\-\w+|\\-\w", synopsis.group(1))
                help_text = run(VISELICA, "--help", env=dict(os.environ, LC_ALL=LOCALES[language]))
                usage = re.match(r"\w+: viselica \[(.*)\]\n", help_text.stdout.decode("utf-8"))
                self.assertIsNotNone(usage, help_text.stdout)
                self.assertEqual([n.replace("\\", "") for n in named], usage.group(1).split(" | "))


if __name__ == "__main__":
    unittest.main(verbosity=2)
