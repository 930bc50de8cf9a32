"""The big word list of the benchmarks: 10 million Cyrillic words of 3 to 12
letters drawn from 100,000, CR LF ended (about 95 MB), the same bytes on every
run. Written once into the build folder and reused while its size is right."""

import os
import random

LINES = 10_000_000
SIZE = 95_071_023  # of the list write() makes; a list of another size is written again


def write(path):
    rng = random.Random(866)
    letters = bytes(range(0xA0, 0xB0)) + bytes(range(0xE0, 0xF0))  # а..п, р..я
    pool = [bytes(rng.choices(letters, k=rng.randint(3, 12))) for _ in range(100_000)]
    with open(path + ".new", "wb") as f:
        f.write(b"\r\n".join(rng.choices(pool, k=LINES)) + b"\r\n")
    os.replace(path + ".new", path)


def folder(build):
    """A folder in `build` whose word.txt is the big list."""
    where = os.path.join(build, "big")
    path = os.path.join(where, "word.txt")
    os.makedirs(where, exist_ok=True)
    if not os.path.exists(path) or os.path.getsize(path) != SIZE:
        write(path)
    return where
