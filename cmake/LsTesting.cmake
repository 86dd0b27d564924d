# Every file tests/<Name>Test.cpp of a component becomes one ctest entry
# <component>_<Name>Test; the files of a folder share test programs (ls_add_tests
# below), linked with the given libraries and gtest_main.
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
# to compile with a clear word until it is configured again. The build's program
# folder is none of them: the tests find it from their own (testkit::BinDir), so
# that a build folder of another name takes the same objects from the cache.
set(LS_PATH_MACROS LS_TESTDATA_DIR LS_SOURCE_DIR)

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
      LS_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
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
        LS_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    endif()
  endforeach()
endfunction()

# The test suites a test file defines (the first argument of its TEST macros),
# as gtest filter patterns that also reach their parameterized and typed forms.
function(ls_test_file_suites path out)
  file(STRINGS ${path} lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t]*\\(")
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*[A-Z_]+[ \t]*\\([ \t]*([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND suites ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  set(${out} "${suites}" PARENT_SCOPE)
endfunction()

# The program that holds the tests of the file tests/<Name>Test.cpp of a component
# (name <component>_<Name>Test, as its ctest entry is called).
function(ls_test_program name out)
  get_property(program GLOBAL PROPERTY LS_TEST_PROGRAM_${name})
  if(NOT program)
    set(program ${name}-NOTFOUND)
  endif()
  set(${out} ${program} PARENT_SCOPE)
endfunction()

# The test files of a component share a few test programs instead of one each:
# linking and compiling hundreds of small programs was most of a cold build. Each
# file keeps its own ctest entry <component>_<Name>Test, which runs the file's
# suites only (--gtest_filter), so that an entry's process runs the same tests
# as before and a failure still names its file. Two files that define the same
# file-level name or test suite go into different programs, as one program would
# hold both definitions; the files of a program compile in batches
# (cmake/LsUnity.cmake). ALONE names the files that keep a program of their own
# (their own definitions or libraries). ls_test_program() finds a file's program.
function(ls_add_tests component)
  cmake_parse_arguments(T "" "DIR" "LIBS;EXCLUDE;ALONE" ${ARGN})
  if(T_DIR)
    set(test_dir ${T_DIR})
  elseif(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    set(test_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  else()
    set(test_dir ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${test_dir}/*Test.cpp)
  list(SORT test_sources)
  # First fit, as the batches of a unity build: a file joins the first program
  # that defines none of its names.
  set(count 0)
  set(alone "")
  foreach(src IN LISTS test_sources)
    get_filename_component(name ${src} NAME_WE)
    if(name IN_LIST T_EXCLUDE)
      continue()
    endif()
    if(name IN_LIST T_ALONE)
      list(APPEND alone ${src})
      continue()
    endif()
    ls_test_file_suites(${src} suites)
    # A file whose suites cannot be read off its TEST lines runs whole, alone.
    if(NOT suites)
      list(APPEND alone ${src})
      continue()
    endif()
    ls_unity_file_names(${src} names)
    set(SUITES_${name} ${suites})
    list(APPEND names ${suites})
    set(p 0)
    set(placed FALSE)
    while(p LESS count AND NOT placed)
      ls_names_clash("${names}" "${program_${p}_names}" clash)
      if(clash)
        math(EXPR p "${p} + 1")
      else()
        set(placed TRUE)
      endif()
    endwhile()
    if(NOT placed)
      set(p ${count})
      set(program_${p}_files "")
      set(program_${p}_names "")
      math(EXPR count "${count} + 1")
    endif()
    list(APPEND program_${p}_files ${src})
    list(APPEND program_${p}_names ${names})
  endforeach()
  # A file on its own keeps its program's name and runs whole.
  foreach(src IN LISTS alone)
    set(program_${count}_files ${src})
    math(EXPR count "${count} + 1")
  endforeach()
  set(p 0)
  while(p LESS count)
    set(files ${program_${p}_files})
    list(LENGTH files size)
    if(size EQUAL 1)
      get_filename_component(name ${files} NAME_WE)
      set(target ${component}_${name})
    elseif(p EQUAL 0)
      set(target ${component}_tests)
    else()
      set(target ${component}_tests${p})
    endif()
    add_executable(${target} ${files})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LS_TEST_BIN_DIR})
    target_link_libraries(${target} PRIVATE ${T_LIBS} lstestkit GTest::gtest GTest::gmock GTest::gtest_main)
    if(size EQUAL 1)
      ls_target_path_definitions(${target} ${files})
    else()
      # The files that name the path macros get them on their own and compile
      # outside the batches; the others stay the same in every checkout.
      ls_source_path_definitions(${files})
      set_target_properties(${target} PROPERTIES LS_UNITY ON)
    endif()
    set(filters "")
    foreach(src IN LISTS files)
      get_filename_component(name ${src} NAME_WE)
      set_property(GLOBAL PROPERTY LS_TEST_PROGRAM_${component}_${name} ${target})
      if(size EQUAL 1)
        add_test(NAME ${component}_${name} COMMAND ${target})
      else()
        set(filter "")
        foreach(suite IN LISTS SUITES_${name})
          string(APPEND filter "${suite}.*:${suite}/*:*/${suite}.*:*/${suite}/*:")
        endforeach()
        add_test(NAME ${component}_${name} COMMAND ${target} --gtest_filter=${filter})
        string(APPEND filters "${filter}\n")
      endif()
      set_tests_properties(${component}_${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
        TIMEOUT ${LS_TEST_TIMEOUT})
    endforeach()
    if(NOT size EQUAL 1)
      file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}.filters CONTENT "${filters}" @ONLY)
      add_test(NAME ${target}_filters COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}>
               -DFILTERS=${CMAKE_CURRENT_BINARY_DIR}/${target}.filters -P ${CMAKE_SOURCE_DIR}/cmake/LsTestFilters.cmake)
      set_tests_properties(${target}_filters PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8" TIMEOUT ${LS_TEST_TIMEOUT})
    endif()
    math(EXPR p "${p} + 1")
  endwhile()
endfunction()

# The compile options of code under the given sanitizers. It keeps its line tables
# for the reports, also where the rest of the build has none. Code under
# AddressSanitizer and UBSan stays unoptimised like the rest of the test build:
# optimising the instrumented library copies cost more build time than their runs
# take. Code under ThreadSanitizer runs too slowly without it.
function(ls_sanitizer_options sanitize out)
  set(options -fsanitize=${sanitize} -fno-sanitize-recover=all -fno-omit-frame-pointer -g1)
  if(sanitize MATCHES "thread")
    list(APPEND options -O1)
  endif()
  set(${out} ${options} PARENT_SCOPE)
endfunction()

# The sources of a library compiled once with the given sanitizers, for every
# sanitized test program of the library to link (OBJECTS of ls_add_sanitized_test):
# the objects go into each program as its own, standing in for the plain library.
# LIBS give the sources their include folders and the programs their link.
function(ls_add_sanitized_objects name)
  cmake_parse_arguments(T "" "SANITIZE" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${T_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  ls_sanitizer_options(${T_SANITIZE} options)
  target_compile_options(${name} PRIVATE ${options})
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
  ls_sanitizer_options(${T_SANITIZE} options)
  target_compile_options(${name} PRIVATE ${options})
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
