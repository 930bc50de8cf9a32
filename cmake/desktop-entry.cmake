# Run at install time: writes the desktop entry with the game's absolute path
# under the prefix installed to, since a desktop looks a bare name up in its
# own PATH, which need not hold <prefix>/games (~/.local/games never is).
# Expects SOURCE (the entry's template), BINARY (a folder to write it in) and
# DESTINATION (the applications folder under the prefix).

set(game "${CMAKE_INSTALL_PREFIX}/games/viselica")
string(REPLACE "\\" "\\\\" VISELICA_TRYEXEC "${game}")
# A path with a character the Exec key reserves goes in double quotes, with
# ", `, $ and \ escaped; then \ is doubled again as in every string value.
if(NOT game MATCHES "^[A-Za-z0-9/._+-]+$")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" game "${game}")
  set(game "\"${game}\"")
  string(REPLACE "\\" "\\\\" game "${game}")
endif()
string(REPLACE "%" "%%" VISELICA_EXEC "${game}")
# A folder of this install's own: installs to other prefixes may run at once.
string(RANDOM LENGTH 16 own)
set(folder "${BINARY}/desktop-entry-${own}")
configure_file("${SOURCE}" "${folder}/viselica.desktop" @ONLY)
file(INSTALL "${folder}/viselica.desktop" DESTINATION "${CMAKE_INSTALL_PREFIX}/${DESTINATION}")
file(REMOVE_RECURSE "${folder}")
