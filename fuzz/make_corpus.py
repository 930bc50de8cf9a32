#!/usr/bin/env python3
"""Writes the seed corpus: the edge cases of word.txt (corpus/words) and of
what terminals send (corpus/keys). Run again after changing a seed here."""

import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))


def t(text):
    return text.encode("cp866")


def past_a_block():
    data = b"".join(t(w) + b"\r\n" for w in ["кот", "пёс", "ёж", "а", ""] * 1200) + b"s" * 600 + b"\n"
    data += b"ab\n" * ((32767 - len(data)) // 3)
    data += b"c" * (32767 - len(data)) + b"\r\n" + b"d" * 400 + b"\n"
    return data + b"x" * 32760 + b"y" * 20 + b"\n" + b"\n" * 2000


WORDS = {
    "empty": b"",
    "crlf": t("кот\r\nсобака\r\nмышь\r\n"),
    "no_final_lf": t("кот\nсобака"),
    "blank_lines": b"\n\n\n",
    "only_cr": b"\r\r\r\r",
    "cr_alone_at_end": t("кот\r"),
    "sub_first": b"\x1a" + t("кот\n"),
    "sub_middle": t("кот\nсо") + b"\x1a" + t("бака\n"),
    "sub_end": t("кот\nсобака\n") + b"\x1a",
    "sub_after_cr": t("кот\r") + b"\x1a\n",
    "nul": t("к") + b"\0" + t("т\n") + b"\0\0\n\0",
    "line_511": t("а") * 511 + b"\n" + t("кот\n"),
    "line_511_crlf": t("а") * 511 + b"\r\n" + t("кот"),
    "line_511_no_lf": t("а") * 511,
    "line_520": t("б") * 520 + b"\n" + t("кот\n"),
    "cr_at_block_end": b"x" * 4095 + b"\r\n" + t("кот"),
    "sub_after_block": b"y\n" * 2048 + b"\x1a" + t("кот\n"),
    # Lines about a chunk (256 bytes) and about a piece (511) long, the raw
    # length and the length without carriage returns on either side of it.
    "chunk_lines": b"".join(b"z" * n + b"\n" for n in (254, 255, 256, 257, 10, 300)),
    "piece_by_cr": b"q\n" * 200 + b"w" * 500 + b"\r" * 20 + b"\n" + b"e" * 511 + b"\r\n"
                   + b"r" * 505 + b"\r" * 6 + b"t" * 6 + b"\n",
    "many_short": b"".join(t(w) + b"\r\n" for w in ["кот", "пёс", "ёж", "а", ""] * 300),
    # Past the 32 KiB block: more short lines than the count's byte lanes
    # take in one round, a gap longer than a chunk, a CR LF split by the
    # block's end and a line running across it.
    "past_a_block": past_a_block(),
    "utf8": "кот\nёжик\nЖУК\n".encode(),
    "utf8_mixed": "кот\n".encode() + t("пёс\n") + "\ufeffёж\n\ufeffcat\nҐанок €\n".encode(),
    "utf8_invalid": b"\xd0\xba\xc0\xaf\n\xed\xa0\x80\xd0\xba\n\xd0\n\xf4\x90\x80\x80\xd1\x8f\n",
    "utf8_cut_at_511": b"a" + "я".encode() * 300 + b"\n",
    # Lists judged CP1251 and KOI8-R, with signs CP866 lacks.
    "cp1251": "кот\r\nЁЖИК\r\nкотёнок — №1\r\n".encode("cp1251"),
    "koi8r": "кот\nЁЖИК\nкот═\n".encode("koi8_r") + b"\x98\x9f\n",
}

HEADER = bytes([20, 0, 0])  # a 20 ms pause, split at the start


def split(at, pause=49):
    return bytes([pause, at & 0xFF, at >> 8])


KEYS = {
    "arrows": HEADER + b"\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOD",
    "arrows_split": split(2) + b"\x1b[A\x1b[B",
    "home_end_pad": HEADER + b"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
    "f_keys": HEADER + b"\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
    "linux_f_keys": HEADER + b"\x1b[[A\x1b[[E\x1b[25~\x1b[34~",
    "xterm_modifiers": HEADER + b"\x1b[1;5C\x1b[1;3A\x1b[5;2~\x1b[15;7~\x1b[1;16P\x1bO5P",
    "rxvt_modifiers": HEADER + b"\x1b[a\x1bOd\x1b[2$\x1b[3^\x1b[5@\x1b\x1b[A",
    "shift_tab": HEADER + b"\x1b[Z",
    "alt_keys": HEADER + b"\x1bq\x1bQ\x1b1\x1b=\x1b/\x1b[\x1bO",
    "alt_cut_short": split(1) + b"\x1b" + b"q",
    "lone_esc": HEADER + b"\x1b",
    "esc_esc": HEADER + b"\x1b\x1b\x1b",
    "esc_control": HEADER + b"\x1b\x03\x1b\r\x1b\x7f",
    "unknown_sequences": HEADER + b"\x1b[99~\x1b[1;99A\x1b[?1;2c\x1b[200~x\x1b[201~",
    "overlong_sequence": HEADER + b"\x1b[" + b"1;" * 40 + b"A" + b"k",
    "very_long_sequence": HEADER + b"\x1b[" + b"1;" * 1000 + b"A" + b"k",
    "cyrillic": HEADER + "привет, ЁЖИК ё".encode(),
    "cyrillic_split": split(4) + "кот".encode(),
    "alt_cyrillic": HEADER + "\x1bй\x1bЁ\x1bя".encode(),
    "invalid_utf8": HEADER + b"\xff\xfe\xc0\x80\xed\xa0\x80\xd0A\xe2\x82\xf0\x9f\x98\x80",
    "partial_utf8_end": HEADER + b"a\xd0",
    "controls": HEADER + bytes(range(0x20)) + b"\x7f",
}


def write(folder, seeds):
    path = os.path.join(HERE, "corpus", folder)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    for name, data in seeds.items():
        with open(os.path.join(path, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    write("words", WORDS)
    write("keys", KEYS)
