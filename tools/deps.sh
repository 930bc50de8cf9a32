#!/bin/sh
# Installs the Debian packages that building (and, with "test", testing) needs,
# skipping those already present.
set -eu

need="cmake ninja-build g++ dpkg-dev"
if [ "${1:-}" = test ]; then
  need="$need clang libgtest-dev libgmock-dev python3 python3-pexpect tmux locales libc-bin"
  need="$need groff-base libclang-rt-14-dev libbenchmark-dev clang-tidy faketime"
  need="$need lintian desktop-file-utils strace mandoc icoutils devscripts"
  # The packagers' checks: AppStream's validator, rpmbuild and rpmlint, and the
  # PIL that draws the software centres' screenshot (tools/pictures.py --png).
  need="$need appstream rpm rpmlint python3-pil"
  # tic writes the terminal entries of the terminfo test; vt100 and dumb come with the base set.
  need="$need ncurses-bin ncurses-base"
  # The Windows game: cross-built, then tested under wine (zip for its package).
  need="$need g++-mingw-w64-x86-64 wine wine64"
  # The web page: compiled with emscripten, played in headless Chromium, in
  # Firefox ESR and in WebKitGTK (WebKitWebDriver's MiniBrowser, on an Xvfb
  # display); DejaVu gives the page's own text a Cyrillic font there.
  need="$need emscripten chromium fonts-dejavu-core firefox-esr webkit2gtk-driver xvfb"
  command -v npm >/dev/null 2>&1 || need="$need nodejs npm"
fi

missing=""
for pkg in $need; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
    missing="$missing $pkg"
done
if [ -n "$missing" ]; then
  echo "installing:$missing" >&2
  as_root=""
  [ "$(id -u)" -eq 0 ] || as_root=sudo
  $as_root apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq --no-install-recommends $missing
fi

# The page's terminal, the browser drivers, the static server and Lighthouse,
# at the versions package-lock.json pins; installed again only when the lock
# has changed since.
cd "$(dirname "$0")/.."
if [ "${1:-}" = test ] && ! cmp -s package-lock.json node_modules/.installed-lock 2>/dev/null; then
  npm ci >&2
  cp package-lock.json node_modules/.installed-lock
fi
