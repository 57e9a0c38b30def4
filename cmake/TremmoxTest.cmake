# tremmox_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib...)
# Builds one GoogleTest program and registers its cases with CTest.
function(tremmox_add_test)
  if(NOT TREMMOX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tremmox_internal GTest::gtest GTest::gmock
                                          GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "TREMMOX_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()
