# The project's own code: one library for the program logic and one for the keyboard simulator.

add_library(dorva_core STATIC
    link/MidiPorts.cpp
    link/SysEx.cpp
    link/MidiController.cpp
    link/Notifier.cpp
    model/RegisterMap.cpp
    model/AssignmentModel.cpp
    model/CurveTable.cpp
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
