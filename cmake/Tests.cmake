# GoogleTest through CTest, the link tool and the benchmarks.
find_package(GTest REQUIRED)
include(GoogleTest)
include(${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake)

add_executable(dorva_tests
    tests/TestMain.cpp
    tests/support/WindowRig.cpp
    tests/SysExTests.cpp
    tests/RegisterMapTests.cpp
    tests/LinkTests.cpp
    tests/RestoreAfterUpdateTests.cpp
    tests/ThreadingTests.cpp
    tests/SimulatorTests.cpp
    tests/AssignmentModelTests.cpp
    tests/CurveTableTests.cpp
    tests/LookAndFeelTests.cpp
    tests/ModelLinkTests.cpp
    tests/MainContentTests.cpp
    tests/WindowLayoutTests.cpp
    tests/LiveLevelTests.cpp
    tests/BootLoaderTests.cpp
    tests/DeviceSelectionTests.cpp
    tests/UpdateTests.cpp
    tests/BluetoothUpdateTests.cpp
    tests/TransferTests.cpp
    tests/LinkPartsTests.cpp
    tests/AssignmentsPanelTests.cpp
    tests/BluetoothWebTests.cpp
    tests/TimingsMiscTests.cpp
    tests/PresetTests.cpp
    tests/PresetSafetyTests.cpp
    tests/SensitivityPanelTests.cpp
    tests/VelocityCurvesPanelTests.cpp
    tests/InputHardeningTests.cpp
    tests/UpdatePathTests.cpp
    tests/UpdateNetworkTests.cpp
    tests/EditHistoryTests.cpp
    tests/DiagnosticsTests.cpp
    tests/DeviceTabTests.cpp
    tests/AlertBoxTests.cpp
    tests/PaintCacheTests.cpp
    tests/SpecialFileTests.cpp
    tests/CommandLineTests.cpp
    tests/SettingsFileTests.cpp
)
target_link_libraries(dorva_tests PRIVATE dorva_sim GTest::gtest GTest::gmock)
# Test files give their fixtures the same names (Window, scratch), so each file's code sits in a
# namespace named after the file (UpdateTests.cpp: UpdateTestsFile); batched, they do not collide.
# main() stays alone: it sets up each test process before anything else runs.
set_source_files_properties(tests/TestMain.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
dorva_add_gtest_suites(dorva_tests TIMEOUT 600)
set_target_properties(dorva_tests PROPERTIES DORVA_TEST_CODE ON)

# Every conversation with the keyboard under every reply fault: its own program, one process per
# conversation (each runs hundreds of cases, so they run side by side and start first).
add_executable(dorva_fault_matrix tests/TestMain.cpp tests/FaultMatrixTests.cpp)
target_link_libraries(dorva_fault_matrix PRIVATE dorva_sim GTest::gtest)
set_target_properties(dorva_fault_matrix PROPERTIES DORVA_TEST_CODE ON)
gtest_discover_tests(dorva_fault_matrix DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 COST 60)

# The soak: many plug, read, edit, fault and unplug cycles in one process (scripts/soak).
add_executable(dorva_soak tests/soak/Soak.cpp)
target_link_libraries(dorva_soak PRIVATE dorva_sim)
set_target_properties(dorva_soak PROPERTIES DORVA_TEST_CODE ON)

add_executable(dorva-link tools/DorvaLink.cpp)
target_link_libraries(dorva-link PRIVATE dorva_sim)

find_package(benchmark QUIET)
if(benchmark_FOUND AND NOT DORVA_SANITIZE)
    add_executable(dorva_bench tests/bench/LinkBench.cpp tests/bench/FirmwareBench.cpp tests/bench/LatencyBench.cpp)
    target_link_libraries(dorva_bench PRIVATE dorva_sim benchmark::benchmark)
    add_executable(dorva_trace_bench tests/bench/TraceBench.cpp)
    target_link_libraries(dorva_trace_bench PRIVATE dorva_core benchmark::benchmark)
    add_executable(dorva_paint_bench tests/bench/PaintBench.cpp)
    target_link_libraries(dorva_paint_bench PRIVATE dorva_sim benchmark::benchmark)
endif()

add_test(NAME dorva_link_smoke COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/link-smoke.sh $<TARGET_FILE:dorva-link>)
# --log and --report of a whole identification and full read (USB and Bluetooth).
add_test(NAME dorva_link_log_report COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/log-report.sh $<TARGET_FILE:dorva-link>
         ${CMAKE_BINARY_DIR}/log-report)

# The three programs' command lines without a display: refusals (exit 2), the missing display
# (exit 1), UTF-8 paths, --help against the manual page.
add_test(NAME command_lines COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/cmdline-test.sh
    $<TARGET_FILE:DorvaStudio> $<TARGET_FILE:DorvaStudioDemo> $<TARGET_FILE:dorva-link> ${CMAKE_BINARY_DIR}/command-lines)

# The update path from the outside: redirects, boot loaders, backups of runs side by side.
add_executable(dorva-test-server tests/tools/TestUpdateServer.cpp)
target_link_libraries(dorva-test-server PRIVATE dorva_sim)
set_target_properties(dorva-test-server PROPERTIES DORVA_TEST_CODE ON)
add_test(NAME dorva_link_update_path COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/update-path.sh
    $<TARGET_FILE:dorva-link> $<TARGET_FILE:dorva-test-server>)
set_tests_properties(dorva_link_update_path PROPERTIES TIMEOUT 300 COST 150)
if(DORVA_SANITIZE)
    # Each boot loader with each port once, the models in turn, instead of every combination: a run
    # costs five times the CPU here, and the release build runs all 110.
    set_property(TEST dorva_link_update_path APPEND PROPERTY ENVIRONMENT BOOT_LOADER_CASES=spread)
endif()

# The demo in a real window under Xvfb.
find_package(X11 REQUIRED)
add_executable(send-close tests/tools/SendClose.cpp)
target_link_libraries(send-close PRIVATE X11::X11)
# The idle-cost floor for tools/measure-idle.sh (which measures the release build): an empty window
# from the same JUCE library.
if(NOT DORVA_SANITIZE)
    add_executable(empty-window tests/tools/EmptyWindow.cpp)
    target_link_libraries(empty-window PRIVATE dorva_juce)
endif()
add_test(NAME demo_window COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/window-test.sh
    $<TARGET_FILE:DorvaStudioDemo> $<TARGET_FILE:send-close> ${CMAKE_BINARY_DIR}/screenshots)
# The demo holds JUCE's machine-wide single-instance lock: the two real-window tests never overlap
# each other, but other tests run beside them. Long tests carry a cost so a run starts them first.
set_tests_properties(demo_window PROPERTIES TIMEOUT 120 RESOURCE_LOCK dorva_demo_instance COST 100)

# The help tab's embedded web view in a real window: the help page is asked for once, with its query.
add_test(NAME help_page_window COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/help-page-test.sh
    $<TARGET_FILE:DorvaStudioDemo> $<TARGET_FILE:send-close>)
set_tests_properties(help_page_window PROPERTIES TIMEOUT 300 RESOURCE_LOCK dorva_demo_instance COST 100)

# Closing the window never hangs: during a help page load (ten times), a firmware download, a
# firmware programming run and a Bluetooth module update the program is gone within 2 s of the
# close request, with nothing it started left behind.
# Under the sanitizers each moment of the Help page's load is tried once (four closes), not ten times
# in turn: a demo's start costs three times the CPU there.
if(DORVA_SANITIZE)
    set(help_tries 4)
else()
    set(help_tries 10)
endif()
add_test(NAME quit_window COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/quit-test.sh
    $<TARGET_FILE:DorvaStudioDemo> $<TARGET_FILE:send-close> $<TARGET_FILE:dorva-test-server> ${help_tries})
set_tests_properties(quit_window PROPERTIES TIMEOUT 600 RESOURCE_LOCK dorva_demo_instance COST 300)
# The program quits within 2 s of a close on an idle machine (longest seen: 541 ms). The test runs
# beside a build or other tests on two cores (scripts/test), where a starved quit once took 2.07 s,
# so it holds the program to 3 s; under the sanitizers every step runs two to three times slower
# (one close took 2.6 s at load 8), so that build gets 6 s. Both still catch a wait that never ends.
if(DORVA_SANITIZE)
    set_property(TEST quit_window APPEND PROPERTY ENVIRONMENT QUIT_BOUND_MS=6000)
else()
    set_property(TEST quit_window APPEND PROPERTY ENVIRONMENT QUIT_BOUND_MS=3000)
endif()

add_executable(dorva-snapshots
    tools/Snapshots.cpp
    tools/snapshots/CurvesStates.cpp
    tools/snapshots/AssignmentsStates.cpp
    tools/snapshots/SensitivityStates.cpp
    tools/snapshots/TimingsMiscStates.cpp
    tools/snapshots/BluetoothStates.cpp
    tools/snapshots/FirmwareStates.cpp
    tools/snapshots/EditStates.cpp
    tools/snapshots/AlertStates.cpp
    tools/snapshots/FastPng.cpp
)
target_link_libraries(dorva-snapshots PRIVATE dorva_sim)
add_test(NAME snapshots_render COMMAND dorva-snapshots ${CMAKE_BINARY_DIR}/snapshots)
# A home of its own: the window's settings file must not be shared with tests running beside it.
set_tests_properties(snapshots_render PROPERTIES ENVIRONMENT "HOME=${CMAKE_BINARY_DIR}/snapshots-home" COST 200)

# The pictures in resources/ are the artwork generator's current output, byte for byte.
add_test(NAME artwork_is_current
    COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/artwork-check.sh $<TARGET_FILE:dorva-artwork>
            ${PROJECT_SOURCE_DIR}/resources ${CMAKE_BINARY_DIR}/artwork-check)
