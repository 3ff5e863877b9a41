# Settings shared by every target built from the project's own sources.
add_library(dorva_defaults INTERFACE)
target_compile_options(dorva_defaults INTERFACE -Wall -Wextra -Werror)
target_include_directories(dorva_defaults INTERFACE ${PROJECT_SOURCE_DIR})

# The tests' own code (targets with DORVA_TEST_CODE set: test programs, the soak, the test server)
# is compiled without optimisation in every flavour. It is glue around the code under test, which
# keeps its flavour's level, and optimising it cost a fifth of each build.
set(dorva_is_test_code "$<BOOL:$<TARGET_PROPERTY:DORVA_TEST_CODE>>")
if(NOT DORVA_SANITIZE)
    target_compile_options(dorva_defaults INTERFACE $<${dorva_is_test_code}:-O0>)
endif()

if(DORVA_SANITIZE)
    # -O1, the level AddressSanitizer is meant for: its checks stay whole and the instrumented code
    # runs markedly faster than at -O0 for a little more compile time. It comes after the build
    # type's -O2, so it wins for the project's code; JUCE itself is at -O1 too (cmake/JuceLibrary.cmake).
    # The tests' own code is under AddressSanitizer only: UndefinedBehaviorSanitizer's checks were a
    # third of its compile, and the code under test keeps them.
    set(DORVA_SANITIZER_FLAGS
        $<IF:${dorva_is_test_code},-fsanitize=address,-fsanitize=address$<COMMA>undefined>
        -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_compile_options(dorva_defaults INTERFACE $<IF:${dorva_is_test_code},-O0,-O1> ${DORVA_SANITIZER_FLAGS})
    target_link_options(dorva_defaults INTERFACE -fsanitize=address,undefined)
endif()

if(DORVA_DEBUG_INFO STREQUAL "lines")
    target_compile_options(dorva_defaults INTERFACE -g1)
endif()
