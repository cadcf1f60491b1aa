# cmake -DFROM=<pictures drawn> -DTO=<docs/screenshots> -P CopyDocsPictures.cmake: copies over every
# picture the docs hold that was drawn again (the docs' folder names the set; others are left alone).
file(GLOB pictures RELATIVE "${TO}" "${TO}/*.png")
foreach(picture ${pictures})
    if(EXISTS "${FROM}/${picture}")
        file(COPY_FILE "${FROM}/${picture}" "${TO}/${picture}")
        message(STATUS "docs picture: ${picture}")
    endif()
endforeach()
