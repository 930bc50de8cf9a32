#!/usr/bin/env python3
"""viselica.exe carries the game's icon, every size of game/viselica.ico, and
version information that Explorer shows: the project's version, in numbers
and in words, the game's Russian name, and the year and holder of LICENSE."""

import os
import re
import struct
import subprocess
import unittest

SOURCE = os.path.abspath(__file__).rsplit(f"{os.sep}tests{os.sep}", 1)[0]  # above tests/
VISELICA = os.path.abspath(os.environ.get("VISELICA", "build/windows/game/viselica.exe"))
BUILD = os.path.abspath(os.environ.get("VISELICA_BUILD_DIR", "build/windows"))
ICON, GROUP_ICON, VERSION = 3, 14, 16  # resource types


def version():
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", f.read(), re.M).group(1)


def wrestool(*args):
    r = subprocess.run(["wrestool", *args, VISELICA], capture_output=True, timeout=60, check=True)
    return r.stdout


def ico_images(data):
    _, kind, count = struct.unpack_from("<HHH", data)
    assert kind == 1, "not an icon file"
    images = []
    for n in range(count):
        size, offset = struct.unpack_from("<II", data, 6 + 16 * n + 8)
        images.append(data[offset:offset + size])
    return images


class Resources(unittest.TestCase):
    def test_the_icon_is_the_games(self):
        listed = wrestool("-l").decode()
        self.assertRegex(listed, rf"--type={GROUP_ICON} --name=1 ")
        names = re.findall(rf"--type={ICON} --name=(\d+) ", listed)
        with open(os.path.join(SOURCE, "game", "viselica.ico"), "rb") as f:
            wanted = ico_images(f.read())
        carried = [wrestool("-x", "--raw", f"--type={ICON}", f"--name={n}") for n in names]
        self.assertEqual(sorted(carried), sorted(wanted))

    def test_version_information(self):
        data = wrestool("-x", "--raw", f"--type={VERSION}")
        # VS_FIXEDFILEINFO: its signature, then the file version and the product version.
        fixed = data.index(struct.pack("<I", 0xFEEF04BD))
        file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", data, fixed + 8)
        numbers = [int(n) for n in version().split(".")] + [0, 0, 0]
        want = ((numbers[0] << 16) | numbers[1], (numbers[2] << 16) | numbers[3])
        self.assertEqual((file_ms, file_ls), want)
        self.assertEqual((product_ms, product_ls), want)
        strings = data.decode("utf-16-le", errors="replace").split("\0")
        text = "\0".join(strings)
        with open(os.path.join(SOURCE, "LICENSE"), encoding="utf-8") as f:
            holder = re.search(r"^Copyright \(c\) (\d{4} .+)$", f.read(), re.M).group(1)
        for key, value in [("FileVersion", version()), ("ProductVersion", version()),
                           ("ProductName", "Виселица"), ("OriginalFilename", "viselica.exe"),
                           ("LegalCopyright", f"© {holder}. Лицензия MIT")]:
            with self.subTest(key=key):
                self.assertRegex(text, f"{key}\0+{re.escape(value)}\0")


if __name__ == "__main__":
    unittest.main(verbosity=2)
