# Settings shared by every target built from the project's own sources.
add_library(dorva_defaults INTERFACE)
target_compile_options(dorva_defaults INTERFACE -Wall -Wextra -Werror)
target_include_directories(dorva_defaults INTERFACE ${PROJECT_SOURCE_DIR})

if(DORVA_SANITIZE)
    # -O1, the level AddressSanitizer is meant for: its checks stay whole and the instrumented code
    # runs markedly faster than at -O0 for a little more compile time. It comes after JUCE's Debug
    # -O0, so it wins for the project's code; JUCE itself is at -O1 too (cmake/JuceLibrary.cmake).
    set(DORVA_SANITIZER_FLAGS
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_compile_options(dorva_defaults INTERFACE -O1 ${DORVA_SANITIZER_FLAGS})
    target_link_options(dorva_defaults INTERFACE -fsanitize=address,undefined)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # clang warns about things gcc does not; the release build (gcc) keeps -Werror.
        target_compile_options(dorva_defaults INTERFACE -Wno-error)
    endif()
endif()

if(DORVA_DEBUG_INFO STREQUAL "lines")
    target_compile_options(dorva_defaults INTERFACE -g1)
endif()
