# One test executable per module. Every .cpp in DIR is one source of the executable NAME, which
# links LIBS plus GoogleTest and the shared harness, and is registered with CTest test by test. Cases
# named DocsPicture* only draw the docs' pictures (the docs_pictures target runs them): CTest leaves
# them out, as they check nothing but that a file was written.
function(pyrelith_add_test NAME DIR)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${DIR}/*.cpp")
    if(NOT sources)
        return()
    endif()
    add_executable(${NAME} ${sources})
    target_link_libraries(${NAME} PRIVATE ${ARG_LIBS} pyrelith_testsupport pyrelith_testplatform GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${NAME} PRIVATE
        PYRELITH_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        PYRELITH_BINARY_DIR="${PROJECT_BINARY_DIR}"
        PYRELITH_ASSET_ROOT="${PYRELITH_ASSET_ROOT}")
    gtest_discover_tests(${NAME} DISCOVERY_TIMEOUT 60 TEST_FILTER "-*.DocsPicture*" PROPERTIES TIMEOUT 600)
endfunction()
