# The browser downloads the code, so there what runs once a frame or less (menus, scenes, services,
# loaders, the page glue) is compiled for size (-Os) and only the per-frame code keeps -O3. Each
# library marks its own per-frame code where its sources are listed:
#   pyrelith_per_frame(<target> <folder or file, relative to the calling CMakeLists>...
#                      [ONCE_A_FRAME_OR_LESS <file>...])
# A folder marks every file in it, present and future; the files after ONCE_A_FRAME_OR_LESS are the
# exceptions inside such a folder. Every other source of the target is compiled for size in the
# browser's build; natively nothing changes.
function(pyrelith_per_frame target)
    cmake_parse_arguments(ARG "" "" "ONCE_A_FRAME_OR_LESS" ${ARGN})
    if(NOT EMSCRIPTEN)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
        get_filename_component(path "${source}" ABSOLUTE)
        file(RELATIVE_PATH relative "${CMAKE_CURRENT_SOURCE_DIR}" "${path}")
        set(per_frame FALSE)
        foreach(mark IN LISTS ARG_UNPARSED_ARGUMENTS)
            string(FIND "${relative}" "${mark}/" at)
            if(relative STREQUAL mark OR at EQUAL 0)
                set(per_frame TRUE)
            endif()
        endforeach()
        if(relative IN_LIST ARG_ONCE_A_FRAME_OR_LESS)
            set(per_frame FALSE)
        endif()
        if(NOT per_frame)
            set_source_files_properties("${source}" PROPERTIES COMPILE_OPTIONS -Os)
        endif()
    endforeach()
endfunction()
