"""The game's texts as the CP866 bytes it writes and as the lines a terminal
shows; WORD, the one word of most lists."""


def t(text):
    """A text as the CP866 bytes the game writes."""
    return text.encode("cp866")


def crlf(data):
    return data.replace(b"\n", b"\r\n")


def utf8(text):
    """Text as a UTF-8 terminal receives it from the game: every line end CR LF."""
    return text.replace("\n", "\r\n").encode()


WORD = "кот"  # the one word of the lists that tests play by heart
WORD_LIST = t(WORD) + b"\r\n"  # as a DOS editor saves it


TITLE = 'Игра "Виселица"'
GALLOWS = ["  ╔/═══╗", "  ║    ║", "  ║   (_)", "  ║", "  ║", "══╩══"]
MASK = "Угаданные символы: "
ATTEMPTS = "Осталось попыток: "
PROMPT = "Нажмите русскую букву"
LOST, WON = "Вы проиграли.", "Вы выиграли."
# The end screen after its first line; the attempts left go between the two.
CHOICES = "\nВыберите действие: \n1 - Новая игра (10 попыток)\n2 - Продолжение игры ("
CHOICES_END = " попыток)\n3 - Выход из программы"
LAST_MENU_LINE = CHOICES_END.split("\n")[-1]
# A board from its first line up to its mask.
BOARD_TOP = "\n".join([TITLE, *GALLOWS, "", "", MASK])


def board(mask, popitka=None, key=None):
    """One turn as bytes: title, gallows, mask line; unless won, the attempts,
    the prompt and the echo of `key` (bytes)."""
    out = t(BOARD_TOP) + (mask if isinstance(mask, bytes) else t(mask))
    if popitka is not None:
        out += t("\n" + ATTEMPTS) + str(popitka).encode()
        out += t("\n" + PROMPT) + key + b"\n"
    return out


def end_screen(popitka):
    """The end screen as bytes, up to where it waits for its key."""
    first = LOST if popitka == 0 else WON
    return t(first + "\n" + CHOICES) + str(popitka).encode() + t(CHOICES_END)


def board_lines(mask, attempts):
    """The screen lines of a board that waits for a key."""
    return [TITLE, *GALLOWS, "", "", MASK + mask, ATTEMPTS + str(attempts), PROMPT]


def end_lines(popitka):
    """The screen lines of the end screen, trailing blanks dropped."""
    text = (LOST if popitka == 0 else WON) + "\n" + CHOICES + str(popitka) + CHOICES_END
    return [line.rstrip() for line in text.split("\n")]


def first_difference(got, want):
    """Where two byte strings part, with a few readable bytes around it."""
    k = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
    lo = max(0, k - 40)
    show = lambda b: repr(b[lo:k + 40].decode("cp866"))  # noqa: E731
    return (f"first difference at byte {k} (got {len(got)} bytes, want {len(want)}):\n"
            f"  got:  {show(got)}\n  want: {show(want)}")
