# The browser build's dependencies. Emscripten's own headers come with its sysroot; the header-only
# libraries are copied from their Debian packages into a folder of this build (the system's
# /usr/include never goes on the include path: its C library headers would shadow emscripten's),
# pugixml is compiled from its source (scripts/deps fetches it), GoogleTest from Debian's
# /usr/src/googletest. flatc and levelc are host programs.
set(web_include "${CMAKE_BINARY_DIR}/third-party/include")
foreach(dir rapidjson flatbuffers stb)
    if(NOT IS_DIRECTORY "/usr/include/${dir}")
        message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/deps")
    endif()
    file(COPY "/usr/include/${dir}" DESTINATION "${web_include}")
endforeach()

add_library(rapidjson INTERFACE)
target_include_directories(rapidjson SYSTEM INTERFACE "${web_include}")
add_library(pyrelith_flatbuffers INTERFACE)
target_include_directories(pyrelith_flatbuffers SYSTEM INTERFACE "${web_include}")
add_library(flatbuffers::flatbuffers ALIAS pyrelith_flatbuffers)
add_library(pyrelith_stb INTERFACE)
target_include_directories(pyrelith_stb SYSTEM INTERFACE "${web_include}/stb")

file(GLOB pugixml_dirs "${PROJECT_SOURCE_DIR}/build/third-party/pugixml-*/src")
set(PYRELITH_PUGIXML_SOURCE "" CACHE PATH "Folder of pugixml.cpp (default: what scripts/deps fetched)")
if(NOT PYRELITH_PUGIXML_SOURCE AND pugixml_dirs)
    list(GET pugixml_dirs 0 PYRELITH_PUGIXML_SOURCE)
endif()
if(NOT EXISTS "${PYRELITH_PUGIXML_SOURCE}/pugixml.cpp")
    message(FATAL_ERROR "pugixml's source is missing (build/third-party/pugixml-*/src): run scripts/deps")
endif()
add_library(pyrelith_pugixml STATIC "${PYRELITH_PUGIXML_SOURCE}/pugixml.cpp")
target_include_directories(pyrelith_pugixml SYSTEM PUBLIC "${PYRELITH_PUGIXML_SOURCE}")
add_library(PkgConfig::PUGIXML ALIAS pyrelith_pugixml)

find_program(FLATC_EXECUTABLE flatc REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(PYRELITH_HOST_LEVELC "" CACHE FILEPATH "levelc built for the host, which compiles the level file")
if(NOT EXISTS "${PYRELITH_HOST_LEVELC}")
    message(FATAL_ERROR "PYRELITH_HOST_LEVELC must name a host build's levelc (scripts/build-web passes it)")
endif()

if(PYRELITH_WEB_TESTS)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
endif()
