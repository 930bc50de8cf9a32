# The Windows game is one folder: viselica.exe with the sample word.txt
# beside it (where the game finds it from its own path), a guide for Windows
# players and the licence as text files a double click opens. `cpack -G ZIP`
# in the build folder makes viselica-<version>-win64.zip of it.

# The sample as Notepad saves a file, UTF-8 with a byte order mark and CR LF
# line ends, so that a player can open and edit it there; the game reads it
# as it reads the CP866 list, and draws the same words at the same seconds.
# The build tree holds it where the game looks: beside the exe.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/data/words.utf8.txt)
file(READ ${PROJECT_SOURCE_DIR}/data/words.utf8.txt sample_words)
string(ASCII 239 187 191 byte_order_mark)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/game/word.txt
     CONTENT "${byte_order_mark}${sample_words}" @ONLY NEWLINE_STYLE CRLF)

install(TARGETS viselica RUNTIME DESTINATION .)
install(FILES ${PROJECT_BINARY_DIR}/game/word.txt DESTINATION .)
# A guide for Windows players and the licence, with CR LF line ends for
# Notepad.
configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt ${PROJECT_BINARY_DIR}/README.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME viselica)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hangman game for the text console, in Russian")
set(CPACK_PACKAGE_FILE_NAME viselica-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
