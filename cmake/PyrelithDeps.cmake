# Finds every third-party dependency once, as imported targets the rest of the tree links.
if(EMSCRIPTEN)
    include(PyrelithWebDeps)
    return()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)

find_program(FLATC_EXECUTABLE flatc REQUIRED)
find_package(FlatBuffers REQUIRED CONFIG)

find_path(STB_INCLUDE_DIR stb_truetype.h PATH_SUFFIXES stb REQUIRED)
add_library(pyrelith_stb INTERFACE)
target_include_directories(pyrelith_stb SYSTEM INTERFACE "${STB_INCLUDE_DIR}")

find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
add_library(rapidjson INTERFACE)
target_include_directories(rapidjson SYSTEM INTERFACE "${RAPIDJSON_INCLUDE_DIR}")

find_package(GTest REQUIRED)
find_package(benchmark QUIET)
