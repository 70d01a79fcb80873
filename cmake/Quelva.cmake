# Shared helpers for the project's targets.

# Every test program's main: a scratch folder per test case (QUELVA_TEST_TMP names it while the case
# runs) and the reset of the measuring system's stand-in (cmake/testmain/TestScratch.h).
function(quelva_test_main)
  if(TARGET quelva_test_main)
    return()
  endif()
  add_library(quelva_test_main STATIC ${PROJECT_SOURCE_DIR}/cmake/testmain/TestScratch.cpp)
  target_include_directories(quelva_test_main PUBLIC ${PROJECT_SOURCE_DIR}/cmake/testmain)
  target_link_libraries(quelva_test_main PUBLIC GTest::gtest ${CMAKE_DL_LIBS})
endfunction()

# quelva_add_test(NAME name SOURCES ... LIBS ... [QT] [TIMEOUT seconds])
# One test program per folder; every test case becomes a CTest test. Each program is also listed in
# <build>/test-programs.txt (name, then its environment, tab-separated) for the whole-program run.
function(quelva_add_test)
  cmake_parse_arguments(T "QT" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT QUELVA_TESTS)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  quelva_test_main()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE quelva_test_main ${T_LIBS})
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
  # The whole-program run has folders of its own, so it may run beside the cases.
  list(TRANSFORM env REPLACE "^QUELVA_TEST_TMP=.*" "QUELVA_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp/whole/${T_NAME}")
  list(JOIN env "\t" line)
  set_property(GLOBAL APPEND PROPERTY QUELVA_TEST_PROGRAMS "${T_NAME}\t${line}")
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${QUELVA_BIN_DIR}
    PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()

# quelva_module(target OUTPUT name SUFFIX .qvl): a shared module with a fixed file name.
function(quelva_module target)
  cmake_parse_arguments(M "" "OUTPUT;SUFFIX" "" ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME "${M_OUTPUT}" SUFFIX "${M_SUFFIX}")
endfunction()

# The list of test programs, written once every folder has been read.
function(quelva_write_test_programs)
  get_property(programs GLOBAL PROPERTY QUELVA_TEST_PROGRAMS)
  list(JOIN programs "\n" text)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/test-programs.txt CONTENT "${text}\n" @ONLY)
endfunction()
if(QUELVA_TESTS)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quelva_write_test_programs)
endif()
