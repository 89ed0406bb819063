# GL test programs, made with morix_test or morix_area_tests and then marked:
#
#   morix_gl_tests(<test target> [LEVELS <level> ...] [LEVEL_FILTER <gtest filter>])
#
# The program links the shared GL fixture (Tools/TestSupport/GL: one context per program on
# Mesa's llvmpipe through SDL's offscreen driver). Its CTest entries carry the label "gl"
# (ctest -L gl) and run with LP_NUM_THREADS rasteriser threads (MORIX_GL_TEST_THREADS), not one
# per processor, so that GL entries running side by side do not oversubscribe the cores: with
# the test's own thread waiting on them, an entry keeps about one processor busy, as any other
# entry does, and takes one CTest slot. The entries of one program hold its resource lock
# "gl:<program>" and run one at a time: its level runs share the program's folder and its tests'
# names (a test of the failure images writes and removes fixed files there); the entries of
# different programs run side by side. The program runs at OpenGL core 4.5 and once more at each of LEVELS
# (core32 ... core45, es20, es30, es31, es32: MORIX_GL_TEST_LEVEL), as the entries "<level>:<entry>".
# LEVEL_FILTER (a --gtest_filter) names the tests those runs repeat, when the program holds
# tests that draw nothing, which would only run again under the same conditions.

set(MORIX_GL_TEST_THREADS 2 CACHE STRING "llvmpipe's rasteriser threads in each GL test program")

function(morix_gl_tests name)
  if(NOT TARGET ${name})
    return()
  endif()
  cmake_parse_arguments(ARG "" "LEVEL_FILTER" "LEVELS" ${ARGN})
  target_link_libraries(${name} PRIVATE morix_gl_test_support)
  # A program's GL entries run one after another, and the rendering tests' chain of level runs
  # is the longest chain of a run: costed above every other entry, a chain's next entry starts
  # as soon as its lock is free, while the other processors take the rest.
  get_target_property(cost ${name} MORIX_TEST_COST)
  math(EXPR cost "${cost} + 100")
  set_target_properties(${name} PROPERTIES MORIX_TEST_PROPERTIES "LABELS;gl;RESOURCE_LOCK;gl:${name};COST;${cost}"
    MORIX_TEST_EXTRA_ENVIRONMENT "LP_NUM_THREADS=${MORIX_GL_TEST_THREADS}")
  get_target_property(environment ${name} MORIX_TEST_ENVIRONMENT)
  set(arguments)
  if(ARG_LEVEL_FILTER)
    set(arguments ARGS --gtest_filter=${ARG_LEVEL_FILTER})
  endif()
  foreach(level ${ARG_LEVELS})
    morix_test_variant(${name} ${level} ${arguments} ENVIRONMENT ${environment} MORIX_GL_TEST_LEVEL=${level})
  endforeach()
endfunction()
