# GoogleTest through CTest, the link tool and the benchmarks.
find_package(GTest REQUIRED)
include(GoogleTest)

add_executable(dorva_tests
    tests/TestMain.cpp
    tests/SysExTests.cpp
    tests/RegisterMapTests.cpp
    tests/LinkTests.cpp
    tests/ThreadingTests.cpp
    tests/SimulatorTests.cpp
    tests/AssignmentModelTests.cpp
    tests/CurveTableTests.cpp
    tests/ModelLinkTests.cpp
)
target_link_libraries(dorva_tests PRIVATE dorva_sim GTest::gtest GTest::gmock)
gtest_discover_tests(dorva_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)

add_executable(dorva-link tools/DorvaLink.cpp)
target_link_libraries(dorva-link PRIVATE dorva_sim)

find_package(benchmark QUIET)
if(benchmark_FOUND)
    add_executable(dorva_bench tests/bench/LinkBench.cpp)
    target_link_libraries(dorva_bench PRIVATE dorva_sim benchmark::benchmark)
endif()

add_test(NAME dorva_link_smoke COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/link-smoke.sh $<TARGET_FILE:dorva-link>)
