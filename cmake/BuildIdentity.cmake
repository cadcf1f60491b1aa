# Writes the build's identity, which recorded runs carry and the online service checks before it
# replays one: the version and a digest of every source that decides how a run plays (the engine,
# the plugins, the game, the schemas, the levels). Two builds of the same sources (the desktop's and
# the browser's, whatever commit or working tree they come from) share one identity; any edit gives
# a new one. Run at every build (cmake -P); the header is rewritten only when the identity changes,
# so nothing recompiles otherwise.
#   -DSOURCE_DIR=... -DOUT=.../BuildIdentity.h -DVERSION=... [-DFIXED=name given by hand]
if(FIXED)
    set(identity "${FIXED}")
else()
    file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}"
        "${SOURCE_DIR}/engine/*.cpp" "${SOURCE_DIR}/engine/*.h" "${SOURCE_DIR}/engine/*.js"
        "${SOURCE_DIR}/plugins/*.cpp" "${SOURCE_DIR}/plugins/*.h"
        "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.h"
        "${SOURCE_DIR}/schema/*.fbs" "${SOURCE_DIR}/levels/*.json")
    list(SORT sources)
    set(listing "")
    foreach(source IN LISTS sources)
        file(SHA256 "${SOURCE_DIR}/${source}" digest)
        string(APPEND listing "${source} ${digest}\n")
    endforeach()
    string(SHA256 all "${listing}")
    string(SUBSTRING "${all}" 0 16 short)
    set(identity "${VERSION}+${short}")
endif()
set(text "// Written by cmake/BuildIdentity.cmake at every build; never edited by hand.\n#pragma once\n#define PYRELITH_BUILD_ID \"${identity}\"\n")
if(EXISTS "${OUT}")
    file(READ "${OUT}" old)
else()
    set(old "")
endif()
if(NOT old STREQUAL text)
    file(WRITE "${OUT}" "${text}")
endif()
