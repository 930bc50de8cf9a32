# Tests of the web page, run on Linux: the built site served on loopback and
# played in headless Chromium (Debian's chromium, driven by playwright-core
# from node_modules), and the games and the page's layout and lists in
# Firefox ESR (puppeteer-core over WebDriver BiDi) and WebKitGTK
# (WebKitWebDriver's MiniBrowser under Xvfb, driven by selenium-webdriver)
# too. The games are compared byte for byte with the Linux build's
# redirected output: VISELICA_LINUX_GAME names that build's program.
find_program(VISELICA_NODE node REQUIRED)
set(VISELICA_LINUX_GAME ${PROJECT_SOURCE_DIR}/build/default/game/viselica
    CACHE FILEPATH "The Linux build's viselica, whose output the page's must equal")

# viselica_web_test(name script [engine]): engine is chromium (the default),
# firefox or webkit.
function(viselica_web_test name script)
  set(engine ${ARGN})
  if(NOT engine)
    set(engine chromium)
  endif()
  add_test(NAME ${name} COMMAND ${VISELICA_NODE} --test
           ${CMAKE_CURRENT_SOURCE_DIR}/web/${script})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "VISELICA_SITE=${PROJECT_BINARY_DIR}/site;VISELICA_LINUX_GAME=${VISELICA_LINUX_GAME};NODE_PATH=${PROJECT_SOURCE_DIR}/node_modules;VISELICA_ENGINE=${engine}"
    TIMEOUT 300 FAIL_REGULAR_EXPRESSION "# (skipped|todo) [1-9]")
endfunction()

foreach(engine chromium firefox webkit)
  viselica_web_test(web_games_${engine} games.test.mjs ${engine})
  viselica_web_test(web_engines_${engine} engines.test.mjs ${engine})
  viselica_web_test(web_adverse_${engine} adverse.test.mjs ${engine})
  viselica_web_test(web_deploy_${engine} deploy.test.mjs ${engine})
endforeach()
viselica_web_test(web_page page.test.mjs)
viselica_web_test(web_layout layout.test.mjs)
viselica_web_test(web_phone phone.test.mjs)
viselica_web_test(web_site site.test.mjs)
viselica_web_test(web_lists lists.test.mjs)
