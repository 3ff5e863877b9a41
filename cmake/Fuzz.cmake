# The fuzz targets: libFuzzer programs in the sanitizer build (build-sanitize/, the sanitize preset
# of CMakePresets.json, scripts/fuzz). JUCE and the project's code there are compiled with
# AddressSanitizer and UndefinedBehaviorSanitizer already (cmake/JuceLibrary.cmake,
# cmake/ProjectDefaults.cmake); here the code the targets reach is compiled once more with the
# coverage libFuzzer steers by, so that the tests and tools of the same build run without it.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT DORVA_SANITIZE)
    message(FATAL_ERROR "DORVA_FUZZ needs clang and DORVA_SANITIZE=ON (cmake --preset sanitize)")
endif()

# The code the targets reach: the link, the model, the parsers of update/ and presets/, and the
# simulator the link target talks to; built once more here with coverage (the layers below update/
# and panels/ include nothing above them, so the two folders are taken whole).
file(GLOB DORVA_FUZZ_LOWER_LAYERS CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/link/*.cpp ${PROJECT_SOURCE_DIR}/model/*.cpp)
add_library(dorva_fuzz_core STATIC
    ${DORVA_FUZZ_LOWER_LAYERS}
    platform/RegularFile.cpp
    update/BootLoaderProgrammer.cpp
    update/BluetoothProgrammer.cpp
    update/ProgrammingRuns.cpp
    update/UpdateRequests.cpp
    update/FirmwareImageCheck.cpp
    presets/PresetFile.cpp
    presets/PresetIo.cpp
    sim/VirtualMidiPorts.cpp
    sim/KeyboardSimulator.cpp
    sim/SimulatedRig.cpp
    sim/FirmwareImages.cpp
    sim/BootLoaderSimulator.cpp
    sim/ModuleImages.cpp
)
# libFuzzer's coverage, for this library and every target that links it.
add_library(dorva_fuzz_flags INTERFACE)
target_compile_options(dorva_fuzz_flags INTERFACE -fsanitize=fuzzer-no-link)
target_link_libraries(dorva_fuzz_core PUBLIC dorva_juce dorva_defaults dorva_fuzz_flags PRIVATE pugixml::static)
set_target_properties(dorva_fuzz_core PROPERTIES DORVA_FUZZ_CODE ON)
# The generated "platform/Version.h" (cmake/Sources.cmake), which the update requests and preset files name.
target_include_directories(dorva_fuzz_core PUBLIC ${CMAKE_BINARY_DIR}/generated)

add_custom_target(dorva_fuzzers)

# One fuzz target: fuzz/<name>.cpp, with fuzz/<name>.dict and fuzz/corpus/<name>/ beside it.
function(dorva_add_fuzzer name)
    add_executable(${name} fuzz/${name}.cpp)
    target_link_libraries(${name} PRIVATE dorva_fuzz_core)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES DORVA_FUZZ_CODE ON)
    add_dependencies(dorva_fuzzers ${name})
endfunction()

dorva_add_fuzzer(fuzz_link_receive)
dorva_add_fuzzer(fuzz_bluetooth_replies)
dorva_add_fuzzer(fuzz_preset_file)
dorva_add_fuzzer(fuzz_update_replies)
dorva_add_fuzzer(fuzz_firmware_image)
dorva_add_fuzzer(fuzz_module_image)
dorva_add_fuzzer(fuzz_stroke)
dorva_add_fuzzer(fuzz_assignment_records)

# Writes the seed corpora from valid inputs the program and the simulator make.
add_executable(fuzz_make_seeds fuzz/MakeSeeds.cpp)
target_link_libraries(fuzz_make_seeds PRIVATE dorva_fuzz_core)
set_target_properties(fuzz_make_seeds PROPERTIES DORVA_FUZZ_CODE ON)
