# The web build's toolchain: emscripten's own, wherever it is installed.
# EMSCRIPTEN_ROOT names its folder; else em-config on the PATH tells it
# (Debian's /usr/share/emscripten, emsdk's upstream/emscripten).
if(NOT VISELICA_EMSCRIPTEN_ROOT)
  if(DEFINED ENV{EMSCRIPTEN_ROOT})
    set(VISELICA_EMSCRIPTEN_ROOT "$ENV{EMSCRIPTEN_ROOT}")
  else()
    find_program(VISELICA_EM_CONFIG em-config)
    if(NOT VISELICA_EM_CONFIG)
      message(FATAL_ERROR "emscripten not found: put em-config on the PATH (Debian: "
                          "apt-get install emscripten; emsdk: source emsdk_env.sh) "
                          "or set EMSCRIPTEN_ROOT to its folder")
    endif()
    execute_process(COMMAND ${VISELICA_EM_CONFIG} EMSCRIPTEN_ROOT
                    OUTPUT_VARIABLE VISELICA_EMSCRIPTEN_ROOT OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed TIMEOUT 60)
    if(failed)
      message(FATAL_ERROR "${VISELICA_EM_CONFIG} EMSCRIPTEN_ROOT failed: ${failed}")
    endif()
  endif()
  set(VISELICA_EMSCRIPTEN_ROOT "${VISELICA_EMSCRIPTEN_ROOT}" CACHE PATH "emscripten's folder")
endif()
# The checks' own small projects read this file again, with the folder found.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VISELICA_EMSCRIPTEN_ROOT)
include("${VISELICA_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
