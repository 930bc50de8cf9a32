#!/bin/sh
# Makes the wine prefix the Windows tests share, afresh for each test run,
# and waits until wine has written it.
set -eu
prefix=$1
rm -rf "$prefix"
mkdir -p "$prefix"
WINEPREFIX=$prefix wineboot -i
WINEPREFIX=$prefix wineserver -w
