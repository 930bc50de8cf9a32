"""What the Python tests of the game share, one module a concern:

    program      VISELICA, the game under test (the default preset's build
                 unless the variable names another), RUNNER for wine,
                 DEADLINE for every wait
    texts        the game's texts as the CP866 bytes it writes and as the
                 lines a terminal shows; WORD, the one word of most lists
    processes    start(), run() and run_alone(): every process a test starts
                 leads a process group of its own and is killed with its
                 group when it ends, when the test ends or when a deadline
                 passes; Run, the game with keys piped in as the test goes,
                 standard output to a file; poll(), every wait with a deadline
    folders      folder(), word_folder(), lone_copy(); locale_env() for odd
                 locales
    clock        stopped_clock(): the environment of a run whose clock stands
                 still at a given second
    terminals    Pty, a pseudo-terminal whose output is collected all along;
                 PtyGame, the game on a pty of its own, its controlling
                 terminal; Tmux and Shell, a tmux pane, the terminal a person
                 looks at, and bash in one, where the game is started as a
                 person would
    games        Game, the game under the launcher (launcher.py, a program of
                 its own): session leader, foreground or background job of a
                 terminal, signals ignored at start; the signals that end it
    installs     check_tree(), what an install lays out under a prefix

A test imports what it needs from the package (`from harness import Run`),
which holds every module's names; ctest puts tests/process on the Python
path, and a test in process/ runs alone as well: python3
tests/process/games_test.py from the repository root. No test file imports
another: what two of them use lives here."""

from .program import *  # noqa: F401,F403
from .texts import *  # noqa: F401,F403
from .processes import *  # noqa: F401,F403
from .folders import *  # noqa: F401,F403
from .clock import *  # noqa: F401,F403
from .terminals import *  # noqa: F401,F403
from .games import *  # noqa: F401,F403
from .installs import *  # noqa: F401,F403
