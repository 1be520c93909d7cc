# The replay test: every seed of fuzz/corpus and every reproducer of fuzz/regressions through
# its target, in the ordinary build and its sanitizer build. Included from tests/CMakeLists.txt.
include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)
add_executable(brdshufl_fuzz_replay_tests ${CMAKE_CURRENT_LIST_DIR}/replay_test.cpp
  ${fuzz_target_sources} ${fuzz_support_sources})
target_include_directories(brdshufl_fuzz_replay_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(brdshufl_fuzz_replay_tests PRIVATE brdshufl_core brdshufl_sample
  brdshufl_warnings GTest::gtest_main)
target_compile_definitions(brdshufl_fuzz_replay_tests PRIVATE
  BRDSHUFL_FUZZ_DIR="${CMAKE_CURRENT_LIST_DIR}")
gtest_discover_tests(brdshufl_fuzz_replay_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
