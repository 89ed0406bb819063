# Runs in CMake's script mode (cmake -P, from the test folder) over MorixCTestEntries.cmake, with
# add_test and set_tests_properties recording what they are given. In the one-entry-per-test
# mode the built program lists its tests with the entries' environment, as the entries run,
# and the settings of the process are put back afterwards; a listing that fails still leaves
# its placeholder entry.
cmake_minimum_required(VERSION 3.25)

set_property(GLOBAL PROPERTY recorded_tests "")
function(add_test name)
  set_property(GLOBAL APPEND PROPERTY recorded_tests "${name}")
endfunction()
function(set_tests_properties)
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/../MorixCTestEntries.cmake)

# A test program that lists its tests only when its environment has the setting (as a program
# whose leak check needs its suppressions ends well only with them).
set(folder "${CMAKE_CURRENT_BINARY_DIR}/MorixCTestEntriesTests")
file(MAKE_DIRECTORY "${folder}")
file(WRITE "${folder}/lister" [=[#!/bin/sh
[ "$MORIX_LISTING_SETTING" = suppressed ] || exit 23
[ "$1" = --gtest_list_tests ] || exit 24
printf 'Suite.\n  First\n  Second  # GetParam() = 1\nOther.\n  Third\n'
]=])
file(CHMOD "${folder}/lister" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

function(entries_of environment result)
  set_property(GLOBAL PROPERTY recorded_tests "")
  morix_ctest_entries("lister" "${folder}/lister" 1 60 "${folder}" "" "" "" "${environment}" "")
  get_property(recorded GLOBAL PROPERTY recorded_tests)
  set(${result} "${recorded}" PARENT_SCOPE)
endfunction()

function(expect_equal what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    message(FATAL_ERROR "${what}: got \"${actual}\", expected \"${expected}\"")
  endif()
endfunction()

set(ENV{MORIX_CTEST_EACH_TEST} 1)
unset(ENV{MORIX_LISTING_SETTING})
set(ENV{MORIX_OTHER_SETTING} before)

# The entries' environment as the build writes it: a trailing empty item from an empty extra list.
entries_of("MORIX_LISTING_SETTING=suppressed;MORIX_OTHER_SETTING=during;" listed)
expect_equal("the tests listed with the entries' environment" "${listed}" "Suite.First;Suite.Second;Other.Third")
if(DEFINED ENV{MORIX_LISTING_SETTING})
  message(FATAL_ERROR "the listing's setting stays in the environment: $ENV{MORIX_LISTING_SETTING}")
endif()
expect_equal("a setting the process had before" "$ENV{MORIX_OTHER_SETTING}" "before")

entries_of("MORIX_OTHER_SETTING=during" listed)
expect_equal("a listing that fails" "${listed}" "lister_LIST_FAILED")

# Without the mode: the shards, whatever the program lists.
set(ENV{MORIX_CTEST_EACH_TEST} 0)
entries_of("" listed)
expect_equal("the shard entries" "${listed}" "lister/1")
message(STATUS "MorixCTestEntriesTests: passed")
