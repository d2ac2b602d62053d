# One ctest test per GoogleTest suite (the cases of one fixture class or one instantiation) instead
# of one per case: a test program starts Qt and its fixtures once per suite, and ctest still runs the
# suites of every program side by side. The cases of a suite run in one process, in order, as they do
# when a developer runs the program directly.
#
# tavelo_add_gtest_suites(<target> <prefix> [TIMEOUT seconds] [LONG suite...]) lists the program's
# suites after each link into a file that ctest reads; the tests are named <prefix>/<suite> (e.g.
# "screens/HomeScreenTest") and run on the offscreen platform. The LONG suites (a name also stands for
# every instantiation of it, "*/Name") start first: a fresh clone has no timings of ctest's own, and a
# long suite that happens to start last is the whole run's tail on two cores. Run as a script
# (cmake -P), this file writes that list.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_policy(VERSION 3.25)
  # -D PROGRAM=... -D OUTPUT=... -D PREFIX=... -D TIMEOUT=... -D LONG=Suite,Suite
  # Listing runs the program's start-up: no display, and no leak report of Qt's lifetime allocations.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            "${PROGRAM}" --gtest_list_tests
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 120)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${errors}")
  endif()
  # Suite lines start in the first column ("Suite." or "Prefix/Suite."); case lines are indented and
  # may carry printed parameters, which are never needed here.
  string(REGEX MATCHALL "(^|\n)[A-Za-z_][A-Za-z0-9_/]*\\." suites "${listing}")
  string(REGEX MATCHALL "\n  [^\n]" cases "${listing}")
  string(REPLACE "," ";" long "${LONG}")
  set(content "# Written by gtest_suites.cmake from ${PROGRAM} --gtest_list_tests\n")
  foreach(line IN LISTS suites)
    string(STRIP "${line}" suite)
    string(REGEX REPLACE "\\.$" "" suite "${suite}")
    string(REGEX REPLACE ".*/" "" bare "${suite}")
    set(cost 0)
    if(suite IN_LIST long OR bare IN_LIST long)
      set(cost 100)
    endif()
    set(name "${PREFIX}/${suite}")
    string(APPEND content
      "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==] --gtest_brief=1)\n"
      "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${TIMEOUT} COST ${cost} LABELS [==[${PREFIX}]==]"
      " ENVIRONMENT QT_QPA_PLATFORM=offscreen)\n")
  endforeach()
  if(NOT suites)
    message(FATAL_ERROR "${PROGRAM} lists no tests")
  endif()
  file(WRITE "${OUTPUT}.new" "${content}")
  file(RENAME "${OUTPUT}.new" "${OUTPUT}")
  return()
endif()

set(TAVELO_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(tavelo_add_gtest_suites target prefix)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LONG" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  string(REPLACE ";" "," long "${ARG_LONG}")
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${target}> -D OUTPUT=${list_file}
            -D PREFIX=${prefix} -D TIMEOUT=${ARG_TIMEOUT} "-DLONG=${long}"
            -P ${TAVELO_GTEST_SUITES_SCRIPT}
    COMMENT "Listing the test suites of ${target}"
    VERBATIM)
  # Before the first build there is no list yet: a test that says so instead of silently none.
  file(WRITE ${include_file}
    "if(EXISTS [==[${list_file}]==])\n"
    "  include([==[${list_file}]==])\n"
    "else()\n"
    "  add_test([==[${prefix}/NOT_BUILT]==] [==[${prefix}/NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
