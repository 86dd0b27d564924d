# Run as a ctest entry (cmake -P) for a test program that holds the files of a
# folder: every test of the program belongs to exactly one of its entries'
# filters (FILTERS, one a line), so that a test made other than by a TEST line
# of its file, which no entry would run, fails here instead of going unrun.
#   cmake -DPROGRAM=<program> -DFILTERS=<file> -P LsTestFilters.cmake

cmake_minimum_required(VERSION 3.25)

# The tests a run of the program with the given arguments lists, as Suite.Name.
function(ls_listed_tests out)
  execute_process(COMMAND ${PROGRAM} --gtest_list_tests ${ARGN}
    OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${ARGN} --gtest_list_tests failed (${rc})")
  endif()
  # Parameters are shown after a '#' and may hold any character: drop them first.
  string(REGEX REPLACE "[ \t]*#[^\n]*" "" listing "${listing}")
  string(REPLACE ";" "," listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(tests "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^  +([^ ]+)")
      list(APPEND tests "${suite}${CMAKE_MATCH_1}")
    elseif(line MATCHES "^([^ ]+)")
      set(suite ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out} "${tests}" PARENT_SCOPE)
endfunction()

ls_listed_tests(all)
file(STRINGS ${FILTERS} filters)
set(seen "")
foreach(filter IN LISTS filters)
  ls_listed_tests(tests --gtest_filter=${filter})
  foreach(test IN LISTS tests)
    if(test IN_LIST seen)
      message(SEND_ERROR "${test} runs in two entries of ${PROGRAM}")
    endif()
  endforeach()
  list(APPEND seen ${tests})
endforeach()
foreach(test IN LISTS all)
  if(NOT test IN_LIST seen)
    message(SEND_ERROR "${test} of ${PROGRAM} runs in no entry: its suite is not read off a TEST line of its file")
  endif()
endforeach()
list(LENGTH all count)
message(STATUS "${count} tests of ${PROGRAM}, each in one entry")
