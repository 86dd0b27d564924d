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

# A test program <name> built from its test file and the sources of the code under test,
# all compiled with the given sanitizers (for example address,undefined), so that the
# code itself is instrumented; LIBS are linked as they are. One ctest entry that halts
# at the first report.
function(ls_add_sanitized_test name)
  cmake_parse_arguments(T "" "SANITIZE" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    LS_TESTDATA_DIR="${LS_TESTDATA_DIR}"
    LS_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    LS_BIN_DIR="${LS_BIN_DIR}")
  target_compile_options(${name} PRIVATE -fsanitize=${T_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer -O1)
  target_link_options(${name} PRIVATE -fsanitize=${T_SANITIZE})
  target_link_libraries(${name} PRIVATE ${T_LIBS} lstestkit GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LS_TEST_BIN_DIR})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:halt_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;TSAN_OPTIONS=halt_on_error=1;QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
    TIMEOUT 120)
endfunction()
