# tremmox_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib...)
# Builds one GoogleTest program and registers its cases with CTest. The
# programs' shared seat segments go to the build folder, not to /dev/shm:
# every simulated seat of every run has a segment of its own.
set(TREMMOX_TEST_SEATSHARE_DIR "${CMAKE_BINARY_DIR}/test-seatshare")
file(MAKE_DIRECTORY "${TREMMOX_TEST_SEATSHARE_DIR}")

function(tremmox_add_test)
  if(NOT TREMMOX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tremmox_internal GTest::gtest GTest::gmock
                                          GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "TREMMOX_BUILD_DIR=${CMAKE_BINARY_DIR}"
                       ENVIRONMENT_MODIFICATION
                       "TREMMOX_SEATSHARE_DIR=set:${TREMMOX_TEST_SEATSHARE_DIR}")
endfunction()
