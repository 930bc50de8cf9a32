# Installs the game the way Debian lays out games: the program in the prefix's
# games folder (/usr/games for a package, /usr/local/games by hand; both are on
# a Debian user's PATH), its static data in share/games/viselica, the manual
# page in section 6. `cpack -G DEB` in the build folder makes the package;
# configure with -DCMAKE_INSTALL_PREFIX=/usr for one that Debian's tools expect.

# The Windows game installs as a folder of its own instead.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/install-windows.cmake)
  return()
endif()

include(GNUInstallDirs)

set(VISELICA_GAMESDIR games)
set(VISELICA_GAMEDATADIR ${CMAKE_INSTALL_DATAROOTDIR}/games/viselica)
cmake_path(ABSOLUTE_PATH VISELICA_GAMEDATADIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
           OUTPUT_VARIABLE VISELICA_SAMPLE_LIST)
cmake_path(APPEND VISELICA_SAMPLE_LIST word.txt)

# The game reads word.txt from the current folder only; when that is missing,
# its message points at the installed sample.
target_compile_definitions(words PRIVATE "VISELICA_SAMPLE_LIST=\"${VISELICA_SAMPLE_LIST}\"")

# The build tree mirrors the installed layout, so that the game run from
# <build>/game finds its sample list at <build>/share/games/viselica.
configure_file(${PROJECT_SOURCE_DIR}/word.txt ${PROJECT_BINARY_DIR}/${VISELICA_GAMEDATADIR}/word.txt
               COPYONLY)

install(TARGETS viselica RUNTIME DESTINATION ${VISELICA_GAMESDIR})
install(FILES ${PROJECT_SOURCE_DIR}/word.txt DESTINATION ${VISELICA_GAMEDATADIR})

# The pages name the sample list where this build installs it.
foreach(page IN ITEMS viselica.6 ru/viselica.6)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.in ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/man/viselica.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_BINARY_DIR}/man/ru/viselica.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man6)

# ---- the Debian package -----------------------------------------------------

set(VISELICA_PACKAGE_CONTACT "viselica maintainers <viselica@localhost>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME viselica)
set(CPACK_PACKAGE_CONTACT "${VISELICA_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hangman game for the text console, in Russian")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "A word is drawn from word.txt in the current folder and shown masked under a\n"
       "gallows. Guess its letters with ten attempts. A sample list of Russian nouns\n"
       "is installed with the game.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends from the libraries the program links, when dpkg-shlibdeps is there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The package installs where this build was configured to, so that the path in
# the program's message and the pages is the path in the package.
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
include(CPack)
