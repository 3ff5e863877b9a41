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
# The drawing, window and device modules are compiled without instrumentation, optimisation or
# debug information: no fuzz target reaches them (they are linked only because the link's headers
# name windows and devices), and at -O2 they were most of this build (juce_gui_basics alone:
# 96 s of CPU at -O1, 28 s at -O0).
# A module's file is taken from where it is compiled: the patched copy in the build tree for the
# patched modules (cmake/JucePatches.cmake), the installed module for the rest.
foreach(module juce_graphics juce_gui_basics juce_gui_extra juce_audio_devices)
    get_target_property(module_sources ${module} INTERFACE_SOURCES)
    list(FILTER module_sources INCLUDE REGEX "/${module}\\.cpp$")
    if(NOT module_sources)
        message(FATAL_ERROR "No ${module}.cpp among the sources of ${module}")
    endif()
    set_source_files_properties(${module_sources} PROPERTIES COMPILE_OPTIONS "-fno-sanitize=all;-O0;-g0")
endforeach()
target_compile_options(dorva_defaults INTERFACE ${DORVA_FUZZ_FLAGS})
target_link_options(dorva_defaults INTERFACE -fsanitize=address,undefined)
# clang warns about things gcc does not; the normal build keeps -Werror for the project's code.
target_compile_options(dorva_defaults INTERFACE -Wno-error)

# The code the targets reach: the link, the model, the parsers of update/ and presets/, and the
# simulator the link target talks to; built once more here, instrumented (the layers below update/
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
target_link_libraries(dorva_fuzz_core PUBLIC dorva_juce dorva_defaults PRIVATE pugixml::static)

add_custom_target(dorva_fuzzers)

# One fuzz target: fuzz/<name>.cpp, with fuzz/<name>.dict and fuzz/corpus/<name>/ beside it.
function(dorva_add_fuzzer name)
    add_executable(${name} fuzz/${name}.cpp)
    target_link_libraries(${name} PRIVATE dorva_fuzz_core)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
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
target_link_options(fuzz_make_seeds PRIVATE -fsanitize=address,undefined)
