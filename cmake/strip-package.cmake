# Run by CPack on the staged package, after its strip: what Debian's dh_strip
# removes besides, the compilers' .comment section (the start files bring one
# whatever -fno-ident says) and the .note section.
set(game "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/games/viselica")
execute_process(COMMAND "${CPACK_VISELICA_STRIP}" --remove-section=.comment --remove-section=.note
                        "${game}" COMMAND_ERROR_IS_FATAL ANY)
