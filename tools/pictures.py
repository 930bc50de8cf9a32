#!/usr/bin/env python3
"""Screens of a real game for the README: the first board and the end screen of
a won game, as a player sees them in a UTF-8 terminal. The game runs in an
80x25 tmux pane in a UTF-8 locale, in a folder whose word.txt holds one word,
and the pane's text is taken as it stands while the game waits for a key.

    python3 tools/pictures.py [PROGRAM]           prints the screens
    python3 tools/pictures.py --write [PROGRAM]   puts them into README.md
    /usr/bin/python3 tools/pictures.py --png FILE [PROGRAM]
        draws the board of the game in progress (after к а ы) as a PNG, the
        software centres' screenshot (docs/board.png); --check-png FILE fails
        when FILE is not what the game draws now. Both need Debian's
        python3-pil and fonts-dejavu-core.

PROGRAM defaults to build/default/game/viselica. In README.md each screen is
the fenced block that follows a line "<!-- picture: NAME -->"."""

import argparse
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
README = os.path.join(ROOT, "README.md")
WORD = "кошка"
KEYS = "каыош"  # one miss among the letters of the word
# The last line of a screen that waits for a key, by the kind of screen.
BOARD_END = "Нажмите русскую букву"
MENU_END = "3 - Выход из программы"
DEADLINE = 10.0  # seconds for any one screen to show up

BLOCK = re.compile(r"^<!-- picture: (\S+) -->\n```text\n(.*?)^```$", re.M | re.S)


class Pane:
    """The game in a tmux pane of its own server."""

    def __init__(self, program, folder):
        self.sock = os.path.join(folder, "tmux.sock")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("TMUX")}
        self.env.update(LC_ALL="C.UTF-8")
        self.env.pop("LANGUAGE", None)
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "game", "-c", folder,
                  "exec " + shlex.quote(os.path.abspath(program)))

    def tmux(self, *args):
        return subprocess.run(["tmux", "-u", "-f", "/dev/null", "-S", self.sock, *args],
                              env=self.env, capture_output=True, text=True, timeout=DEADLINE,
                              check=True).stdout

    def close(self):
        # The game is the pane's process and leads its group: end it for sure,
        # whatever state it is in, before the server goes.
        try:
            os.killpg(int(self.tmux("display-message", "-p", "-t", "game", "#{pane_pid}")),
                      signal.SIGKILL)
        except (subprocess.SubprocessError, ValueError, ProcessLookupError):
            pass
        subprocess.run(["tmux", "-S", self.sock, "kill-server"], env=self.env,
                       capture_output=True, timeout=DEADLINE, check=False)

    def screen(self):
        """The pane's lines, trailing blanks dropped."""
        lines = [line.rstrip() for line in self.tmux("capture-pane", "-p", "-t", "game")
                 .split("\n")]
        while lines and not lines[-1]:
            lines.pop()
        return lines

    def next_screen(self, last_line, before):
        """Waits for a screen other than `before` that ends with `last_line`."""
        end = time.monotonic() + DEADLINE
        while True:
            lines = self.screen()
            if lines != before and lines and lines[-1] == last_line:
                return lines
            if time.monotonic() > end:
                raise TimeoutError(f"no screen ending with {last_line!r} within {DEADLINE} s;"
                                   " the pane shows:\n" + "\n".join(lines))
            time.sleep(0.02)

    def type(self, key):
        self.tmux("send-keys", "-t", "game", "-l", key)



def screens(program):
    """The lines of every screen of a game of `program`: the first board, the
    board after each key, the end screen."""
    folder = tempfile.mkdtemp(prefix="viselica-pictures-")
    try:
        with open(os.path.join(folder, "word.txt"), "wb") as f:
            f.write(f"{WORD}\n".encode("cp866"))
        pane = Pane(program, folder)
        try:
            shown = [pane.next_screen(BOARD_END, [])]
            for n, key in enumerate(KEYS, 1):
                pane.type(key)
                shown.append(pane.next_screen(BOARD_END if n < len(KEYS) else MENU_END,
                                              shown[-1]))
            pane.type("3")
        finally:
            pane.close()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return shown


def capture(program):
    """{name: lines} of the screens shown in the README, from a game of `program`."""
    shown = screens(program)
    return {"first-board": shown[0], "end-screen": shown[-1]}


# The screenshot: the top left of the pane, which the board fills, as a dark
# terminal shows it in DejaVu Sans Mono, large enough to read when a software
# centre shrinks it.
SCREENSHOT_KEYS = 3  # к а ы: two letters found, one miss
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
FONT_SIZE = 28
COLUMNS, ROWS = 48, 15
MARGIN = 32
BACKGROUND, FOREGROUND = (30, 30, 30), (224, 224, 224)


def draw(lines):
    """The PNG bytes of a pane showing `lines`."""
    import io

    from PIL import Image, ImageDraw, ImageFont  # Debian's python3-pil

    if len(lines) > ROWS or max(map(len, lines)) > COLUMNS:
        raise ValueError(f"the screen does not fit in {COLUMNS}x{ROWS}:\n" + "\n".join(lines))
    font = ImageFont.truetype(FONT, FONT_SIZE)
    ascent, descent = font.getmetrics()
    width, height = font.getlength("M"), ascent + descent  # box lines meet from row to row
    image = Image.new("RGB", (round(2 * MARGIN + COLUMNS * width),
                              2 * MARGIN + ROWS * height), BACKGROUND)
    pen = ImageDraw.Draw(image)
    for row, line in enumerate(lines):
        for column, character in enumerate(line):
            pen.text((round(MARGIN + column * width), MARGIN + row * height), character,
                     font=font, fill=FOREGROUND)
    out = io.BytesIO()
    image.save(out, "PNG", optimize=True)
    return out.getvalue()


def screenshot(program):
    return draw(screens(program)[SCREENSHOT_KEYS])


def blocks(text):
    """{name: lines} of the pictures in the README's text."""
    return {m.group(1): m.group(2).rstrip("\n").split("\n") for m in BLOCK.finditer(text)}


def write(text, pictures):
    """The README's text with every picture block replaced by the screen of its name."""
    def fill(m):
        lines = pictures[m.group(1)]
        return f"<!-- picture: {m.group(1)} -->\n```text\n" + "".join(
            line + "\n" for line in lines) + "```"
    return BLOCK.sub(fill, text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--write", action="store_true", help="put the screens into README.md")
    parser.add_argument("--png", metavar="FILE", help="draw the screenshot into FILE")
    parser.add_argument("--check-png", metavar="FILE",
                        help="fail when FILE is not the screenshot the game draws now")
    parser.add_argument("program", nargs="?",
                        default=os.path.join(ROOT, "build", "default", "game", "viselica"))
    args = parser.parse_args()
    if args.png:
        with open(args.png, "wb") as f:
            f.write(screenshot(args.program))
        return 0
    if args.check_png:
        with open(args.check_png, "rb") as f:
            if f.read() != screenshot(args.program):
                print(f"{args.check_png} is behind the game: /usr/bin/python3 tools/pictures.py"
                      f" --png {args.check_png}", file=sys.stderr)
                return 1
        return 0
    pictures = capture(args.program)
    if not args.write:
        for name, lines in pictures.items():
            print(f"<!-- picture: {name} -->\n```text\n" + "\n".join(lines) + "\n```")
        return 0
    with open(README, encoding="utf-8") as f:
        text = f.read()
    missing = set(pictures) - set(blocks(text))
    if missing:
        print(f"README.md has no block for {', '.join(sorted(missing))}", file=sys.stderr)
        return 1
    with open(README, "w", encoding="utf-8") as f:
        f.write(write(text, pictures))
    return 0


if __name__ == "__main__":
    sys.exit(main())
