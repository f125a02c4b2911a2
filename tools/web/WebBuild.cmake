# The browser build (WebAssembly, Emscripten). ./web configures the project
# with emcmake and -DOBORO_WEB_DEPS=<prefix of the libraries tools/web/build-deps
# made>; the root CMakeLists.txt includes this file in place of its
# find_package calls when EMSCRIPTEN is set.
#
# Emscripten's own library "ports" download from the internet, so every
# library is linked here by its full path in that prefix. Tests, benchmarks,
# fuzzers and tools are desktop-only.

if(NOT OBORO_WEB_DEPS OR NOT EXISTS "${OBORO_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "OBORO_WEB_DEPS must name the prefix tools/web/build-deps made (got \"${OBORO_WEB_DEPS}\"); run ./web")
endif()

set(OBORO_TESTS OFF CACHE BOOL "" FORCE)
set(OBORO_BENCHMARKS OFF CACHE BOOL "" FORCE)
set(OBORO_FUZZ OFF CACHE BOOL "" FORCE)
set(OBORO_SANITIZE OFF CACHE BOOL "" FORCE)

# Exceptions on (Emscripten turns catching off by default), and the
# compatibility headers the bundled C++ library needs, found before its own.
# Coroutines hand over to each other by tail calls (-mtail-call; browsers
# have them since 2023).
# The compiler takes the compatibility header's coroutine types and says
# they will go in a later version: not news for this build.
add_compile_options(-fexceptions -mtail-call "SHELL:-isystem ${CMAKE_SOURCE_DIR}/engine/platform/web/compat"
  -Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions -mtail-call)

function(oboro_web_library target)
  cmake_parse_arguments(ARG "" "" "ARCHIVES;INCLUDES;LINKS" ${ARGN})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set(archives)
  foreach(archive IN LISTS ARG_ARCHIVES)
    if(NOT EXISTS "${OBORO_WEB_DEPS}/lib/${archive}")
      message(FATAL_ERROR "${OBORO_WEB_DEPS}/lib/${archive} is missing: run tools/web/build-deps again")
    endif()
    list(APPEND archives "${OBORO_WEB_DEPS}/lib/${archive}")
  endforeach()
  set(includes)
  foreach(include IN LISTS ARG_INCLUDES)
    list(APPEND includes "${OBORO_WEB_DEPS}/include/${include}")
  endforeach()
  set_target_properties(${target} PROPERTIES
    INTERFACE_LINK_LIBRARIES "${archives};${ARG_LINKS}"
    INTERFACE_INCLUDE_DIRECTORIES "${includes}")
endfunction()

oboro_web_library(SDL2::SDL2 ARCHIVES libSDL2.a INCLUDES SDL2 .)
oboro_web_library(SDL2_image::SDL2_image ARCHIVES libSDL2_image.a libpng16.a libjpeg.a libwebpdemux.a libwebp.a libz.a
  LINKS SDL2::SDL2)
oboro_web_library(PNG::PNG ARCHIVES libpng16.a libz.a INCLUDES .)
oboro_web_library(JPEG::JPEG ARCHIVES libjpeg.a INCLUDES .)
oboro_web_library(ZLIB::ZLIB ARCHIVES libz.a INCLUDES .)
oboro_web_library(PkgConfig::HARFBUZZ ARCHIVES libharfbuzz.a libfreetype.a libz.a INCLUDES harfbuzz freetype2)
oboro_web_library(SDL2_ttf::SDL2_ttf ARCHIVES libSDL2_ttf.a LINKS SDL2::SDL2 PkgConfig::HARFBUZZ)
oboro_web_library(SDL2_mixer::SDL2_mixer ARCHIVES libSDL2_mixer.a libvorbisfile.a libvorbis.a libogg.a LINKS SDL2::SDL2)
oboro_web_library(PkgConfig::VORBISFILE ARCHIVES libvorbisfile.a libvorbis.a libogg.a INCLUDES .)
# The header-only libraries are the machine's own Debian packages, seen
# through a folder of links so that no other host header is in reach.
set(oboro_web_headers ${CMAKE_BINARY_DIR}/web-headers)
file(MAKE_DIRECTORY ${oboro_web_headers})
foreach(header nlohmann utf8cpp utf8 utf8.h CLI)
  if(NOT EXISTS /usr/include/${header})
    message(FATAL_ERROR "/usr/include/${header} is missing: install nlohmann-json3-dev, libutfcpp-dev and libcli11-dev")
  endif()
  if(NOT EXISTS ${oboro_web_headers}/${header})
    file(CREATE_LINK /usr/include/${header} ${oboro_web_headers}/${header} SYMBOLIC)
  endif()
endforeach()
include_directories(SYSTEM ${oboro_web_headers})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
add_library(utf8cpp INTERFACE IMPORTED GLOBAL)
# No threads in the browser build: the engine's worker threads have
# frame-loop stand-ins there.
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)
set(THREADS_FOUND TRUE)
set(Threads_FOUND TRUE)
set(HARFBUZZ_FOUND TRUE)

# After add_subdirectory(src): the page around the program.
function(oboro_web_page)
  set(web ${CMAKE_SOURCE_DIR}/tools/web)
  set_property(TARGET oboro PROPERTY COMPILE_DEFINITIONS OBORO_RESOURCE_DIR="/resources")
  set_target_properties(oboro PROPERTIES SUFFIX ".js")
  target_link_options(oboro PRIVATE
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
    -sENVIRONMENT=web -sEXIT_RUNTIME=0
    # SDL's audio asks for these two from Emscripten's library.
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${web}/library-functions.json"
    -lidbfs.js
    "SHELL:--pre-js ${web}/page-runtime.js"
    # The game's files come in the page's own downloads (tools/web/make-site),
    # not in a data file of the program's.
    -sFORCE_FILESYSTEM=1)
  # What the browser build does differently, checked under Node.js (./test).
  add_executable(oboro-web-checks ${CMAKE_SOURCE_DIR}/tests/web_checks.cpp)
  target_link_libraries(oboro-web-checks PRIVATE oboro_engine)
  set_target_properties(oboro-web-checks PROPERTIES SUFFIX ".js")
  target_link_options(oboro-web-checks PRIVATE -sENVIRONMENT=node -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1)
  set_property(TARGET oboro APPEND PROPERTY LINK_DEPENDS ${web}/page-runtime.js ${web}/library-functions.json)
  add_dependencies(oboro oboro_fonts)
endfunction()
