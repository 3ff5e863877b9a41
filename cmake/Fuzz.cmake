# The fuzz targets: libFuzzer programs built with Debian's clang in a build folder of their own
# (scripts/fuzz). Here the JUCE library and the project's code are compiled with coverage
# instrumentation, AddressSanitizer and UndefinedBehaviorSanitizer, so a fault inside JUCE shows up
# too; the normal build is not affected.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "DORVA_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++)")
endif()

set(DORVA_FUZZ_FLAGS
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
target_compile_options(dorva_juce PRIVATE ${DORVA_FUZZ_FLAGS})
target_compile_options(dorva_defaults INTERFACE ${DORVA_FUZZ_FLAGS})
target_link_options(dorva_defaults INTERFACE -fsanitize=address,undefined)
# clang warns about things gcc does not; the normal build keeps -Werror for the project's code.
target_compile_options(dorva_defaults INTERFACE -Wno-error)

add_custom_target(dorva_fuzzers)

# One fuzz target: fuzz/<name>.cpp, with fuzz/<name>.dict and fuzz/corpus/<name>/ beside it.
function(dorva_add_fuzzer name library)
    add_executable(${name} fuzz/${name}.cpp)
    target_link_libraries(${name} PRIVATE ${library})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(dorva_fuzzers ${name})
endfunction()

dorva_add_fuzzer(fuzz_link_receive dorva_sim)
dorva_add_fuzzer(fuzz_bluetooth_replies dorva_core)
dorva_add_fuzzer(fuzz_preset_file dorva_core)
dorva_add_fuzzer(fuzz_update_replies dorva_core)
dorva_add_fuzzer(fuzz_firmware_image dorva_core)
dorva_add_fuzzer(fuzz_module_image dorva_core)
dorva_add_fuzzer(fuzz_stroke dorva_core)
dorva_add_fuzzer(fuzz_assignment_records dorva_core)

# Writes the seed corpora from valid inputs the program and the simulator make.
add_executable(fuzz_make_seeds fuzz/MakeSeeds.cpp)
target_link_libraries(fuzz_make_seeds PRIVATE dorva_sim)
target_link_options(fuzz_make_seeds PRIVATE -fsanitize=address,undefined)
