# The fuzz targets and their support, shared by the libFuzzer programs (CMakeLists.txt) and the
# replay test of the ordinary build (replay.cmake).
file(GLOB fuzz_target_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/targets/*.cpp)
file(GLOB fuzz_support_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/support/*.cpp)
