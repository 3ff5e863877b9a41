# The project's own code: one library per layer, and one for the keyboard simulator.
#
#   platform < model < link < presets, update < panels < app
#
# Each layer library links only the layers below it, and compiles against an include root of its own
# (<build>/layers/<layer>/) holding links to its own folder and the folders below it, nothing else:
# an include of a higher layer ("app/..." in panels/) is a missing file there, so the build fails.
# presets/ and update/ stand side by side and see neither each other. The project's other targets
# (simulator, program, tools, tests) keep the whole source tree as their include root
# (dorva_defaults) and link dorva_core, which stands for every layer.

set(DORVA_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)

# dorva_defaults' flags without its include root (the whole source tree), for the layers. Read when
# the build is generated, so flags added to dorva_defaults later (cmake/Fuzz.cmake) apply too.
add_library(dorva_layer_flags INTERFACE)
target_compile_options(dorva_layer_flags INTERFACE $<TARGET_PROPERTY:dorva_defaults,INTERFACE_COMPILE_OPTIONS>)
target_compile_definitions(dorva_layer_flags INTERFACE $<TARGET_PROPERTY:dorva_defaults,INTERFACE_COMPILE_DEFINITIONS>)
target_link_options(dorva_layer_flags INTERFACE $<TARGET_PROPERTY:dorva_defaults,INTERFACE_LINK_OPTIONS>)

# dorva_layer(<layer> SEES <folders below> LINKS <libraries> SOURCES <files>): the library
# dorva_<layer>, whose include root links <layer> and the SEES folders.
function(dorva_layer layer)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SEES;LINKS;SOURCES")
    set(root ${DORVA_LAYER_ROOTS}/${layer})
    set(folders ${layer} ${arg_SEES})
    file(MAKE_DIRECTORY ${root})
    # Whatever else is there goes (a link is removed as a link, never with the folder it names).
    file(GLOB present RELATIVE ${root} ${root}/*)
    foreach(entry IN LISTS present)
        if(entry IN_LIST folders)
        elseif(IS_SYMLINK ${root}/${entry})
            file(REMOVE ${root}/${entry})
        else()
            file(REMOVE_RECURSE ${root}/${entry})
        endif()
    endforeach()
    foreach(folder IN LISTS folders)
        if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder})
            message(FATAL_ERROR "dorva_layer(${layer}): no folder ${folder}/")
        endif()
        set(target "")
        if(IS_SYMLINK ${root}/${folder})
            file(READ_SYMLINK ${root}/${folder} target)
        endif()
        if(NOT target STREQUAL "${PROJECT_SOURCE_DIR}/${folder}")
            file(REMOVE ${root}/${folder})
            file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
        endif()
    endforeach()
    # A path climbing out of the folder ("../app/...") would get round the include root.
    file(GLOB layer_files ${PROJECT_SOURCE_DIR}/${layer}/*.h ${PROJECT_SOURCE_DIR}/${layer}/*.cpp)
    foreach(file IN LISTS layer_files)
        file(STRINGS ${file} climbing REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]\\.\\./")
        if(climbing)
            message(FATAL_ERROR "${file}: includes with a path out of its folder (${climbing}); "
                                "name the file from the source root (\"${layer}/...\")")
        endif()
    endforeach()
    add_library(dorva_${layer} STATIC ${arg_SOURCES})
    target_include_directories(dorva_${layer} PUBLIC ${root})
    target_link_libraries(dorva_${layer} PUBLIC dorva_juce dorva_layer_flags ${arg_LINKS})
endfunction()

dorva_layer(platform
    SOURCES
        platform/RegularFile.cpp
        platform/Environment.cpp
        platform/Display.cpp
)
# The program's version, from project(VERSION), for every layer above: "platform/Version.h".
configure_file(cmake/Version.h.in ${CMAKE_BINARY_DIR}/generated/platform/Version.h @ONLY)
target_include_directories(dorva_platform PUBLIC ${CMAKE_BINARY_DIR}/generated)

dorva_layer(model
    SEES platform
    LINKS dorva_platform
    SOURCES
        model/InputText.cpp
        model/RegisterMap.cpp
        model/RegisterMigration.cpp
        model/AssignmentModel.cpp
        model/CurveTable.cpp
        model/ModelOwners.cpp
        model/LiveLevel.cpp
        model/SensitivityModel.cpp
        model/RegisterDescription.cpp
)

dorva_layer(link
    SEES platform model
    LINKS dorva_model
    SOURCES
        link/MidiPorts.cpp
        link/SysEx.cpp
        link/KeyboardLink.cpp
        link/KeyboardLinkReplies.cpp
        link/KeyboardSearch.cpp
        link/RequestBuilder.cpp
        link/TransferEngine.cpp
        link/ProgrammingRouter.cpp
        link/BluetoothReplies.cpp
        link/Notifier.cpp
        link/MessageTrace.cpp
        link/MessageTraceLog.cpp
        link/TracingMidiPorts.cpp
        link/TracingNotifier.cpp
)

dorva_layer(presets
    SEES platform model link
    LINKS dorva_link
    SOURCES
        presets/PresetFile.cpp
        presets/PresetIo.cpp
        presets/BackupStore.cpp
        presets/PresetActions.cpp
        presets/PresetBatch.cpp
        presets/RestoreAfterUpdate.cpp
)

dorva_layer(update
    SEES platform model link
    LINKS dorva_link
    SOURCES
        update/BootLoaderProgrammer.cpp
        update/BluetoothProgrammer.cpp
        update/ProgrammingRuns.cpp
        update/BluetoothUpdateWorkflow.cpp
        update/UpdateRequests.cpp
        update/FirmwareImageCheck.cpp
        update/FileDownloadThread.cpp
        update/UpdateWorkflow.cpp
        update/OutsideLink.cpp
)

# The panels also see resources/ (the pictures and the built-in user guide).
dorva_layer(panels
    SEES platform model link presets update resources
    LINKS dorva_presets dorva_update
    SOURCES
        panels/ConfigPanel.cpp
        panels/PanelHost.cpp
        panels/EditHistory.cpp
        panels/PanelBackground.cpp
        panels/KeyboardChoiceDialog.cpp
        panels/DevicePanel.cpp
        panels/AssignmentsPanel.cpp
        panels/AssignmentsControls.cpp
        panels/AssignmentsSelection.cpp
        panels/AssignmentsKeyboardView.cpp
        panels/SensitivityPanel.cpp
        panels/SensitivityKeyboardView.cpp
        panels/VelocityCurvesPanel.cpp
        panels/CurveDrawComponent.cpp
        panels/OnOffCurveDragComponent.cpp
        panels/WebPagePanel.cpp
        panels/BluetoothPanel.cpp
        panels/TimingsPanel.cpp
        panels/MiscPanel.cpp
)

dorva_layer(app
    SEES platform model link presets update resources panels
    LINKS dorva_panels
    SOURCES
        app/DorvaStudioApplication.cpp
        app/DiagnosticReport.cpp
        app/Diagnostics.cpp
        app/MainContent.cpp
        app/MainContentEvents.cpp
        app/MainContentKeys.cpp
        app/Studio.cpp
        app/UpdateViews.cpp
        app/SettingsFile.cpp
        app/StatusLine.cpp
        app/DorvaLookAndFeel.cpp
        app/CommandLine.cpp
)

# Preset files and the settings file are parsed with Debian's pugixml (libpugixml-dev): no
# recursion, no entity expansion.
find_package(pugixml CONFIG REQUIRED)
target_link_libraries(dorva_presets PRIVATE pugixml::static)
target_link_libraries(dorva_app PRIVATE pugixml::static)

# Every layer, for the simulator, the programs, the tools and the tests.
add_library(dorva_core INTERFACE)
target_link_libraries(dorva_core INTERFACE dorva_app dorva_juce dorva_defaults)

add_library(dorva_sim STATIC
    sim/VirtualMidiPorts.cpp
    sim/KeyboardSimulator.cpp
    sim/SimulatedRig.cpp
    sim/FirmwareImages.cpp
    sim/BootLoaderSimulator.cpp
    sim/LocalUpdateServer.cpp
    sim/ModuleImages.cpp
    sim/KeyboardPlayer.cpp
)
target_link_libraries(dorva_sim PUBLIC dorva_core)
# The local update server is built on Debian's cpp-httplib (libcpp-httplib-dev).
find_package(PkgConfig REQUIRED)
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(dorva_sim PRIVATE PkgConfig::CPP_HTTPLIB)

add_executable(DorvaStudio app/Main.cpp)
target_link_libraries(DorvaStudio PRIVATE dorva_core)

# Pictures compiled into the program (regenerate them with tools/dorva-artwork).
file(GLOB DORVA_PICTURES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*.png)
set(DORVA_EMBED_DIR ${CMAKE_BINARY_DIR}/embedded)
add_custom_command(
    OUTPUT ${DORVA_EMBED_DIR}/DorvaImages.cpp ${DORVA_EMBED_DIR}/DorvaImages.h
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DORVA_EMBED_DIR}
    COMMAND ${CMAKE_COMMAND} "-DFILES=${DORVA_PICTURES}" -DOUTPUT_DIR=${DORVA_EMBED_DIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFiles.cmake
    DEPENDS ${DORVA_PICTURES} ${PROJECT_SOURCE_DIR}/cmake/EmbedFiles.cmake
    COMMENT "Embedding pictures"
    VERBATIM)
add_library(dorva_resources STATIC ${DORVA_EMBED_DIR}/DorvaImages.cpp)
target_include_directories(dorva_resources PUBLIC ${DORVA_EMBED_DIR})
set_target_properties(dorva_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(dorva_panels PUBLIC dorva_resources)

# The sans-serif face every text is drawn in, built in from the build machine's font files
# (fonts-liberation2), so the look never depends on the fonts a user's machine has.
set(DORVA_FONT_DIR /usr/share/fonts/truetype/liberation2 CACHE PATH "Folder of LiberationSans-*.ttf")
set(DORVA_FONTS)
foreach(style Regular Bold Italic)
    set(font ${DORVA_FONT_DIR}/LiberationSans-${style}.ttf)
    if(NOT EXISTS ${font})
        message(FATAL_ERROR "${font} is missing: install fonts-liberation2 (scripts/setup does)")
    endif()
    list(APPEND DORVA_FONTS ${font})
endforeach()
add_custom_command(
    OUTPUT ${DORVA_EMBED_DIR}/DorvaFonts.cpp ${DORVA_EMBED_DIR}/DorvaFonts.h
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DORVA_EMBED_DIR}
    COMMAND ${CMAKE_COMMAND} "-DFILES=${DORVA_FONTS}" -DNAME=DorvaFonts -DOUTPUT_DIR=${DORVA_EMBED_DIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFiles.cmake
    DEPENDS ${DORVA_FONTS} ${PROJECT_SOURCE_DIR}/cmake/EmbedFiles.cmake
    COMMENT "Embedding fonts"
    VERBATIM)
# It belongs to the platform layer and sees what that layer sees; the artwork generator links it too.
add_library(dorva_fonts STATIC ${DORVA_EMBED_DIR}/DorvaFonts.cpp platform/Typefaces.cpp)
set_source_files_properties(${DORVA_EMBED_DIR}/DorvaFonts.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_include_directories(dorva_fonts PRIVATE ${DORVA_EMBED_DIR} PUBLIC ${DORVA_LAYER_ROOTS}/platform)
target_link_libraries(dorva_fonts PUBLIC dorva_juce dorva_layer_flags)
target_link_libraries(dorva_platform PUBLIC dorva_fonts)

# Draws the pictures above with JUCE's graphics.
add_executable(dorva-artwork
    tools/ArtworkGenerator.cpp
    tools/artwork/CurvesArtwork.cpp
    tools/artwork/AssignmentsArtwork.cpp
    tools/artwork/SensitivityArtwork.cpp
    tools/artwork/TimingsMiscArtwork.cpp
    tools/artwork/BluetoothArtwork.cpp
)
target_link_libraries(dorva-artwork PRIVATE dorva_fonts dorva_juce dorva_defaults)

# The same program with virtual ports and a simulated keyboard.
add_executable(DorvaStudioDemo app/DemoMain.cpp)
set_target_properties(DorvaStudioDemo PROPERTIES OUTPUT_NAME "DorvaStudioDemo")
target_link_libraries(DorvaStudioDemo PRIVATE dorva_sim)
