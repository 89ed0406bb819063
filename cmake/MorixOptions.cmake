# Build-wide switches: sanitizers, ccache, the linker and the lighter compile of the test
# and fuzz builds.

set(MORIX_SANITIZE "" CACHE STRING "Sanitizers: empty, 'address' (ASan+UBSan) or 'thread' (TSan)")
set_property(CACHE MORIX_SANITIZE PROPERTY STRINGS "" address thread)

# The system's env sets a variable for one command in a few milliseconds less than cmake -E env,
# which counts over every compile and link of a build.
find_program(MORIX_ENV_PROGRAM env)
if(MORIX_ENV_PROGRAM)
  set(morix_env ${MORIX_ENV_PROGRAM})
else()
  set(morix_env ${CMAKE_COMMAND} -E env)
endif()

find_program(MORIX_CCACHE ccache)
if(MORIX_CCACHE)
  # The test programs' precompiled header is only cached when ccache may ignore the
  # macros and time stamps a header could have seen.
  set(launcher ${morix_env} CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${MORIX_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# The longest a test shard (or, with MORIX_CTEST_EACH_TEST, a single test) may run: three times
# as long under ThreadSanitizer, whose runs take about that much longer (the child processes'
# limit of Tools/TestSupport/ChildProgram.h grows with it).
if(MORIX_SANITIZE STREQUAL "thread")
  set(morix_default_shard_timeout 4500)
else()
  set(morix_default_shard_timeout 1500)
endif()
set(MORIX_TEST_SHARD_TIMEOUT ${morix_default_shard_timeout} CACHE STRING "CTest timeout of one test shard, in seconds")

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
  # Two lighter forms of the same instrumentation with clang. Stack-use-after-return detection
  # is off at run time (scripts/test turns it off, since the managed runtime scans thread
  # stacks, which a fake stack would hide; the fuzz runs keep the runtime's default, off), so
  # its code, a fake-stack branch in every function with locals, is left out: a tenth of a test
  # file's compile. And every memory access is checked by a call into the runtime instead of
  # inline shadow-memory code: the same checks and reports, in a seventh less compile time of
  # an engine file, while the tests take no more processor time and the fuzz targets try as
  # many inputs (the smaller code makes up for the calls).
  set(clang_asan_options -fsanitize-address-use-after-return=never "SHELL:-mllvm -asan-instrumentation-with-call-threshold=0")
  add_compile_options("$<$<COMPILE_LANG_AND_ID:CXX,Clang>:${clang_asan_options}>"
                      "$<$<COMPILE_LANG_AND_ID:C,Clang>:${clang_asan_options}>")
  add_link_options(-fsanitize=address,undefined)
elseif(MORIX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT MORIX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "MORIX_SANITIZE must be empty, 'address' or 'thread'")
endif()

# The fuzz targets (MORIX_FUZZ, configured with CC=clang CXX=clang++ and MORIX_SANITIZE=address)
# are built in the AddressSanitizer folder from the same objects as the tests: every source
# carries libFuzzer's coverage hooks but the other programs' own (their calls go to the
# sanitizer runtime's empty defaults when no fuzzer is linked), and only the fuzz targets link
# the fuzzer's main. The fuzz targets and their seed writers are left out of the default build
# target; morix_fuzz builds them.
option(MORIX_FUZZ "Build the libFuzzer targets of the Tests/Fuzz folders (clang, MORIX_SANITIZE=address)" OFF)
set(MORIX_COVERAGE_COMPILE_OPTIONS "")
if(MORIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "MORIX_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  if(NOT MORIX_SANITIZE STREQUAL "address")
    message(FATAL_ERROR "MORIX_FUZZ builds in the AddressSanitizer folder: configure with MORIX_SANITIZE=address")
  endif()
  set(MORIX_COVERAGE_COMPILE_OPTIONS -fsanitize=fuzzer-no-link)
  add_compile_options(${MORIX_COVERAGE_COMPILE_OPTIONS})
endif()

# The linker: lld links the large sanitizer programs two to three times faster than GNU ld.
# Ninja runs the links side by side with each other and with the compiles, so lld's own threads
# shorten no build: they only cost each link a tenth more processor time (spinning and handing
# over work) than one thread does.
find_program(MORIX_LLD ld.lld)
set(MORIX_LINKER_THREADS 1 CACHE STRING "Threads of each lld link (empty: lld's default, one per processor)")
if(MORIX_LLD)
  add_link_options(-fuse-ld=lld)
  if(NOT MORIX_LINKER_THREADS STREQUAL "")
    add_link_options(LINKER:--threads=${MORIX_LINKER_THREADS})
  endif()
endif()
# A link of a large sanitizer program fills a few hundred megabytes of the linker's heap page by
# page: with glibc's malloc asked to put its heap on transparent huge pages (where the kernel
# offers them on request; elsewhere the setting does nothing) it takes a third of the page
# faults and a tenth less processor time.
if(MORIX_ENV_PROGRAM)
  foreach(language C CXX)
    set(CMAKE_${language}_LINKER_LAUNCHER ${MORIX_ENV_PROGRAM} GLIBC_TUNABLES=glibc.malloc.hugetlb=1)
  endforeach()
endif()

# A build for measuring the drawn frame alone: the player's limit of 1000 frames a second for a
# game without a target frame rate is lifted (the frame limiter is still called, with no rate),
# and the drawn-frame benchmarks stop counting a faster raw frame as the cap's. Never for a game.
option(MORIX_MEASURE_WITHOUT_FRAME_CAP "Measurement build: no frame cap where the game sets no target frame rate" OFF)

# Sanitizer and fuzz builds exist to run the tests and the fuzz targets, and most of their
# time is spent compiling test code: they compile the engine at -O1 (fast enough to run the
# suite, and what the sanitizers' makers advise) with line tables only (-g1: reports still name
# file and line; the debugger sees no local variables), and every program's own sources (tests,
# tools, seed writers, fuzz harnesses; see morix_executable) at -O0. The test programs' and
# tools' own code goes without debug information: its line tables cost a seventh of a test
# batch's compile, while a failed check names its file and line itself and a sanitizer's report
# still names their functions (programs export their symbols) and the engine's lines; the fuzz
# targets and their seed writers keep them.
option(MORIX_LIGHT_BUILD "Sanitizer and fuzz builds: engine at -O1 -g1, programs at -O0 (tests without debug information)" ON)
set(MORIX_PROGRAM_COMPILE_OPTIONS "")
set(MORIX_FUZZ_PROGRAM_COMPILE_OPTIONS "")
# MORIX_LIGHT_BUILD_O0_LIBRARIES names engine libraries the light build compiles at -O0 as well:
# they compile in less than half the time, their tests run up to twice as long and the fuzz
# targets over them try about half as many inputs in their time (none by default).
set(MORIX_LIGHT_BUILD_O0_LIBRARIES "" CACHE STRING "Engine libraries the sanitizer and fuzz builds compile at -O0")
set(MORIX_LIGHT_BUILD_ACTIVE OFF)
if(MORIX_LIGHT_BUILD AND (MORIX_FUZZ OR NOT MORIX_SANITIZE STREQUAL ""))
  set(MORIX_LIGHT_BUILD_ACTIVE ON)
  # Later options win over the build type's -O2 -g.
  add_compile_options(-O1 -g1)
  set(MORIX_PROGRAM_COMPILE_OPTIONS -O0 -g0)
  # The fuzz targets and their seed writers keep every check, and their line tables.
  set(MORIX_FUZZ_PROGRAM_COMPILE_OPTIONS -O0)
  # UBSan's null and alignment checks on every member access of the test macros double a test
  # file's compile time. Programs' own code goes without those two (a null access still stops
  # under AddressSanitizer); the engine keeps every check, and programs keep the others.
  if(MORIX_SANITIZE STREQUAL "address")
    list(APPEND MORIX_PROGRAM_COMPILE_OPTIONS -fno-sanitize=null,alignment)
  endif()
endif()
# Clang's UBSan checks the function type of indirect calls, which GCC's does not: the tests
# call the scripting runtime's functions through its table of opaque types, as morix_mono does
# (Runtime/Mono), so programs' own code goes without that check.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND MORIX_SANITIZE STREQUAL "address")
  list(APPEND MORIX_PROGRAM_COMPILE_OPTIONS -fno-sanitize=function)
endif()
# Unity builds: the sanitizer and fuzz builds compile each engine library's sources in batches,
# one translation unit of MORIX_UNITY_BATCH_SIZE files each, so the headers they share are parsed
# and their inline functions compiled and instrumented once a batch instead of once a file (a
# library compiles in a third to a half of the time). File-local names must therefore differ
# between the files of a library. Other builds compile every source alone, which keeps each
# source's includes honest.
if(MORIX_FUZZ OR NOT MORIX_SANITIZE STREQUAL "")
  set(default_unity ON)
else()
  set(default_unity OFF)
endif()
option(MORIX_UNITY_BUILD "Compile the engine libraries' sources in batches" ${default_unity})
# 32 sources a batch: an engine library's batches repeat most of their headers and inline code,
# and 32 a batch compile in a tenth less processor time than batches of 16.
set(MORIX_UNITY_BATCH_SIZE 32 CACHE STRING "Engine sources compiled together in a unity build")
# Test batches are larger: each batch compiles its own copy of every inline function and
# template its sources use (GoogleTest's assertions, the fixtures, the engine's containers), and
# at -O0 that copy is most of a batch's time: each test program compiles as one batch (the
# largest hold 140 sources), in two thirds of the time batches of 32 took.
# A folder kept for editing tests can take 32: a changed test file then rebuilds a fifth of its
# program (the largest batch compiles in about a minute).
set(MORIX_TEST_UNITY_BATCH_SIZE 256 CACHE STRING "Test sources compiled together in a unity build (1: each alone)")

# Programs other than the fuzz targets need no coverage hooks of their own.
set(MORIX_NO_COVERAGE_COMPILE_OPTIONS "")
if(MORIX_FUZZ)
  set(MORIX_NO_COVERAGE_COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)
  list(APPEND MORIX_PROGRAM_COMPILE_OPTIONS ${MORIX_NO_COVERAGE_COMPILE_OPTIONS})
endif()
