# cmake -DPROGRAM=<test program> -DSUITES=<a|b|...> -P checksuites.cmake
# Fails when the program holds a test suite that none of its ctest tests runs.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" SUITES "${SUITES}")
execute_process(COMMAND ${PROGRAM} --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed: ${status}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(missing "")
foreach(line IN LISTS lines)
  # Suite lines stand at the start of the line and end with "."; a parameterised suite
  # reads <instance>/<suite>. and a typed one <suite>/<n>.
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.")
    set(suite ${CMAKE_MATCH_1})
    string(REGEX REPLACE "^[A-Za-z0-9_]+/" "" suite "${suite}")
    string(REGEX REPLACE "/[0-9]+$" "" suite "${suite}")
    if(NOT suite IN_LIST SUITES)
      list(APPEND missing ${CMAKE_MATCH_1})
    endif()
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "test suites no ctest test runs (start their TEST lines at the line start): ${missing}")
endif()
