# Every file tests/<Name>Test.cpp of a component becomes its own test program
# <component>_<Name>Test, linked with the given libraries and gtest_main, and one ctest entry.
# DIR names the test folder when it is not ./tests.
# Tests run from their own scratch folder, with Qt offscreen and the outside data reachable.
set(LS_TESTDATA_DIR ${CMAKE_SOURCE_DIR}/../shared/testdata CACHE PATH "Outside test data")

function(ls_add_tests component)
  cmake_parse_arguments(T "" "DIR" "LIBS;EXCLUDE" ${ARGN})
  if(T_DIR)
    set(test_dir ${T_DIR})
  elseif(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    set(test_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  else()
    set(test_dir ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${test_dir}/*Test.cpp)
  foreach(src IN LISTS test_sources)
    get_filename_component(name ${src} NAME_WE)
    if(name IN_LIST T_EXCLUDE)
      continue()
    endif()
    set(target ${component}_${name})
    add_executable(${target} ${src})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LS_TEST_BIN_DIR})
    target_link_libraries(${target} PRIVATE ${T_LIBS} lstestkit GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
      LS_TESTDATA_DIR="${LS_TESTDATA_DIR}"
      LS_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      LS_BIN_DIR="${LS_BIN_DIR}")
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
      TIMEOUT 120)
  endforeach()
endfunction()
