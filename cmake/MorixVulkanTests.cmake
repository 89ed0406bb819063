# Vulkan test programs, made with morix_test or morix_area_tests and then marked:
#
#   morix_vulkan_tests(<test target> [X11])
#
# The program links the Vulkan fixture (Tools/TestSupport/Vulkan): before main it points the
# loader at Mesa's lavapipe and turns the Khronos validation layer on (with synchronisation
# validation), writing its errors to a log of the program's own, and fails the running test
# when that log gains a "Validation Error" or "SYNC-HAZARD" line. Its CTest entries carry the
# label "vulkan" (ctest -L vulkan) and hold the resource lock "vulkan", with LP_NUM_THREADS=2
# rasteriser threads. With X11 the tests that name X11 run again on an X server of their own
# (Xvfb) with SDL's X11 driver, as the window layer's do (D-Bus, which SDL's video part opens,
# keeps a block to the end of the process: the window layer's suppressions name it).

function(morix_vulkan_tests name)
  if(NOT TARGET ${name})
    return()
  endif()
  cmake_parse_arguments(ARG "X11" "" "" ${ARGN})
  target_link_libraries(${name} PRIVATE morix_vulkan_test_support)
  set_target_properties(${name} PROPERTIES MORIX_TEST_PROPERTIES "LABELS;vulkan;RESOURCE_LOCK;vulkan"
    MORIX_TEST_EXTRA_ENVIRONMENT "LP_NUM_THREADS=2")
  if(ARG_X11)
    get_target_property(environment ${name} MORIX_TEST_ENVIRONMENT)
    morix_test_variant(${name} xvfb
      LAUNCHER xvfb-run -a -s "-screen 0 1920x1080x24"
      ARGS --gtest_filter=*X11*
      ENVIRONMENT ${environment} SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
        LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/Runtime/Platform/Linux/Tests/LeakSuppressions.txt)
  endif()
endfunction()
