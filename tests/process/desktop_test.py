#!/usr/bin/env python3
"""The desktop entry and its icon as `cmake --install` lays them out: valid, its
Exec line, resolved as a desktop resolves it, starts the installed game for
any prefix (~/.local too, whose games folder no PATH holds), its Icon names
the gallows installed beside it, and the Windows icon is drawn from that SVG."""

import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

SOURCE = os.path.abspath(__file__).rsplit(f"{os.sep}tests{os.sep}", 1)[0]  # above tests/
BUILD = os.environ.get("VISELICA_BUILD_DIR", os.path.join(SOURCE, "build", "default"))
ENTRY = "share/applications/viselica.desktop"
ICONS = "share/icons/hicolor/scalable/apps"
# What a desktop session's PATH holds; never a prefix's games folder.
DESKTOP_PATH = "/usr/bin:/bin"


def run(*cmd, **kwargs):
    return subprocess.run(cmd, capture_output=True, timeout=120, check=False, **kwargs)


def keys(text):
    """The [Desktop Entry] group's keys, their string values unescaped."""
    unescape = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
    found = {}
    for line in text.split("\n"):
        match = re.match(r"([A-Za-z0-9-]+(?:\[[^]]+\])?)=(.*)$", line)
        if match:
            found[match.group(1)] = re.sub(r"\\(.)", lambda m: unescape.get(m.group(1), m.group(0)),
                                           match.group(2))
    return found


def exec_argv(value):
    """The Exec value split into arguments as a desktop unquotes them,
    with the field codes dropped."""
    argv, word, quoted, i, any_word = [], "", False, 0, False
    while i < len(value):
        c = value[i]
        if quoted and c == "\\" and i + 1 < len(value) and value[i + 1] in '"`$\\':
            word, i = word + value[i + 1], i + 2
            continue
        if c == '"':
            quoted, any_word = not quoted, True
        elif c == " " and not quoted:
            if word or any_word:
                argv.append(word)
            word, any_word = "", False
        else:
            word += c
        i += 1
    if word or any_word:
        argv.append(word)
    argv = [a.replace("%%", "\0") for a in argv if not re.fullmatch(r"%[fFuUdDnNickvm]", a)]
    return [a.replace("\0", "%") for a in argv]


def resolve(program, path):
    """The program as a desktop starts it: a bare name is looked up in `path`."""
    if "/" in program:
        return program
    for folder in path.split(":"):
        candidate = os.path.join(folder, program)
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return candidate
    return None


class Entry(unittest.TestCase):
    def test_exec_starts_the_installed_game_from_any_prefix(self):
        with tempfile.TemporaryDirectory() as tmp:
            for prefix in (os.path.join(tmp, "home", ".local"), os.path.join(tmp, 'a "b" $c %e')):
                with self.subTest(prefix=prefix):
                    r = run("cmake", "--install", BUILD, "--prefix", prefix)
                    self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
                    entry = os.path.join(prefix, ENTRY)
                    r = run("desktop-file-validate", entry)
                    self.assertEqual((r.returncode, r.stdout + r.stderr), (0, b""))
                    with open(entry, encoding="utf-8") as f:
                        found = keys(f.read())
                    argv = exec_argv(found["Exec"])
                    program = resolve(argv[0], DESKTOP_PATH)
                    self.assertIsNotNone(program, f"{argv[0]!r} is not on a desktop's PATH")
                    self.assertEqual(found["TryExec"], program)
                    # The game that answers is the installed one: it names the
                    # sample list beside it.
                    r = run(program, *argv[1:], "--help", cwd=tmp,
                            env=dict(os.environ, PATH=DESKTOP_PATH, LC_ALL="C.UTF-8"))
                    self.assertEqual((r.returncode, r.stderr), (0, b""))
                    sample = os.path.join(prefix, "share/games/viselica/word.txt")
                    self.assertIn(f"\n  {sample}\n", r.stdout.decode("utf-8"))

    def test_icon_is_installed_where_the_entry_names_it(self):
        with tempfile.TemporaryDirectory() as prefix:
            r = run("cmake", "--install", BUILD, "--prefix", prefix)
            self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
            with open(os.path.join(prefix, ENTRY), encoding="utf-8") as f:
                icon = keys(f.read())["Icon"]
            self.assertNotIn("/", icon, "a themed icon is named, not a path")
            svg = ET.parse(os.path.join(prefix, ICONS, icon + ".svg")).getroot()
            self.assertEqual(svg.tag, "{http://www.w3.org/2000/svg}svg")
            self.assertEqual(svg.get("viewBox").split()[2:], ["64", "64"])

    def test_windows_icon_is_drawn_from_the_svg(self):
        r = run(sys.executable, os.path.join(SOURCE, "tools", "icon.py"), "--check")
        self.assertEqual((r.returncode, r.stderr.decode()), (0, ""))


if __name__ == "__main__":
    unittest.main(verbosity=2)
