# The project's own code: one library for the program logic and one for the keyboard simulator.

add_library(dorva_core STATIC
    link/MidiPorts.cpp
    link/SysEx.cpp
    link/MidiController.cpp
    link/Notifier.cpp
    model/RegisterMap.cpp
    model/AssignmentModel.cpp
    model/CurveTable.cpp
    model/ModelOwners.cpp
    app/DorvaStudioApplication.cpp
    app/MainContent.cpp
)
target_link_libraries(dorva_core PUBLIC dorva_juce dorva_defaults)

add_library(dorva_sim STATIC
    sim/VirtualMidiPorts.cpp
    sim/KeyboardSimulator.cpp
    sim/SimulatedRig.cpp
)
target_link_libraries(dorva_sim PUBLIC dorva_core)

add_executable(DorvaStudio app/Main.cpp)
target_link_libraries(DorvaStudio PRIVATE dorva_core)

# Pictures compiled into the program (regenerate them with tools/dorva-artwork).
file(GLOB DORVA_PICTURES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*.png)
if(DORVA_PICTURES)
    juce_add_binary_data(dorva_resources NAMESPACE DorvaImages HEADER_NAME DorvaImages.h SOURCES ${DORVA_PICTURES})
    set_target_properties(dorva_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(dorva_core PUBLIC dorva_resources)
endif()

# Draws the pictures above with JUCE's graphics.
add_executable(dorva-artwork tools/ArtworkGenerator.cpp)
target_link_libraries(dorva-artwork PRIVATE dorva_juce dorva_defaults)
