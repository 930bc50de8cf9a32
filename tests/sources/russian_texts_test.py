#!/usr/bin/env python3
"""Our own Russian texts (the help, the manual page, the desktop entry, the
software centres' entry, the Windows README) are typeset as a Russian author writes: «» quotes, not
straight ones; the — dash, not a hyphen between spaces; – in a range such
as F1–F12. The game's own screens are not among them: they stay as they are."""

import os
import re
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

# The shared helpers, in ../process.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "process"))
from harness import SOURCE, VISELICA  # noqa: E402

XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
CYRILLIC = re.compile(r"[А-Яа-яЁё]")
FAULTS = [
    (re.compile(r'"'), "a straight quote"),
    (re.compile(r"\s-\s|\s-$"), "a hyphen for a dash"),
    (re.compile(r"\b[A-Za-z]*\d+-[A-Za-z]*\d+\b"), "a hyphen in a range"),
]


def source(path):
    with open(os.path.join(SOURCE, path), encoding="utf-8-sig") as f:
        return f.read()


def texts():
    """Each text's name and its Russian lines as a reader sees them."""
    r = subprocess.run([VISELICA, "--help"], capture_output=True, timeout=30,
                       env=dict(os.environ, LC_ALL="ru_RU.UTF-8"), check=True)
    yield "--help", r.stdout.decode("utf-8").splitlines()
    # The manual page's text lines; its requests quote their arguments.
    yield "man/ru", [line for line in source("man/ru/viselica.6.in").splitlines()
                     if not line.startswith(".")]
    yield "desktop entry", [line.split("=", 1)[1] for line in
                            source("share/applications/viselica.desktop.in").splitlines()
                            if re.match(r"\w+\[ru\]=", line)]
    metainfo = ET.fromstring(source("share/metainfo/org.example.viselica.metainfo.xml.in"))
    yield "metainfo", [line for node in metainfo.iter() if node.get(XML_LANG) == "ru"
                       for line in node.text.splitlines()]
    readme = source("packaging/README-windows.txt")
    yield "README.txt", readme[:readme.index("\nHangman (viselica)")].splitlines()


class RussianTexts(unittest.TestCase):
    def test_quotes_and_dashes_are_russian(self):
        for name, lines in texts():
            russian = [line for line in lines if CYRILLIC.search(line)]
            with self.subTest(text=name):
                self.assertTrue(russian, "no Russian line found")
                for line in russian:
                    for fault, what in FAULTS:
                        self.assertIsNone(fault.search(line), f"{what}: {line!r}")

    def test_words_that_were_wrong_stay_mended(self):
        # A guess is a «ход», one of the ten counted attempts a «попытка»;
        # output goes «в» a stream; and the phrases a reader stumbled on.
        help_ru = dict(texts())["--help"]
        help_text = "\n".join(help_ru).replace("\n", " ")
        whole = {"--help": help_text,
                 "man/ru": " ".join(dict(texts())["man/ru"]),
                 "README.txt": source("packaging/README-windows.txt").replace("\n", " "),
                 "page": " ".join(source(f"console/web/page/{f}").replace("\n", " ")
                                  for f in sorted(os.listdir(os.path.join(SOURCE, "console", "web", "page")))
                                  if f.endswith((".html", ".js", ".webmanifest"))),
                 "messages": source("console/messages.cpp")}
        whole = {name: " ".join(text.split()) for name, text in whole.items()}
        wrong = [r"клавиша\W+это попытка", r"как две попытки", r"считаются попытками",
                 r"на стандартн", r"завершает вывод переводом", r"оболочке её настройки",
                 r"ещё раз, это ничего", r"Так же отвергается", r"клавиатуре PC", r"старого PC",
                 r"сервером, или", r"на этой странице", r"читающая сторона канала",
                 r"одно слово\s+в строке", r"для текстовой консоли, прямо", r"в своём окне"]
        for name, text in whole.items():
            for phrase in wrong:
                with self.subTest(text=name, phrase=phrase):
                    self.assertIsNone(re.search(phrase, text))
        right = {"--help": ["клавиша — это ход", "считается за два хода"],
                 "man/ru": ["считается за два хода", "тоже считаются ходами",
                            "в стандартный поток ошибок", "перед выходом переводит строку",
                            "На время остановки (SIGTSTP)", "ещё раз \\(em это ничего не стоит",
                            "тоже отвергается (сообщение будет другим)", "клавиатуре IBM PC"],
                 "README.txt": ["в отдельном окне", "считаются за два хода"],
                 "page": ["по одному", "для этой страницы", "в духе текстовой консоли — прямо",
                          "клавиатуре IBM PC"],
                 "messages": ["обрыв канала: читающая программа завершилась"]}
        for name, phrases in right.items():
            for phrase in phrases:
                with self.subTest(text=name, phrase=phrase):
                    self.assertIn(phrase, whole[name])



if __name__ == "__main__":
    unittest.main(verbosity=2)
