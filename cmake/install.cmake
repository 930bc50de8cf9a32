# Installs the game the way Debian lays out games: the program in the prefix's
# games folder (/usr/games for a package, /usr/local/games by hand; both are on
# a Debian user's PATH), its static data in share/games/viselica, the manual
# pages in section 6, a desktop entry. `cpack --preset deb` makes the package
# from the `package` build, which installs under /usr.

# The Windows game installs as a folder of its own instead.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/install-windows.cmake)
  return()
endif()
# The web page is a static site instead.
if(EMSCRIPTEN)
  include(${CMAKE_CURRENT_LIST_DIR}/install-web.cmake)
  return()
endif()

include(GNUInstallDirs)

set(VISELICA_GAMESDIR games)
set(VISELICA_GAMEDATADIR ${CMAKE_INSTALL_DATAROOTDIR}/games/viselica)
set(VISELICA_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/viselica)

# The game finds its sample list from where it runs: <prefix>/games/viselica
# reads <prefix>/share/games/viselica/word.txt. The build tree mirrors that
# layout, so that <build>/game/viselica finds <build>/share/games/viselica.
configure_file(${PROJECT_SOURCE_DIR}/word.txt ${PROJECT_BINARY_DIR}/${VISELICA_GAMEDATADIR}/word.txt
               COPYONLY)

install(TARGETS viselica RUNTIME DESTINATION ${VISELICA_GAMESDIR})
install(FILES ${PROJECT_SOURCE_DIR}/word.txt DESTINATION ${VISELICA_GAMEDATADIR})
# The desktop entry names the game by its path under the prefix installed to,
# known only at install time; the icon is the game's own gallows.
install(CODE "set(SOURCE \"${PROJECT_SOURCE_DIR}/share/applications/viselica.desktop.in\")
  set(BINARY \"${PROJECT_BINARY_DIR}/share/applications\")
  set(DESTINATION \"${CMAKE_INSTALL_DATAROOTDIR}/applications\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/desktop-entry.cmake\")")
install(FILES ${PROJECT_SOURCE_DIR}/share/icons/hicolor/scalable/apps/viselica.svg
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)

set(VISELICA_PACKAGE_CONTACT "Viselica developers <viselica@users.noreply.invalid>"
    CACHE STRING "Maintainer of the Debian package, also named in its changelog and copyright")

set(VISELICA_HOMEPAGE "https://example.org/viselica"
    CACHE STRING "Home page of the game, named in the AppStream metainfo and the RPM's build file")

# The software centres' entry (AppStream), its releases read from the changelog.
include(${CMAKE_CURRENT_LIST_DIR}/releases.cmake)
viselica_releases(${PROJECT_SOURCE_DIR}/packaging/changelog.in)
set(VISELICA_METAINFO org.example.viselica.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/share/metainfo/${VISELICA_METAINFO}.in
               ${PROJECT_BINARY_DIR}/share/metainfo/${VISELICA_METAINFO} @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/share/metainfo/${VISELICA_METAINFO}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

# The RPM's build file, for Fedora and openSUSE, with the same history.
configure_file(${PROJECT_SOURCE_DIR}/packaging/viselica-rpm.in
               ${PROJECT_BINARY_DIR}/packaging/viselica.spec @ONLY)

# Pages and the changelog go out compressed as Debian wants them: gzip -9 with
# no name or time stamp, so that the same sources give the same bytes.
find_program(VISELICA_GZIP gzip REQUIRED)
function(viselica_gzip source target)
  configure_file(${source} ${target} @ONLY)
  execute_process(COMMAND ${VISELICA_GZIP} -9n -c ${target} OUTPUT_FILE ${target}.gz
                  COMMAND_ERROR_IS_FATAL ANY)
endfunction()

viselica_gzip(${PROJECT_SOURCE_DIR}/man/viselica.6.in ${PROJECT_BINARY_DIR}/man/viselica.6)
viselica_gzip(${PROJECT_SOURCE_DIR}/man/ru/viselica.6.in ${PROJECT_BINARY_DIR}/man/ru/viselica.6)
install(FILES ${PROJECT_BINARY_DIR}/man/viselica.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_BINARY_DIR}/man/ru/viselica.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man6)

configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright
               @ONLY)
viselica_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog)
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${VISELICA_DOCDIR})

# Lintian's notes belong to the package alone, not to an install by hand.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME viselica
        COMPONENT debian EXCLUDE_FROM_ALL)

# ---- the Debian package -----------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME viselica)
set(CPACK_PACKAGE_CONTACT "${VISELICA_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hangman game for the text console, in Russian")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "A word is drawn from word.txt in the current folder and shown masked under a\n"
       "gallows. Guess its letters with ten attempts. A sample list of Russian nouns\n"
       "is installed with the game and plays where no word.txt is found.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends from the libraries the program links, when dpkg-shlibdeps is there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_VISELICA_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip-package.cmake)
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
# One package: everything an install puts in place, and the lintian overrides.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
include(CPack)
