# Test programs and their ctest entries.
#
# The test files of a folder, tests/*Test.cpp, form one test program
# <component>_tests (ls_add_tests below): linking hundreds of small programs was
# most of a cold build. Each file keeps its own ctest entry <component>_<Name>Test,
# which runs the tests of that file only, each file in a process of its own as
# if it were a program of its own: the programs' main (testkit/TestMain.cpp)
# takes --ls_file=<Name>Test.cpp and picks the tests gtest says that file holds.
#
# Tests run with Qt offscreen; they find the checkout and the outside data at run
# time (testkit::SourceDir, testkit::TestDataDir), so that no test object names a
# folder of this checkout and the compiler cache serves every clone alike.
# A linked worktree (git worktree add) may stand elsewhere than the checkout it
# belongs to: the outside data is then found beside that checkout.
set(ls_testdata ${CMAKE_SOURCE_DIR}/../shared/testdata)
if(NOT EXISTS ${ls_testdata})
  execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} rev-parse --path-format=absolute --git-common-dir
                  OUTPUT_VARIABLE ls_git_common OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(ls_git_common AND EXISTS ${ls_git_common}/../../shared/testdata)
    get_filename_component(ls_testdata ${ls_git_common}/../../shared/testdata ABSOLUTE)
  endif()
endif()
set(LS_TESTDATA_DIR ${ls_testdata} CACHE PATH "Outside test data")

# Time limits of the ctest entries: about five times what an entry takes on a
# loaded machine, so that a run that has no fault never fails on one. There
# (scripts/test.sh beside other builds and tests, load 40 to 60 on 8 cores) an
# entry gets a fifth of a core or less: ten seconds of processor time take a
# minute or two. An entry of more takes LS_TEST_TIMEOUT_LONG (ls_heavy_entry),
# or is split (ls_split_entry, ls_shard_entry below).
set(LS_TEST_TIMEOUT 600)
set(LS_TEST_TIMEOUT_LONG 1200)
set(LS_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")

# ls_heavy_entry(<entry>...): entries of the long limit. Each also takes two of
# ctest's job slots (PROCESSORS): a sanitized run that reads damaged cards or
# checks threads asks for several times the memory and processor time of a
# plain one, and ctest otherwise starts all of them at once where they stand
# side by side in the list; then, on a loaded machine, each waits on the others
# until it runs past its limit. At most half as many of them as jobs run
# together, the rest of the jobs going to lighter entries. Their parts
# (ls_split_entry, ls_shard_entry) are heavy entries too.
function(ls_heavy_entry)
  set_tests_properties(${ARGN} PROPERTIES TIMEOUT ${LS_TEST_TIMEOUT_LONG} PROCESSORS 2)
endfunction()

# The program that holds the tests of the file tests/<Name>Test.cpp of a component
# (its ctest entry's name, <component>_<Name>Test).
function(ls_test_program entry out)
  get_property(program GLOBAL PROPERTY LS_TEST_PROGRAM_${entry})
  if(NOT program)
    set(program ${entry}-NOTFOUND)
  endif()
  set(${out} ${program} PARENT_SCOPE)
endfunction()

# ls_add_tests(<component> [DIR <folder>] LIBS <library>... [ALONE <Name>Test...] [EXCLUDE <Name>Test...])
# Every <folder>/*Test.cpp (./tests by default) joins the program <component>_tests,
# linked with LIBS, lstestkit and gtest. A file named in ALONE gets a program of its
# own, <component>_<Name>Test, for definitions or libraries of its own; a file named
# in EXCLUDE is left to the folder's CMakeLists.txt.
function(ls_add_tests component)
  cmake_parse_arguments(T "" "DIR" "LIBS;EXCLUDE;ALONE" ${ARGN})
  if(T_DIR)
    set(test_dir ${T_DIR})
  else()
    set(test_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${test_dir}/*Test.cpp)
  list(SORT test_sources)
  set(shared "")
  foreach(src IN LISTS test_sources)
    get_filename_component(name ${src} NAME_WE)
    if(name IN_LIST T_EXCLUDE)
      continue()
    endif()
    if(name IN_LIST T_ALONE)
      ls_test_executable(${component}_${name} ${src} LIBS ${T_LIBS})
      ls_test_entry(${component}_${name} ${component}_${name})
    else()
      list(APPEND shared ${src})
    endif()
  endforeach()
  if(shared)
    ls_test_executable(${component}_tests ${shared} LIBS ${T_LIBS})
    foreach(src IN LISTS shared)
      get_filename_component(name ${src} NAME_WE)
      get_filename_component(file ${src} NAME)
      ls_test_entry(${component}_${name} ${component}_tests --ls_file=${file})
    endforeach()
  endif()
endfunction()

# A test program of the given sources, in the tests' folder, with the tests' main.
function(ls_test_executable target)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${target} ${T_UNPARSED_ARGUMENTS})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LS_TEST_BIN_DIR})
  target_link_libraries(${target} PRIVATE ${T_LIBS} lstestkit lstestkit_main GTest::gtest GTest::gmock)
endfunction()

# The ctest entry <entry>: the program with the given arguments.
function(ls_test_entry entry program)
  add_test(NAME ${entry} COMMAND ${program} ${ARGN})
  set_tests_properties(${entry} PROPERTIES ENVIRONMENT "${LS_TEST_ENVIRONMENT}" TIMEOUT ${LS_TEST_TIMEOUT})
  set_property(GLOBAL PROPERTY LS_TEST_PROGRAM_${entry} ${program})
  set_property(GLOBAL PROPERTY LS_TEST_COMMAND_${entry} ${program} ${ARGN})
endfunction()

# ls_split_entry(<entry> PART <name> <filter> [<VAR>=<value>...] [PART ...]...)
# An entry too long for its limit (or for a minute of processor time) runs as
# several: each part is an entry <name> that runs the tests its gtest filter
# names (patterns, then optionally - and those left out), and <entry> keeps
# every other test of its program, so that no test goes without an entry.
# The parts run as the entry does: the same program, environment and limit,
# with the settings that follow a part's filter added to its environment (a
# part of a search's seeds). The entry of one file's tests of a folder's program
# splits the same way: the filter narrows the file's tests down (testkit/TestMain.cpp).
function(ls_split_entry entry)
  get_property(command GLOBAL PROPERTY LS_TEST_COMMAND_${entry})
  if(NOT command)
    message(FATAL_ERROR "ls_split_entry: ${entry} is no entry of ls_add_tests or ls_add_sanitized_test")
  endif()
  list(GET command 0 program)
  get_test_property(${entry} ENVIRONMENT environment)
  get_test_property(${entry} TIMEOUT timeout)
  get_test_property(${entry} PROCESSORS processors)
  if(NOT processors)
    set(processors 1)
  endif()
  set(parts ${ARGN})
  set(taken "")
  while(parts)
    list(POP_FRONT parts keyword name filter)
    if(NOT keyword STREQUAL "PART" OR NOT filter)
      message(FATAL_ERROR "ls_split_entry(${entry} PART <name> <filter> ...)")
    endif()
    set(settings "")
    while(parts)
      list(GET parts 0 next)
      if(next STREQUAL "PART")
        break()
      endif()
      list(POP_FRONT parts setting)
      list(APPEND settings ${setting})
    endwhile()
    add_test(NAME ${name} COMMAND ${command} --gtest_filter=${filter})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment};${settings}" TIMEOUT ${timeout}
      PROCESSORS ${processors})
    set_property(GLOBAL PROPERTY LS_TEST_PROGRAM_${name} ${program})
    # A part may be dealt further (ls_deal_entry), its filter kept.
    set_property(GLOBAL PROPERTY LS_TEST_COMMAND_${name} ${command} --gtest_filter=${filter})
    string(REGEX REPLACE "-.*" "" named "${filter}")
    string(APPEND taken ":${named}")
  endwhile()
  string(SUBSTRING "${taken}" 1 -1 taken)
  set_property(TEST ${entry} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${taken}")
endfunction()

# ls_deal_entry(<entry> <count> <PARTS_VAR> <PART_VAR>): one long test that
# deals its cases by the index it gives them (testkit::InEnvPart) runs as
# <count> entries, <entry> and <entry>_2 .. <entry>_<count>, each with the
# entry's program, environment, limit and job slots, and its part named in
# the two variables.
function(ls_deal_entry entry count parts_var part_var)
  get_property(command GLOBAL PROPERTY LS_TEST_COMMAND_${entry})
  if(NOT command)
    message(FATAL_ERROR "ls_deal_entry: ${entry} is no entry of ls_test_entry, ls_add_sanitized_test or ls_split_entry")
  endif()
  get_test_property(${entry} ENVIRONMENT environment)
  get_test_property(${entry} TIMEOUT timeout)
  get_test_property(${entry} PROCESSORS processors)
  if(NOT processors)
    set(processors 1)
  endif()
  list(GET command 0 program)
  math(EXPR last "${count} - 1")
  foreach(index RANGE 1 ${last})
    math(EXPR number "${index} + 1")
    add_test(NAME ${entry}_${number} COMMAND ${command})
    set_tests_properties(${entry}_${number} PROPERTIES
      ENVIRONMENT "${environment};${parts_var}=${count};${part_var}=${index}" TIMEOUT ${timeout}
      PROCESSORS ${processors})
    set_property(GLOBAL PROPERTY LS_TEST_PROGRAM_${entry}_${number} ${program})
  endforeach()
  set_property(TEST ${entry} APPEND PROPERTY ENVIRONMENT "${parts_var}=${count};${part_var}=0")
endfunction()

# ls_shard_entry(<entry> <count>): an entry of many like tests (the cases of a
# parameterised test) too long for its limit runs as <count> entries: <entry>
# and <entry>_2 .. <entry>_<count>, each one gtest shard of its tests
# (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX), so that every test runs in exactly
# one of them; each with the entry's program, environment, limit and job slots.
function(ls_shard_entry entry count)
  # gtest reads its shard from two variables, as a dealt test reads its part.
  ls_deal_entry(${entry} ${count} GTEST_TOTAL_SHARDS GTEST_SHARD_INDEX)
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
  ls_sanitizer_options(${T_SANITIZE} options)
  target_compile_options(${name} PRIVATE ${options})
  target_link_options(${name} PRIVATE -fsanitize=${T_SANITIZE})
  target_link_libraries(${name} PRIVATE ${T_OBJECTS} ${T_LIBS} lstestkit GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LS_TEST_BIN_DIR})
  add_test(NAME ${name} COMMAND ${name})
  set_property(GLOBAL PROPERTY LS_TEST_PROGRAM_${name} ${name})
  set_property(GLOBAL PROPERTY LS_TEST_COMMAND_${name} ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:halt_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;TSAN_OPTIONS=halt_on_error=1;${LS_TEST_ENVIRONMENT}"
    TIMEOUT ${LS_TEST_TIMEOUT})
endfunction()
