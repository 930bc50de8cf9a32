"""The program under test and the time any wait may take."""

import os
import shlex


SOURCE = os.path.abspath(__file__).rsplit(f"{os.sep}tests{os.sep}", 1)[0]  # above tests/


def program(default="build/default/game/viselica"):
    """The game under test: $VISELICA, else `default` under the sources."""
    return os.path.abspath(os.environ.get("VISELICA", os.path.join(SOURCE, default)))


def runner(default=""):
    """The command the game runs under ($VISELICA_RUNNER, such as wine), as a list."""
    return shlex.split(os.environ.get("VISELICA_RUNNER", default))


VISELICA = program()
DEADLINE = 10.0  # seconds any one awaited state may take, sanitizers included


def sanitized(path=VISELICA):
    """Whether the game is built with AddressSanitizer."""
    with open(path, "rb") as f:
        return b"AddressSanitizer" in f.read()


RUNNER = runner()  # what the game runs under, such as wine for the Windows exe
