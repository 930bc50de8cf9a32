#!/usr/bin/env python3
"""The messages on standard error follow the help's language: Russian where the
messages' locale is Russian, English in any other, in the locale's encoding."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import VISELICA, folder, locale_env  # noqa: E402

NO_WORD = {"ru": "viselica: в файле word.txt нет ни одного слова\n",
           "en": "viselica: word.txt holds no word\n"}
LOST = {"ru": "viselica: не удалось вывести текст: нет места на устройстве\n",
        "en": "viselica: cannot write the output: no space left on the device\n"}


def environment(**variables):
    env = {k: v for k, v in os.environ.items()
           if k not in ("LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE")}
    env.update(variables)
    return env


class Messages(unittest.TestCase):
    def setUp(self):
        self.folder = folder(self)

    def game(self, word_list, env, stdout=subprocess.PIPE):
        with open(os.path.join(self.folder, "word.txt"), "wb") as f:
            f.write(word_list)
        return harness.run(self, [VISELICA], cwd=self.folder, env=env, input=b"3",
                           capture_output=False, stdout=stdout, stderr=subprocess.PIPE)

    def test_language_by_the_messages_locale(self):
        for variables, language in [
                (dict(LC_ALL="C.UTF-8"), "en"),
                (dict(), "en"),
                (dict(LANG="ru_RU.UTF-8"), "ru"),
                (dict(LC_ALL="C", LANG="ru_RU.UTF-8"), "en"),  # LC_ALL wins
                (dict(LC_MESSAGES="ru_RU.UTF-8", LANG="en_US.UTF-8"), "ru"),
                (dict(LC_MESSAGES="en_US.UTF-8", LANG="ru_RU.UTF-8"), "en")]:
            with self.subTest(**variables):
                env = environment(**variables)
                r = self.game(b"", env)
                self.assertEqual((r.returncode, r.stdout, r.stderr.decode("utf-8")),
                                 (1, b"", NO_WORD[language]))
                with open("/dev/full", "wb") as full:
                    r = self.game("кот\n".encode("cp866"), env, stdout=full)
                self.assertEqual((r.returncode, r.stderr.decode("utf-8")), (1, LOST[language]))

    def test_russian_in_the_locales_encoding(self):
        env = locale_env(self, "ru_RU.KOI8-R", "ru_RU", "KOI8-R")
        r = self.game(b"", env)
        self.assertEqual((r.returncode, r.stderr), (1, NO_WORD["ru"].encode("koi8-r")))
        with open("/dev/full", "wb") as full:
            r = self.game("кот\n".encode("cp866"), env, stdout=full)
        self.assertEqual((r.returncode, r.stderr), (1, LOST["ru"].encode("koi8-r")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
