# Writes the site's sw.js from its template once every other file is in
# place: the cache is named after the contents of them all, so that any new
# build (the game's wasm included) replaces the cache a player has.
# cmake -DSITE=<folder> -DTEMPLATE=<sw.js.in> -DVERSION=<v> -DFILES=<a;b;...> -P service-worker.cmake
set(stamp)
foreach(file ${FILES})
  file(SHA256 ${SITE}/${file} hash)
  string(APPEND stamp ${hash})
endforeach()
string(SHA256 stamp "${stamp}")
string(SUBSTRING ${stamp} 0 12 stamp)
set(VISELICA_SITE_CACHE "viselica-${VERSION}-${stamp}")
list(JOIN FILES "\", \"" VISELICA_SITE_FILE_LIST)
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
