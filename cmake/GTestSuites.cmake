# Registers a GoogleTest program with CTest as one test per test suite (all of a suite's tests in
# one process), instead of one process per test: under the sanitizers a process costs about a
# quarter of a second of start-up and leak check before its first test runs.
#
# The suites are listed after each build (the program is asked with --gtest_list_tests), so a new
# suite needs no CMake change.
function(dorva_add_gtest_suites target)
    cmake_parse_arguments(ARG "" "TIMEOUT;COST" "" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 600)
    endif()
    if(NOT ARG_COST)
        set(ARG_COST 0)
    endif()
    set(listed "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" "-DPROGRAM=$<TARGET_FILE:${target}>" "-DOUT=${listed}"
                "-DTIMEOUT=${ARG_TIMEOUT}" "-DCOST=${ARG_COST}"
                -P "${PROJECT_SOURCE_DIR}/cmake/GTestSuitesList.cmake"
        BYPRODUCTS "${listed}"
        VERBATIM)
    # Before the first build there is no list: a test that says so instead of an empty run.
    file(WRITE "${include_file}"
        "if(EXISTS \"${listed}\")\n"
        "    include(\"${listed}\")\n"
        "else()\n"
        "    add_test(${target}_NOT_BUILT \"${target}_NOT_BUILT\")\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
