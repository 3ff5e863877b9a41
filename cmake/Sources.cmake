# The project's own code: one library for the program logic and one for the keyboard simulator.

add_library(dorva_core STATIC
    platform/RegularFile.cpp
    platform/Environment.cpp
    link/MidiPorts.cpp
    link/SysEx.cpp
    link/MidiController.cpp
    link/MidiControllerReplies.cpp
    link/KeyboardSearch.cpp
    link/RequestBuilder.cpp
    link/TransferEngine.cpp
    link/ProgrammingRouter.cpp
    link/BluetoothReplies.cpp
    link/DeviceSelection.cpp
    update/BootLoaderProgrammer.cpp
    update/BluetoothProgrammer.cpp
    update/ProgrammingRuns.cpp
    update/BluetoothUpdateWorkflow.cpp
    link/Notifier.cpp
    link/MessageTrace.cpp
    link/MessageTraceLog.cpp
    link/TracingMidiPorts.cpp
    link/TracingNotifier.cpp
    model/InputText.cpp
    model/RegisterMap.cpp
    model/RegisterMigration.cpp
    model/AssignmentModel.cpp
    model/CurveTable.cpp
    model/ModelOwners.cpp
    model/LiveLevel.cpp
    model/SensitivityModel.cpp
    model/RegisterDescription.cpp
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
    app/LookAndFeelCustom.cpp
    panels/ConfigPanel.cpp
    panels/PanelHost.cpp
    panels/EditHistory.cpp
    panels/PanelBackground.cpp
    panels/DorvaClass.cpp
    panels/AssignmentsClass.cpp
    panels/AssignmentsControls.cpp
    panels/AssignmentsSelection.cpp
    panels/AssignGraphics.cpp
    panels/SensitivityClass.cpp
    panels/SensitivityGraphics.cpp
    panels/VelocityCurvesClass.cpp
    panels/CurveDrawComponent.cpp
    panels/OnOffCurveDragComponent.cpp
    panels/WebBrowserClass.cpp
    update/UpdateRequests.cpp
    update/FirmwareImageCheck.cpp
    update/FileDownloadThread.cpp
    update/UpdateWorkflow.cpp
    update/OutsideLink.cpp
    panels/BluetoothClass.cpp
    panels/TimingClass.cpp
    panels/MiscClass.cpp
    presets/PresetFile.cpp
    presets/PresetIo.cpp
    presets/BackupStore.cpp
    presets/PresetActions.cpp
    presets/PresetBatch.cpp
    presets/RestoreAfterUpdate.cpp
    platform/Display.cpp
    app/CommandLine.cpp
)
target_link_libraries(dorva_core PUBLIC dorva_juce dorva_defaults)
# Preset files are parsed with Debian's pugixml (libpugixml-dev): no recursion, no entity expansion.
find_package(pugixml CONFIG REQUIRED)
target_link_libraries(dorva_core PRIVATE pugixml::static)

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
target_link_libraries(dorva_core PUBLIC dorva_resources)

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
add_library(dorva_fonts STATIC ${DORVA_EMBED_DIR}/DorvaFonts.cpp platform/Typefaces.cpp)
set_source_files_properties(${DORVA_EMBED_DIR}/DorvaFonts.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_include_directories(dorva_fonts PRIVATE ${DORVA_EMBED_DIR})
target_link_libraries(dorva_fonts PUBLIC dorva_juce dorva_defaults)
target_link_libraries(dorva_core PUBLIC dorva_fonts)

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
