# GoogleTest through CTest, the link tool and the benchmarks.
find_package(GTest REQUIRED)
include(GoogleTest)

add_executable(dorva_tests
    tests/TestMain.cpp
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
    tests/LiveLevelTests.cpp
    tests/BootLoaderTests.cpp
    tests/DeviceSelectionTests.cpp
    tests/UpdateTests.cpp
    tests/BluetoothUpdateTests.cpp
    tests/TransferTests.cpp
    tests/AssignmentsPanelTests.cpp
    tests/BluetoothWebTests.cpp
    tests/TimingsMiscTests.cpp
    tests/PresetTests.cpp
    tests/SensitivityPanelTests.cpp
    tests/VelocityCurvesPanelTests.cpp
    tests/UpdatePathTests.cpp
)
target_link_libraries(dorva_tests PRIVATE dorva_sim GTest::gtest GTest::gmock)
gtest_discover_tests(dorva_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)

add_executable(dorva-link tools/DorvaLink.cpp)
target_link_libraries(dorva-link PRIVATE dorva_sim)

find_package(benchmark QUIET)
if(benchmark_FOUND AND NOT DORVA_SANITIZE)
    add_executable(dorva_bench tests/bench/LinkBench.cpp tests/bench/FirmwareBench.cpp)
    target_link_libraries(dorva_bench PRIVATE dorva_sim benchmark::benchmark)
    add_executable(dorva_paint_bench tests/bench/PaintBench.cpp)
    target_link_libraries(dorva_paint_bench PRIVATE dorva_sim benchmark::benchmark)
endif()

add_test(NAME dorva_link_smoke COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/link-smoke.sh $<TARGET_FILE:dorva-link>)

# The update path from the outside: redirects, boot loaders, backups of runs side by side.
add_executable(dorva-test-server tests/tools/TestUpdateServer.cpp)
target_link_libraries(dorva-test-server PRIVATE dorva_sim)
add_test(NAME dorva_link_update_path COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/update-path.sh
    $<TARGET_FILE:dorva-link> $<TARGET_FILE:dorva-test-server>)
set_tests_properties(dorva_link_update_path PROPERTIES TIMEOUT 300)

# The demo in a real window under Xvfb.
find_package(X11 REQUIRED)
add_executable(send-close tests/tools/SendClose.cpp)
target_link_libraries(send-close PRIVATE X11::X11)
add_test(NAME demo_window COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/window-test.sh
    $<TARGET_FILE:DorvaStudioDemo> $<TARGET_FILE:send-close> ${CMAKE_BINARY_DIR}/screenshots)
set_tests_properties(demo_window PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)

# The help tab's embedded web view in a real window: the help page is asked for once, with its query.
add_test(NAME help_page_window COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/help-page-test.sh
    $<TARGET_FILE:DorvaStudioDemo> $<TARGET_FILE:send-close>)
set_tests_properties(help_page_window PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)

add_executable(dorva-snapshots
    tools/Snapshots.cpp
    tools/snapshots/CurvesStates.cpp
    tools/snapshots/AssignmentsStates.cpp
    tools/snapshots/SensitivityStates.cpp
    tools/snapshots/TimingsMiscStates.cpp
    tools/snapshots/BluetoothStates.cpp
    tools/snapshots/FirmwareStates.cpp
)
target_link_libraries(dorva-snapshots PRIVATE dorva_sim)
add_test(NAME snapshots_render COMMAND dorva-snapshots ${CMAKE_BINARY_DIR}/snapshots)
# A home of its own: the window's settings file must not be shared with tests running beside it.
set_tests_properties(snapshots_render PROPERTIES ENVIRONMENT "HOME=${CMAKE_BINARY_DIR}/snapshots-home")

# The pictures in resources/ are the artwork generator's current output, byte for byte.
add_test(NAME artwork_is_current
    COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/artwork-check.sh $<TARGET_FILE:dorva-artwork>
            ${PROJECT_SOURCE_DIR}/resources ${CMAKE_BINARY_DIR}/artwork-check)
