# Writes the site's sw.js from its template once every other file is in
# place: the worker holds each file's SHA-256, to take a new build only when
# every file it fetched is of that build, and its cache is named after them
# all, so that any new build (the game's wasm included) replaces the cache a
# player has.
# cmake -DSITE=<folder> -DTEMPLATE=<sw.js.in> -DVERSION=<v> -DFILES=<a;b;...> -P service-worker.cmake
set(stamp)
file(SHA256 ${SITE}/index.html hash)
set(VISELICA_SITE_FILES "  \"./\": \"${hash}\"")  # the page by its folder's address
foreach(file ${FILES})
  file(SHA256 ${SITE}/${file} hash)
  string(APPEND stamp ${hash})
  string(APPEND VISELICA_SITE_FILES ",\n  \"${file}\": \"${hash}\"")
endforeach()
string(SHA256 stamp "${stamp}")
string(SUBSTRING ${stamp} 0 12 stamp)
set(VISELICA_SITE_CACHE "viselica-${VERSION}-${stamp}")
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
