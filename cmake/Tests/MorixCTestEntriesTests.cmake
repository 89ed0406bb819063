# Runs in CMake's script mode (cmake -P, from the test folder) over MorixCTestEntries.cmake, with
# add_test and set_tests_properties recording what they are given. In the one-entry-per-test
# mode the built program lists its tests with the entries' environment, as the entries run,
# and the settings of the process are put back afterwards; a listing that fails still leaves
# its placeholder entry. Every entry takes a processor of scripts/test's resource file
# (TestResources.json) unless its properties ask for another resource.
cmake_minimum_required(VERSION 3.25)

set_property(GLOBAL PROPERTY recorded_tests "")
function(add_test name)
  set_property(GLOBAL APPEND PROPERTY recorded_tests "${name}")
endfunction()
# The resource groups each entry is given, as "<entry>=<groups>" (several lines if given twice).
set_property(GLOBAL PROPERTY recorded_groups "")
function(set_tests_properties)
  set(names "")
  set(in_names TRUE)
  set(take FALSE)
  foreach(argument ${ARGN})
    if(in_names)
      if(argument STREQUAL "PROPERTIES")
        set(in_names FALSE)
      else()
        list(APPEND names "${argument}")
      endif()
    elseif(take)
      foreach(name ${names})
        set_property(GLOBAL APPEND PROPERTY recorded_groups "${name}=${argument}")
      endforeach()
      set(take FALSE)
    elseif(argument STREQUAL "RESOURCE_GROUPS")
      set(take TRUE)
    endif()
  endforeach()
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

function(groups_of properties result)
  set_property(GLOBAL PROPERTY recorded_groups "")
  morix_ctest_entries("lister" "${folder}/lister" 1 60 "${folder}" "" "" "" "MORIX_LISTING_SETTING=suppressed" "${properties}")
  get_property(recorded GLOBAL PROPERTY recorded_groups)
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
# The resource groups, in both modes: properties as the build writes them (a trailing empty item
# where a program sets none), and a waiting program's own group kept alone.
foreach(mode 0 1)
  set(ENV{MORIX_CTEST_EACH_TEST} ${mode})
  if(mode)
    set(entries "Suite.First;Suite.Second;Other.Third")
  else()
    set(entries "lister/1")
  endif()
  foreach(case "COST;0;|processors:1" "COST;0;LABELS;gl;RESOURCE_LOCK;gl:lister|processors:1"
               "COST;140;;RESOURCE_GROUPS;waits:1|waits:1")
    string(REPLACE "|" ";" case "${case}")
    list(POP_BACK case group)
    set(expected "")
    foreach(entry ${entries})
      list(APPEND expected "${entry}=${group}")
    endforeach()
    groups_of("${case}" groups)
    expect_equal("the resource groups (mode ${mode}, properties ${case})" "${groups}" "${expected}")
  endforeach()
endforeach()
message(STATUS "MorixCTestEntriesTests: passed")
