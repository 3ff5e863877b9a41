# JUCE's module headers, precompiled: parsing them was two thirds of a small file's compile and a
# third of a batch's, and the templates they instantiate are instantiated once. The compiler takes a
# header only with the flags it was made with, so one is made per kind of code: the project's code,
# the tests' own code (DORVA_TEST_CODE: -O0) and, in the sanitizer build, the code the fuzz targets
# reach (DORVA_FUZZ_CODE: with libFuzzer's coverage). Every target built from the project's sources
# uses its kind's. Included once every target exists.

set(DORVA_PRECOMPILED_HEADERS
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_graphics/juce_graphics.h>
    <juce_gui_basics/juce_gui_basics.h>
    <juce_gui_extra/juce_gui_extra.h>
    <juce_audio_basics/juce_audio_basics.h>
    <juce_audio_devices/juce_audio_devices.h>)

# Written only when it differs, so that configuring again rebuilds nothing.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/precompiled/empty.cpp
     CONTENT "// The precompiled JUCE headers are made with this file.\n")
set(kinds code test_code)
if(DORVA_FUZZ)
    list(APPEND kinds fuzz_code)
endif()
foreach(kind IN LISTS kinds)
    add_library(dorva_pch_${kind} OBJECT ${CMAKE_BINARY_DIR}/precompiled/empty.cpp)
    target_link_libraries(dorva_pch_${kind} PRIVATE dorva_juce dorva_layer_flags)
    target_precompile_headers(dorva_pch_${kind} PRIVATE ${DORVA_PRECOMPILED_HEADERS})
    set_target_properties(dorva_pch_${kind} PROPERTIES UNITY_BUILD OFF)
    # Without the header's time stamp in it, ccache can reuse what the header was used for.
    target_compile_options(dorva_pch_${kind} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
endforeach()
set_target_properties(dorva_pch_test_code PROPERTIES DORVA_TEST_CODE ON)
if(DORVA_FUZZ)
    target_link_libraries(dorva_pch_fuzz_code PRIVATE dorva_fuzz_flags)
endif()

# Every target of this folder that compiles the project's code with JUCE's headers; the JUCE
# library (module files, precompiled already in effect) and the generated data files stay out.
get_property(dorva_targets DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
foreach(target IN LISTS dorva_targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$" OR target MATCHES "^dorva_pch_"
       OR target IN_LIST DORVA_NOT_PRECOMPILED)
        continue()
    endif()
    get_target_property(test_code ${target} DORVA_TEST_CODE)
    get_target_property(fuzz_code ${target} DORVA_FUZZ_CODE)
    if(fuzz_code)
        target_precompile_headers(${target} REUSE_FROM dorva_pch_fuzz_code)
    elseif(test_code)
        target_precompile_headers(${target} REUSE_FROM dorva_pch_test_code)
    else()
        target_precompile_headers(${target} REUSE_FROM dorva_pch_code)
    endif()
endforeach()
