# The Windows game is one folder: viselica.exe with the sample word.txt
# beside it (where the game finds it from its own path), a guide for Windows
# players and the licence as text files a double click opens. `cpack -G ZIP`
# in the build folder makes viselica-<version>-win64.zip of it.

# The build tree holds the sample where the game looks: beside the exe.
configure_file(${PROJECT_SOURCE_DIR}/word.txt ${PROJECT_BINARY_DIR}/game/word.txt COPYONLY)

install(TARGETS viselica RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/word.txt DESTINATION .)
# A guide for Windows players, with CR LF line ends for Notepad.
configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt ${PROJECT_BINARY_DIR}/README.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME viselica)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hangman game for the text console, in Russian")
set(CPACK_PACKAGE_FILE_NAME viselica-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
