# Build-wide switches: sanitizers, ccache, the linker and the lighter compile of the test
# and fuzz builds.

set(MORIX_SANITIZE "" CACHE STRING "Sanitizers: empty, 'address' (ASan+UBSan) or 'thread' (TSan)")
set_property(CACHE MORIX_SANITIZE PROPERTY STRINGS "" address thread)

find_program(MORIX_CCACHE ccache)
if(MORIX_CCACHE)
  # The test programs' precompiled header is only cached when ccache may ignore the
  # macros and time stamps a header could have seen.
  set(launcher ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${MORIX_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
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

# The linker: lld links the large sanitizer programs two to three times faster than GNU ld.
find_program(MORIX_LLD ld.lld)
if(MORIX_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Sanitizer and fuzz builds exist to run the tests and the fuzz targets, and most of their
# time is spent compiling test code: they compile the engine at -O1 (fast enough to run the
# suite, and what the sanitizers' makers advise) and every program's own sources (tests,
# tools, seed writers, fuzz harnesses; see morix_executable) at -O0, all with line tables
# only (-g1: reports still name file and line; the debugger sees no local variables).
option(MORIX_LIGHT_BUILD "Sanitizer and fuzz builds: engine at -O1, programs at -O0, -g1" ON)
set(MORIX_PROGRAM_COMPILE_OPTIONS "")
if(MORIX_LIGHT_BUILD AND (MORIX_FUZZ OR NOT MORIX_SANITIZE STREQUAL ""))
  # Later options win over the build type's -O2 -g.
  add_compile_options(-O1 -g1)
  set(MORIX_PROGRAM_COMPILE_OPTIONS -O0)
  # UBSan's null and alignment checks on every member access of the test macros double a test
  # file's compile time. Programs' own code goes without those two (a null access still stops
  # under AddressSanitizer); the engine keeps every check, and programs keep the others.
  if(MORIX_SANITIZE STREQUAL "address")
    list(APPEND MORIX_PROGRAM_COMPILE_OPTIONS -fno-sanitize=null,alignment)
  endif()
endif()
