# Tests of the cross-built Windows game, run on Linux: the exe under wine,
# in one wine prefix made afresh for each test run. WINEDLLOVERRIDES keeps
# wine from looking for Mono and Gecko, which the game does not use.
find_package(Python3 3.9 REQUIRED COMPONENTS Interpreter)
if(NOT CMAKE_CROSSCOMPILING)
  message(STATUS "Built on Windows: its tests run in a Linux cross build, under wine")
  return()
endif()
find_program(VISELICA_WINE wine REQUIRED)
find_program(VISELICA_WINESERVER wineserver REQUIRED)
find_program(VISELICA_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)

set(wine_prefix ${CMAKE_BINARY_DIR}/wine-prefix)
set(wine_env "WINEPREFIX=${wine_prefix}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=")

add_test(NAME wine_prefix COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_prefix.sh ${wine_prefix})
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300
                     ENVIRONMENT "${wine_env}")
# The wine server of the prefix, which outlives the games by a few seconds.
add_test(NAME wine_stop COMMAND sh -c "${VISELICA_WINESERVER} -k || true")
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${wine_env}"
                     TIMEOUT 60)

# A Python test of the exe under wine; it finds the exe in VISELICA and the
# command to run it with in VISELICA_RUNNER. Each takes seconds; wine starts
# slowly on a loaded machine, and every wait inside has its own deadline.
function(viselica_wine_test name script)
  add_test(NAME ${name} COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/${script})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "VISELICA=$<TARGET_FILE:viselica>;VISELICA_RUNNER=${VISELICA_WINE};PYTHONDONTWRITEBYTECODE=1;PYTHONPATH=${CMAKE_CURRENT_SOURCE_DIR}/process;${wine_env}"
    FIXTURES_REQUIRED wine TIMEOUT 240 FAIL_REGULAR_EXPRESSION "skipped=")
endfunction()

viselica_wine_test(wine_games process/games_test.py)
viselica_wine_test(wine_console windows/wine_console_test.py)
viselica_wine_test(wine_output windows/wine_output_test.py)
viselica_wine_test(windows_package windows/windows_package_test.py)
set_property(TEST windows_package APPEND PROPERTY ENVIRONMENT
  "VISELICA_BUILD_DIR=${CMAKE_BINARY_DIR}" "VISELICA_OBJDUMP=${VISELICA_OBJDUMP}")
# The exe's icon and version, read from the file itself: no wine needed.
add_test(NAME windows_resources COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/windows/windows_resources_test.py)
set_tests_properties(windows_resources PROPERTIES ENVIRONMENT
  "VISELICA=$<TARGET_FILE:viselica>;VISELICA_BUILD_DIR=${CMAKE_BINARY_DIR};PYTHONDONTWRITEBYTECODE=1")
add_test(NAME windows_readme COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/windows/windows_readme_test.py)
set_tests_properties(windows_readme PROPERTIES ENVIRONMENT
  "VISELICA_BUILD_DIR=${CMAKE_BINARY_DIR};PYTHONDONTWRITEBYTECODE=1")
