# Read by CTest (not by the configure step) for every GoogleTest program: registers the
# program's shards, or with MORIX_CTEST_EACH_TEST set (not 0) one entry per test, listed from
# the built program. A variant's entries are named "<variant>:<entry>", started through its
# launcher (a program and its arguments, which then start the test program) with its program
# arguments, and given its environment settings besides the shard's. Properties (CTest test
# properties as name-value pairs: labels, resource locks) apply to every entry.
function(morix_ctest_entries name program shards timeout directory variant launcher arguments environment properties)
  set(prefix "")
  if(NOT variant STREQUAL "")
    set(prefix "${variant}:")
  endif()
  set(measure "$ENV{MORIX_CTEST_MEASURE}")
  # An entry takes a processor from scripts/test's resource file (TestResources.json), unless
  # it asks for another resource (an entry that mostly waits takes a waiting slot;
  # morix_test_waits).
  # (String forms: CTest reads this file without the project's list policies.)
  if(NOT ";${properties};" MATCHES ";RESOURCE_GROUPS;")
    set(properties "${properties};RESOURCE_GROUPS;processors:1")
  endif()
  if("$ENV{MORIX_CTEST_EACH_TEST}" STREQUAL "" OR "$ENV{MORIX_CTEST_EACH_TEST}" STREQUAL "0")
    foreach(shard RANGE 1 ${shards})
      math(EXPR index "${shard} - 1")
      set(timer "")
      if(NOT measure STREQUAL "")
        string(REGEX REPLACE "[/:]" "_" file "${prefix}${name}/${shard}")
        set(timer /usr/bin/time -o "${measure}/${file}.time" -f "%e %U %S")
      endif()
      add_test("${prefix}${name}/${shard}" ${timer} ${launcher} "${program}" ${arguments})
      set_tests_properties("${prefix}${name}/${shard}" PROPERTIES
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index};${environment}"
        TIMEOUT ${timeout} WORKING_DIRECTORY "${directory}" ${properties})
    endforeach()
    return()
  endif()

  if(NOT EXISTS "${program}")
    add_test("${prefix}${name}_NOT_BUILT" "${name}_NOT_BUILT")
    return()
  endif()
  # The listing runs with the entries' environment: a program whose leak check needs its
  # suppressions, for one, fails to end without them. The settings are put back afterwards.
  set(changed "")
  foreach(setting ${environment})
    if(setting MATCHES "^([^=]+)=(.*)$")
      set(variable "${CMAKE_MATCH_1}")
      # CTest reads this file without the project's policies: no IN_LIST.
      list(FIND changed "${variable}" index)
      if(index EQUAL -1)
        list(APPEND changed "${variable}")
        set(had_${variable} FALSE)
        if(DEFINED ENV{${variable}})
          set(had_${variable} TRUE)
          set(old_${variable} "$ENV{${variable}}")
        endif()
      endif()
      set(ENV{${variable}} "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  execute_process(COMMAND "${program}" ${arguments} --gtest_list_tests
    OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 120)
  foreach(variable ${changed})
    if(had_${variable})
      set(ENV{${variable}} "${old_${variable}}")
    else()
      unset(ENV{${variable}})
    endif()
  endforeach()
  if(NOT result EQUAL 0)
    message(WARNING "${program} --gtest_list_tests failed (${result})")
    add_test("${prefix}${name}_LIST_FAILED" "${program}" ${arguments} --gtest_list_tests)
    set_tests_properties("${prefix}${name}_LIST_FAILED" PROPERTIES ENVIRONMENT "${environment}")
    return()
  endif()
  # "Suite.\n  Test\n  Test  # GetParam() = ...\n": a suite line, then its tests indented.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suite "")
  foreach(line ${lines})
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(line MATCHES "^  +([^ ]+)$")
      set(test "${suite}${CMAKE_MATCH_1}")
      add_test("${prefix}${test}" ${launcher} "${program}" ${arguments} "--gtest_filter=${test}")
      set_tests_properties("${prefix}${test}" PROPERTIES TIMEOUT ${timeout} WORKING_DIRECTORY "${directory}"
        ENVIRONMENT "${environment}" ${properties})
    elseif(line MATCHES "^([^ ]+\\.)$")
      set(suite "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endfunction()
