# Build-wide switches: sanitizers, warnings, ccache.

set(MORIX_SANITIZE "" CACHE STRING "Sanitizers: empty, 'address' (ASan+UBSan) or 'thread' (TSan)")
set_property(CACHE MORIX_SANITIZE PROPERTY STRINGS "" address thread)

find_program(MORIX_CCACHE ccache)
if(MORIX_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${MORIX_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${MORIX_CCACHE})
endif()

# The longest a test shard (or, with MORIX_CTEST_EACH_TEST, a single test) may run.
set(MORIX_TEST_SHARD_TIMEOUT 1500 CACHE STRING "CTest timeout of one test shard, in seconds")

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()

# The 128-bit compare-and-swap of the lock-free containers needs cmpxchg16b.
add_compile_options(-mcx16)
# Floating-point results must not depend on the compiler's choice to fuse a multiply and an
# add, so that math gives the same bits on every machine (and no fast-math anywhere).
add_compile_options(-ffp-contract=off)
# The global operator new never throws: new-expressions must test for null.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fcheck-new>)

if(MORIX_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(MORIX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT MORIX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "MORIX_SANITIZE must be empty, 'address' or 'thread'")
endif()

# A fuzzing folder (configured with CC=clang CXX=clang++): every library carries libFuzzer's
# coverage hooks under ASan and UBSan, only the fuzz targets link the fuzzer's main, and the
# tests and benchmarks are left out of the folder.
option(MORIX_FUZZ "Build the libFuzzer targets of the Tests/Fuzz folders (clang only)" OFF)
if(MORIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "MORIX_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  if(NOT MORIX_SANITIZE STREQUAL "")
    message(FATAL_ERROR "MORIX_FUZZ brings its own sanitizers: leave MORIX_SANITIZE empty")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  set(MORIX_BUILD_TESTS OFF)
  set(MORIX_BUILD_BENCHMARKS OFF)
endif()
