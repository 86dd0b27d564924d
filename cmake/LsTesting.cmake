# Every file tests/<Name>Test.cpp of a component becomes its own test program
# <component>_<Name>Test, linked with the given libraries and gtest_main, and one ctest entry.
# DIR names the test folder when it is not ./tests.
# Tests run from their own scratch folder, with Qt offscreen and the outside data reachable.
set(LS_TESTDATA_DIR ${CMAKE_SOURCE_DIR}/../shared/testdata CACHE PATH "Outside test data")

# Time limits of the ctest entries: at least five times what an entry takes on a
# quiet machine, so that a loaded machine (a parallel build beside the tests)
# never fails a run that has no fault. LS_TEST_TIMEOUT_LONG is for the few
# entries that run more than a minute on a quiet machine.
set(LS_TEST_TIMEOUT 300)
set(LS_TEST_TIMEOUT_LONG 600)

# The folders the tests find things in. They are absolute paths of this checkout,
# so an object compiled with them is this checkout's own and no other clone can
# take it from the cache: only the test files that name one of them (themselves
# or in a project header they include) get them; the other test programs get a
# stand-in that is the same everywhere, so that a file that newly names one fails
# to compile with a clear word until it is configured again.
set(LS_PATH_MACROS LS_TESTDATA_DIR LS_SOURCE_DIR LS_BIN_DIR)

# Whether a file, or a header it includes from its own folder or the source tree,
# names one of the path macros (three includes deep; answers are kept).
function(ls_file_names_paths file depth out)
  get_property(known GLOBAL PROPERTY LS_PATHS_SCAN_${file} SET)
  if(known)
    get_property(hit GLOBAL PROPERTY LS_PATHS_SCAN_${file})
    set(${out} ${hit} PARENT_SCOPE)
    return()
  endif()
  set(hit FALSE)
  if(EXISTS ${file} AND NOT IS_DIRECTORY ${file})
    list(JOIN LS_PATH_MACROS "|" names)
    file(STRINGS ${file} lines REGEX "(${names})|^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        if(depth LESS 3)
          set(name ${CMAKE_MATCH_1})
          get_filename_component(here ${file} DIRECTORY)
          foreach(base IN ITEMS ${here} ${CMAKE_SOURCE_DIR})
            if(EXISTS ${base}/${name})
              get_filename_component(header ${base}/${name} ABSOLUTE)
              math(EXPR next "${depth} + 1")
              ls_file_names_paths(${header} ${next} sub)
              if(sub)
                set(hit TRUE)
              endif()
              break()
            endif()
          endforeach()
        endif()
      elseif(line MATCHES "(${names})")
        set(hit TRUE)
      endif()
      if(hit)
        break()
      endif()
    endforeach()
  endif()
  set_property(GLOBAL PROPERTY LS_PATHS_SCAN_${file} ${hit})
  set(${out} ${hit} PARENT_SCOPE)
endfunction()

# Gives a one-file test program the path macros or their stand-ins (see above).
function(ls_target_path_definitions target src)
  get_filename_component(path ${src} ABSOLUTE)
  ls_file_names_paths(${path} 0 names)
  if(names)
    target_compile_definitions(${target} PRIVATE
      LS_TESTDATA_DIR="${LS_TESTDATA_DIR}"
      LS_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      LS_BIN_DIR="${LS_BIN_DIR}")
  else()
    foreach(macro IN LISTS LS_PATH_MACROS)
      target_compile_definitions(${target} PRIVATE ${macro}=${macro}_is_set_at_configure_time)
    endforeach()
  endif()
endfunction()

# Gives the path macros to those of the sources that name them, and to no other
# file of the program (a program built from a library's sources as well).
function(ls_source_path_definitions)
  foreach(src IN LISTS ARGN)
    get_filename_component(path ${src} ABSOLUTE)
    ls_file_names_paths(${path} 0 names)
    get_property(defs SOURCE ${src} PROPERTY COMPILE_DEFINITIONS)
    if(names AND NOT defs MATCHES "LS_SOURCE_DIR=")
      set_property(SOURCE ${src} APPEND PROPERTY COMPILE_DEFINITIONS
        LS_TESTDATA_DIR="${LS_TESTDATA_DIR}"
        LS_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        LS_BIN_DIR="${LS_BIN_DIR}")
    endif()
  endforeach()
endfunction()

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
    ls_target_path_definitions(${target} ${src})
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
      TIMEOUT ${LS_TEST_TIMEOUT})
  endforeach()
endfunction()

# The sources of a library compiled once with the given sanitizers, for every
# sanitized test program of the library to link (OBJECTS of ls_add_sanitized_test):
# the objects go into each program as its own, standing in for the plain library.
# LIBS give the sources their include folders and the programs their link.
function(ls_add_sanitized_objects name)
  cmake_parse_arguments(T "" "SANITIZE" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${T_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=${T_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer -O1)
  target_link_options(${name} INTERFACE -fsanitize=${T_SANITIZE})
  target_link_libraries(${name} PUBLIC ${T_LIBS})
endfunction()

# A test program <name> built from its test file and the sources of the code under test,
# all compiled with the given sanitizers (for example address,undefined), so that the
# code itself is instrumented; LIBS are linked as they are, OBJECTS are libraries of
# ls_add_sanitized_objects. One ctest entry that halts at the first report.
function(ls_add_sanitized_test name)
  cmake_parse_arguments(T "" "SANITIZE" "SOURCES;LIBS;OBJECTS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  ls_source_path_definitions(${T_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=${T_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer -O1)
  target_link_options(${name} PRIVATE -fsanitize=${T_SANITIZE})
  target_link_libraries(${name} PRIVATE ${T_OBJECTS} ${T_LIBS} lstestkit GTest::gtest GTest::gtest_main)
  # The library sources it compiles itself go in batches (cmake/LsUnity.cmake).
  set_target_properties(${name} PROPERTIES LS_UNITY ON)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LS_TEST_BIN_DIR})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:halt_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;TSAN_OPTIONS=halt_on_error=1;QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
    TIMEOUT ${LS_TEST_TIMEOUT})
endfunction()
