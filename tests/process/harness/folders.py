"""Folders of a test's own: folder(), word_folder(), lone_copy(); locale_env()
for odd locales."""

import os
import shutil
import subprocess
import tempfile

from .program import DEADLINE, VISELICA
from .texts import WORD, t


def folder(test, words=None, prefix="viselica-"):
    """A folder of the test's own, removed at its end; with `words` (bytes) as its word.txt."""
    path = tempfile.mkdtemp(prefix=prefix)
    test.addCleanup(shutil.rmtree, path, True)
    if words is not None:
        with open(os.path.join(path, "word.txt"), "wb") as f:
            f.write(words)
    return path


def word_folder(test, words=WORD, prefix="viselica-"):
    """A folder of the test's own, with a one-word CP866 word.txt, CR LF
    ended, unless `words` is None."""
    return folder(test, None if words is None else t(words) + b"\r\n", prefix)


SAMPLE = os.path.join("share", "games", "viselica", "word.txt")  # under the program's prefix


def lone_copy(test, sample=None, name=None):
    """A copy of the game as <prefix>/games/<name>, where its sample list holds
    `sample` (bytes) or, for None, is not there. Returns (program, sample path)."""
    prefix = folder(test)
    os.mkdir(os.path.join(prefix, "games"))
    copy = shutil.copy2(VISELICA, os.path.join(prefix, "games", name or os.path.basename(VISELICA)))
    sample_path = os.path.join(prefix, SAMPLE)
    if sample is not None:
        os.makedirs(os.path.dirname(sample_path))
        with open(sample_path, "wb") as f:
            f.write(sample)
    return copy, sample_path


def locale_env(test, name, source, charmap):
    """An environment whose locale `name` has `charmap`: the system's, or one
    generated from `source` into a folder of the test's own; skips the test
    where neither can be had."""
    def got(env):
        return subprocess.run(["locale", "charmap"], env=env, capture_output=True, text=True,
                              timeout=DEADLINE).stdout.strip()

    env = dict(os.environ, LC_ALL=name)
    env.pop("LANGUAGE", None)
    env.pop("LOCPATH", None)
    if got(env) == charmap:
        return env
    if shutil.which("localedef") is None:
        test.skipTest("needs localedef (Debian package libc-bin), not installed")
    where = folder(test, prefix="viselica-locale-")
    made = subprocess.run(["localedef", "-c", "-i", source, "-f", charmap,
                           os.path.join(where, name)], capture_output=True, text=True,
                          timeout=60)
    env["LOCPATH"] = where
    if got(env) != charmap:
        test.skipTest(f"no {source} locale source or {charmap} charmap to build from "
                      f"(Debian package locales): {made.stderr.strip()}")
    return env
