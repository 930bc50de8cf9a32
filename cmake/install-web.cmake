# The web page is a static site in <build>/site: the page, the game's .js and
# .wasm, the sample list, the font, the icons and the terminal's files from
# node_modules (`npm ci` puts them there, at the versions package-lock.json
# pins), with a .gz and a .br beside every file that compresses. Any static
# server serves it, from a sub-path too. `cpack --preset web` makes
# viselica-<version>-web.zip of it.

set(VISELICA_SITE ${PROJECT_BINARY_DIR}/site)
set(page_dir ${PROJECT_SOURCE_DIR}/console/web/page)
set(modules ${PROJECT_SOURCE_DIR}/node_modules)
# node writes the compressed copies (npm brings it; emscripten needs it too).
find_program(VISELICA_NODE node REQUIRED)
foreach(file @xterm/xterm/lib/xterm.js @xterm/xterm/css/xterm.css esbuild/package.json)
  if(NOT EXISTS ${modules}/${file})
    message(FATAL_ERROR "${modules}/${file} is missing: run `npm ci` in ${PROJECT_SOURCE_DIR}")
  endif()
endforeach()

# Copied as they are: the page's own files, then the terminal's.
set(page_files index.html viselica.css boot.js
    dejavu-mono.woff2 LICENSE-DejaVu.txt manifest.webmanifest icon-192.png icon-512.png icon-maskable-512.png)
set(site_sources)
set(site_files)
foreach(file ${page_files})
  list(APPEND site_sources ${page_dir}/${file})
  list(APPEND site_files ${file})
endforeach()
list(APPEND site_sources ${modules}/@xterm/xterm/lib/xterm.js ${modules}/@xterm/xterm/css/xterm.css
     ${PROJECT_SOURCE_DIR}/word.txt ${PROJECT_SOURCE_DIR}/share/icons/hicolor/scalable/apps/viselica.svg)
list(APPEND site_files xterm.js xterm.css word.txt viselica.svg viselica.js viselica.wasm)
# The manifest's screenshots, for the install dialog alone: neither kept
# for offline play nor compressed (node tools/web-screenshot.mjs --manifest
# takes them from a real run).
list(APPEND site_sources ${page_dir}/screenshot-narrow.jpg ${page_dir}/screenshot-wide.jpg)

# page.js, the page's module, over the others of its folder: served as one.
file(GLOB page_modules CONFIGURE_DEPENDS ${page_dir}/*.js)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/page.js
  COMMAND ${VISELICA_NODE} ${page_dir}/bundle.mjs ${page_dir}/page.js ${PROJECT_BINARY_DIR}/page.js
  DEPENDS ${page_dir}/bundle.mjs ${page_modules} ${modules}/esbuild/package.json
  COMMENT "The page's modules as one"
  VERBATIM)
list(APPEND site_sources ${PROJECT_BINARY_DIR}/page.js)
list(APPEND site_files page.js)

# The home-screen icon of iOS, drawn from the SVG (Python's standard library alone).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(svg ${PROJECT_SOURCE_DIR}/share/icons/hicolor/scalable/apps/viselica.svg)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/apple-touch-icon.png
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/icon.py --apple ${PROJECT_BINARY_DIR}/apple-touch-icon.png
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/icon.py ${svg}
  COMMENT "The home-screen icon, 180 pixels"
  VERBATIM)
list(APPEND site_sources ${PROJECT_BINARY_DIR}/apple-touch-icon.png)
list(APPEND site_files apple-touch-icon.png)
# Those that compress: all but the font and the pictures, which are compressed already.
set(compressed ${site_files})
list(FILTER compressed EXCLUDE REGEX "[.](woff2|png)$")
list(APPEND compressed sw.js)

# Made afresh every time, so that no file an earlier build wrote (one the
# page no longer has) is served, zipped or installed.
add_custom_target(site ALL
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VISELICA_SITE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VISELICA_SITE}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${site_sources} ${VISELICA_SITE}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:viselica>
          $<TARGET_FILE_DIR:viselica>/viselica.wasm ${VISELICA_SITE}
  # The service worker keeps every file for offline play.
  COMMAND ${CMAKE_COMMAND} -DSITE=${VISELICA_SITE} -DTEMPLATE=${page_dir}/sw.js.in
          -DVERSION=${PROJECT_VERSION} "-DFILES=${site_files}"
          -P ${page_dir}/service-worker.cmake
  COMMAND ${VISELICA_NODE} ${page_dir}/compress.mjs ${VISELICA_SITE} ${compressed}
  DEPENDS viselica ${site_sources} ${page_dir}/sw.js.in ${page_dir}/service-worker.cmake
          ${page_dir}/compress.mjs
  COMMENT "The web page in ${VISELICA_SITE}"
  VERBATIM)

install(DIRECTORY ${VISELICA_SITE}/ DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME viselica)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hangman game for the text console, in Russian, in a web page")
set(CPACK_PACKAGE_FILE_NAME viselica-${PROJECT_VERSION}-web)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
