#!/bin/sh
# Makes the web page's font: DejaVu Sans Mono cut down to the characters of
# CP866, which is all the game's screen can hold, as WOFF2. Its output is
# kept in the sources (console/web/page/dejavu-mono.woff2), so that building
# the page needs no font tools; run this again only to change the font.
# Needs Debian's fonts-dejavu-core, python3-fonttools and python3-brotli.
set -eu
cd "$(dirname "$0")/.."
font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
# The characters of CP866, as Python's own codec gives them.
unicodes=$(/usr/bin/python3 -c '
print(",".join("U+%04X" % ord(c) for c in bytes(range(0x20, 0x100)).decode("cp866") if c != "\x7f"))')
/usr/bin/python3 -m fontTools.subset "$font" --unicodes="$unicodes" --flavor=woff2 --layout-features= --no-hinting \
  --desubroutinize --output-file=console/web/page/dejavu-mono.woff2
ls -l console/web/page/dejavu-mono.woff2
