# Shared helpers for the project's targets.

# quelva_add_test(NAME name SOURCES ... LIBS ... [QT])
# One test program per folder; every test case becomes a CTest test.
function(quelva_add_test)
  cmake_parse_arguments(T "QT" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT QUELVA_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gtest_main ${T_LIBS})
  # Each test runs under "cmake -E env" with its scratch folder (and the offscreen platform for
  # Qt tests): a list given to the discovered tests' ENVIRONMENT property would be split.
  set(env "QUELVA_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp/${T_NAME}")
  if(T_QT)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  if(QUELVA_TSAN)
    list(APPEND env "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan-qt.supp")
  endif()
  if(QUELVA_SANITIZE)
    list(APPEND env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan-fontconfig.supp")
  endif()
  set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${env}")
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${QUELVA_BIN_DIR}
    PROPERTIES TIMEOUT 300)
endfunction()

# quelva_module(target OUTPUT name SUFFIX .qvl): a shared module with a fixed file name.
function(quelva_module target)
  cmake_parse_arguments(M "" "OUTPUT;SUFFIX" "" ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME "${M_OUTPUT}" SUFFIX "${M_SUFFIX}")
endfunction()
