include(${CMAKE_CURRENT_LIST_DIR}/MorixPeerLinks.cmake)

# Helpers that give every engine target the same flags and the same way of linking.
#
#   morix_library(<target> SOURCES ... [DEPENDS <engine libraries>] [SYSTEM_LIBS ...] [TOOL])
#   morix_executable(<target> SOURCES ... [DEPENDS <engine libraries>] [LIBS ...] [PLAYER_LIBRARIES])
#   morix_test(<target> SOURCES ... [DEPENDS ...] [LIBS ...] [PLAYER_LIBRARIES] [SHARDS <n>]
#              [TIMEOUT <seconds>] [COST <seconds>] [ENVIRONMENT <name=value> ...])
#   morix_test_variant(<target> <variant> [LAUNCHER <program> <arguments> ...] [ARGS <program arguments> ...]
#                      [ENVIRONMENT ...])
#   morix_test_objects(<target> SOURCES ... [LIBS ...])
#   morix_benchmark(<target> SOURCES ... DEPENDS ... [LIBS ...])
#   morix_fuzz_target(<target> SOURCES ... DEPENDS ... [LIBS ...] [SEEDS <seed-writer target>])
#   morix_fuzz_seed_writer(<target> SOURCES ... DEPENDS ... [LIBS ...] [INPUTS <files>])
#   morix_area_fuzz_targets(DEPENDS ... [SEEDS <seed-writer target>])
#   morix_fuzz_harness_check(<target> ENVIRONMENT <name=value> ... SEEDS <seed file names>)
#   morix_area_library(<target> [EXCLUDE <regex>] [DEPENDS ...] [SYSTEM_LIBS ...] [TOOL])
#     (a sub-folder with a CMakeLists.txt of its own is another library and is left out)
#   morix_area_tests(<target> [SOURCES <extra>] [DEPENDS ...] [LIBS ...] [SHARDS <n>] [COST <seconds>]
#                    [PLAYER_LIBRARIES] [ENVIRONMENT ...])
#   morix_finish_configure()   (last line of the top-level CMakeLists.txt)
#
# DEPENDS names engine libraries (made by morix_library) and nothing else; LIBS and
# SYSTEM_LIBS name everything else (system and third-party libraries, plain archives).
#
# Engine libraries are linked whole: every object file of each archive goes into the program.
# Their start-up entries and message ids are static objects in object files that nothing else
# may reference, and a normal link of an archive drops such files. Every engine library is
# linked through $<LINK_LIBRARY:WHOLE_ARCHIVE,...>, by the libraries above it as by programs,
# so the feature follows it into every program (an archive must have one feature throughout
# a link), and a program links exactly the libraries it names and those below them, not the
# whole engine. PLAYER_LIBRARIES links every engine library that is not a TOOL library, as
# the player does; the player's registration check (Player/Tests) is linked so.

# Every build of the engine, its tools, tests and benchmarks is warning-free: a new warning
# fails the build (the test command's clang build, the player's GCC build), so it is fixed
# where it appears rather than scrolling past.
option(MORIX_WARNINGS_AS_ERRORS "Fail the build on a compiler warning in our own code" ON)
set(MORIX_WARNINGS -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # In a batched (unity) build every source file is included into the batch's file, and GCC
  # takes a class of a source file that uses a type of that file's unnamed namespace for one
  # of a header, which several files could define differently: that cannot happen to a file
  # compiled once. ThreadSanitizer's note that it does not model atomic_thread_fence is about
  # the sanitizer, not our code (the standard library's headers raise it).
  list(APPEND MORIX_WARNINGS -Wno-subobject-linkage)
  # At -O3 GCC 12 inlines the standard library's string and container code deep enough that
  # its flow-sensitive checks see paths no input takes (a string's copy "exceeding the maximum
  # object size" or overlapping itself, an element read past a small buffer, a function
  # pointer read before it is set): hundreds of reports, all inside the standard headers or
  # a member read from a live reference. In a Release (-O3) build they stay warnings, so a
  # real one is still seen; the other builds keep them errors.
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    list(APPEND MORIX_WARNINGS -Wno-error=stringop-overflow -Wno-error=stringop-overread
         -Wno-error=array-bounds -Wno-error=restrict -Wno-error=maybe-uninitialized
         -Wno-error=free-nonheap-object)
  endif()
  if(MORIX_SANITIZE STREQUAL "thread")
    list(APPEND MORIX_WARNINGS -Wno-tsan)
  endif()
endif()
if(MORIX_WARNINGS_AS_ERRORS)
  list(APPEND MORIX_WARNINGS -Werror)
endif()
# Engine code neither throws nor uses the language's RTTI.
set(MORIX_ENGINE_FLAGS -fno-exceptions -fno-rtti)

# Engine libraries a target links are recorded here and linked by morix_finish_configure,
# once every library exists: each target then links only those of its libraries that no
# other of them depends on (the rest follow from those), so no archive precedes one that
# needs it, and none is listed twice (twice whole is every symbol defined twice).
function(morix_record_engine_libraries target)
  cmake_parse_arguments(ARG "PLAYER_LIBRARIES" "" "DEPENDS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY MORIX_ENGINE_LINKERS ${target})
  set_target_properties(${target} PROPERTIES MORIX_ENGINE_DEPENDS "${ARG_DEPENDS}" MORIX_LINKS_PLAYER_LIBRARIES ${ARG_PLAYER_LIBRARIES})
endfunction()

function(morix_library name)
  cmake_parse_arguments(ARG "TOOL" "" "SOURCES;DEPENDS;SYSTEM_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES MORIX_ENGINE_LIBRARY TRUE)
  if(MORIX_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${MORIX_UNITY_BATCH_SIZE})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${MORIX_WARNINGS} ${MORIX_ENGINE_FLAGS})
  if(MORIX_LIGHT_BUILD_ACTIVE AND name IN_LIST MORIX_LIGHT_BUILD_O0_LIBRARIES)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  morix_record_engine_libraries(${name} DEPENDS ${ARG_DEPENDS})
  target_link_libraries(${name} PUBLIC ${ARG_SYSTEM_LIBS})
  if(NOT ARG_TOOL)
    set_property(GLOBAL APPEND PROPERTY MORIX_PLAYER_LIBRARIES ${name})
  endif()
endfunction()

# The one way every program is made. The global operators new and delete are linked into
# every program as an object of its own: from an archive they would lose to the first shared
# library that defines them (the sanitizer runtimes do), and in a library they would be
# copied into every archive above it, which a whole-archive link rejects as duplicates.
# FUZZ (fuzz targets and their seed writers) keeps every sanitizer check and the coverage hooks
# in the program's own sources, and leaves the program out of the default build target.
function(morix_executable name)
  cmake_parse_arguments(ARG "PLAYER_LIBRARIES;FUZZ" "" "SOURCES;DEPENDS;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:morix_new_delete>)
  # Programs export their functions: the symbol lines of native stack traces (the C library's
  # backtrace_symbols) name only exported functions.
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  # Programs see the engine's classes exactly as the engine does: without RTTI.
  if(ARG_FUZZ)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    target_compile_options(${name} PRIVATE ${MORIX_WARNINGS} -fno-rtti ${MORIX_FUZZ_PROGRAM_COMPILE_OPTIONS})
  else()
    target_compile_options(${name} PRIVATE ${MORIX_WARNINGS} -fno-rtti ${MORIX_PROGRAM_COMPILE_OPTIONS})
  endif()
  if(ARG_PLAYER_LIBRARIES)
    morix_record_engine_libraries(${name} DEPENDS ${ARG_DEPENDS} PLAYER_LIBRARIES)
    # The C++ and C libraries head the program's list of needed libraries, in the order the
    # compiler would give them last: the loader binds every symbol of SDL's tree of some forty
    # libraries at start, most of them to the C library, and finds each after walking the list
    # to it. The sanitizer runtimes keep the head of the list.
    if(MORIX_SANITIZE STREQUAL "")
      target_link_options(${name} PRIVATE LINKER:--push-state,--no-as-needed -lstdc++ -l:libm.so.6 -lgcc_s -l:libc.so.6 LINKER:--pop-state)
    endif()
  else()
    morix_record_engine_libraries(${name} DEPENDS ${ARG_DEPENDS})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# A GoogleTest program. CTest runs it as SHARDS processes (GoogleTest's own sharding; each
# shard is one CTest entry, <target>/<shard>), since every process pays the sanitizers'
# start-up; TIMEOUT (seconds) bounds each shard. COST is about the seconds a shard takes in the
# AddressSanitizer build: CTest starts the costliest entries first (it knows no times of its own
# in a fresh folder), so that a long shard started last does not leave the other processors idle
# at the end. With MORIX_CTEST_EACH_TEST=1 in its
# environment, ctest lists the built programs' tests instead and makes one entry per test,
# named <Suite>.<Test>, for ctest -R. ENVIRONMENT adds settings to every entry's environment.
function(morix_test name)
  cmake_parse_arguments(ARG "PLAYER_LIBRARIES" "SHARDS;TIMEOUT;COST" "SOURCES;DEPENDS;LIBS;ENVIRONMENT" ${ARGN})
  set(player)
  if(ARG_PLAYER_LIBRARIES)
    set(player PLAYER_LIBRARIES)
  endif()
  morix_executable(${name} SOURCES ${ARG_SOURCES} DEPENDS ${ARG_DEPENDS} LIBS ${ARG_LIBS} morix_test_support GTest::gtest GTest::gmock ${player})
  # Test files keep their own helpers and tests in namespace MORIX_TEST_LOCAL, a name unique to
  # the file, so that several test files compile as one (a unity build) without their local
  # names meeting, and code outside it can still name it (`using namespace MORIX_TEST_LOCAL;`).
  if(MORIX_UNITY_BUILD AND MORIX_TEST_UNITY_BATCH_SIZE GREATER 1)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${MORIX_TEST_UNITY_BATCH_SIZE}
      UNITY_BUILD_UNIQUE_ID MORIX_TEST_LOCAL)
    # Shared fixtures define what their headers declare, beside helpers of their own: they
    # compile alone, with plain anonymous namespaces.
    foreach(source ${ARG_SOURCES})
      if(source MATCHES "(^|/)Tests/Fixtures/")
        set_property(SOURCE ${source} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  else()
    foreach(source ${ARG_SOURCES})
      get_filename_component(path ${source} ABSOLUTE)
      string(MD5 id ${path})
      string(SUBSTRING ${id} 0 12 id)
      set_property(SOURCE ${source} APPEND PROPERTY COMPILE_DEFINITIONS MORIX_TEST_LOCAL=test_local_${id})
    endforeach()
  endif()
  morix_test_use_precompiled_header(${name})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${MORIX_TEST_SHARD_TIMEOUT})
  endif()

  # MORIX_TEST_PROPERTIES (CTest properties of every entry) and MORIX_TEST_EXTRA_ENVIRONMENT
  # are read when the entries are generated, so a later call may set them (MorixGLTests.cmake).
  if(NOT ARG_COST)
    set(ARG_COST 0)
  endif()
  set_target_properties(${name} PROPERTIES MORIX_TEST_SHARDS ${ARG_SHARDS} MORIX_TEST_TIMEOUT ${ARG_TIMEOUT}
    MORIX_TEST_COST ${ARG_COST} MORIX_TEST_ENVIRONMENT "${ARG_ENVIRONMENT}" MORIX_TEST_PROPERTIES ""
    MORIX_TEST_EXTRA_ENVIRONMENT "")
  morix_write_ctest_entries(${name} "" "" "" "${ARG_ENVIRONMENT}")
endfunction()

# GoogleTest's headers cost more to compile than most test files' own code: they are parsed
# once, into a precompiled header the test sources start from. Clang takes one header for
# every test program and test object library (their own macros only add to its; a different
# value would be refused); GCC makes one per target.
function(morix_test_use_precompiled_header target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    morix_test_precompiled_header()
    target_precompile_headers(${target} REUSE_FROM morix_test_pch)
  else()
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
endfunction()

# An object library whose only work is a precompiled header of the given headers, compiled
# with the given options, for programs to start from (REUSE_FROM); made once.
function(morix_precompiled_header_library target)
  cmake_parse_arguments(ARG "" "" "OPTIONS;HEADERS" ${ARGN})
  if(TARGET ${target})
    return()
  endif()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/${target}.cpp CONTENT "")
  add_library(${target} OBJECT ${PROJECT_BINARY_DIR}/${target}.cpp)
  # ccache reuses a clang precompiled header only when it holds no time stamp.
  target_compile_options(${target} PRIVATE ${MORIX_WARNINGS} -fno-rtti ${ARG_OPTIONS} "SHELL:-Xclang -fno-pch-timestamp")
  target_precompile_headers(${target} PRIVATE ${ARG_HEADERS})
endfunction()

# The precompiled GoogleTest headers the test programs share (clang), compiled with their flags.
function(morix_test_precompiled_header)
  if(TARGET morix_test_pch)
    return()
  endif()
  morix_precompiled_header_library(morix_test_pch OPTIONS ${MORIX_PROGRAM_COMPILE_OPTIONS} HEADERS <gtest/gtest.h> <gmock/gmock.h>)
  target_link_libraries(morix_test_pch PRIVATE GTest::gtest GTest::gmock)
endfunction()

# The fuzz targets' common start (FuzzStartup.h: the engine's strings, arrays, logging and file
# helpers, and the standard headers they bring) is most of a harness's compile, which is
# nearly all parsing: it is parsed once, into a precompiled header every fuzz target starts
# from, compiled with their flags. So are the object model and the transfers that two thirds
# of the harnesses (the readers of stored objects) include. The seed writers, which start from
# FuzzStartup.h too and write those objects, start from the same headers compiled with their
# own flags (no coverage hooks). Clang only; GCC builds no fuzz targets.
set(MORIX_FUZZ_PRECOMPILED_HEADERS <cstddef> <cstdint> <cstdlib> <cstring> <string> <vector>
  [["Runtime/Files/Tests/Fuzz/FuzzStartup.h"]]
  [["Foundation/Memory/MemorySystem.h"]] [["Runtime/Objects/BaseObject/Object.h"]]
  [["Runtime/Serialization/BinaryReadTransfer.h"]] [["Runtime/Serialization/BinaryWriteTransfer.h"]]
  [["Runtime/Serialization/TypeTreeBuildTransfer.h"]] [["Runtime/Serialization/TypeTreeReadTransfer.h"]]
  [["Runtime/Serialization/ObjectReferenceTransfer.h"]] [["Runtime/SceneContent/GameObjects/EditorExtension.h"]]
  [["Runtime/SceneContent/GameObjects/Component.h"]] [["Foundation/Math/Matrix4x4.h"]]
  [["Foundation/Math/Quaternion.h"]] [["Foundation/Math/Color.h"]] [["Tools/TestSupport/TransferRoundTrip.h"]])
function(morix_fuzz_precompiled_header target)
  if(TARGET ${target})
    return()
  endif()
  morix_precompiled_header_library(${target} OPTIONS ${ARGN} HEADERS ${MORIX_FUZZ_PRECOMPILED_HEADERS})
  set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# Marks test entries that mostly wait (on child processes, peers and time-outs) rather than
# compute: a test program's entries (TARGET) or tests added with add_test (TEST). scripts/test
# gives CTest one slot of a "waits" resource beside a "processors" resource of one slot per
# processor, and every other entry takes a processor (MorixCTestEntries.cmake for the programs,
# morix_write_test_resource_groups for the rest), so a waiting entry runs beside the busy ones
# instead of holding a processor it leaves idle.
function(morix_test_waits kind)
  foreach(name ${ARGN})
    if(kind STREQUAL "TARGET")
      set_property(TARGET ${name} APPEND PROPERTY MORIX_TEST_PROPERTIES RESOURCE_GROUPS waits:1)
    elseif(kind STREQUAL "TEST")
      set_property(GLOBAL APPEND PROPERTY MORIX_WAITING_TESTS ${name})
    else()
      message(FATAL_ERROR "morix_test_waits: TARGET or TEST, not ${kind}")
    endif()
  endforeach()
endfunction()

# The resource groups of the tests added with add_test in every folder: written into a CTest
# file of the folder this is called from, which must be configured last so that CTest reads
# it after all the tests it names (set_tests_properties in CTest's files reaches them all).
function(morix_write_test_resource_groups)
  set(folders ${PROJECT_SOURCE_DIR})
  set(busy "")
  set(waiting "")
  get_property(marked GLOBAL PROPERTY MORIX_WAITING_TESTS)
  while(folders)
    list(POP_FRONT folders folder)
    get_property(tests DIRECTORY ${folder} PROPERTY TESTS)
    foreach(test ${tests})
      list(FIND marked ${test} index)
      if(index EQUAL -1)
        list(APPEND busy "[==[${test}]==]")
      else()
        list(APPEND waiting "[==[${test}]==]")
      endif()
    endforeach()
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
  endwhile()
  set(content "")
  if(busy)
    list(JOIN busy " " busy)
    string(APPEND content "set_tests_properties(${busy} PROPERTIES RESOURCE_GROUPS processors:1)\n")
  endif()
  if(waiting)
    list(JOIN waiting " " waiting)
    string(APPEND content "set_tests_properties(${waiting} PROPERTIES RESOURCE_GROUPS waits:1)\n")
  endif()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/TestResourceGroups.cmake)
  file(WRITE ${file} "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# A second run of a test program: under a launcher (a program that starts the test program
# with its arguments, e.g. xvfb-run for an X display) and with environment settings of its
# own; ARGS go to the test program (a --gtest_filter, for example). Its entries are named
# <variant>:<entry>.
function(morix_test_variant name variant)
  cmake_parse_arguments(ARG "" "" "LAUNCHER;ARGS;ENVIRONMENT" ${ARGN})
  morix_write_ctest_entries(${name} "${variant}" "${ARG_LAUNCHER}" "${ARG_ARGS}" "${ARG_ENVIRONMENT}")
endfunction()

# CTest reads these files each run; the entries themselves come from MorixCTestEntries.cmake.
# The lists travel as bracket arguments, which keep their semicolons.
function(morix_write_ctest_entries name variant launcher arguments environment)
  get_target_property(shards ${name} MORIX_TEST_SHARDS)
  get_target_property(timeout ${name} MORIX_TEST_TIMEOUT)
  get_target_property(cost ${name} MORIX_TEST_COST)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}${variant}_ctest.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"include(\"${PROJECT_SOURCE_DIR}/cmake/MorixCTestEntries.cmake\")
morix_ctest_entries(\"${name}\" \"$<TARGET_FILE:${name}>\" ${shards} ${timeout} \"${CMAKE_CURRENT_BINARY_DIR}\"
  \"${variant}\" [==[${launcher}]==] [==[${arguments}]==]
  [==[${environment};$<TARGET_PROPERTY:${name},MORIX_TEST_EXTRA_ENVIRONMENT>]==]
  [==[COST;${cost};$<TARGET_PROPERTY:${name},MORIX_TEST_PROPERTIES>]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Test sources that several test programs share (fixtures), compiled once with the test
# programs' flags and precompiled header, instead of once in each program: a program takes them
# with $<TARGET_OBJECTS:<target>> among its SOURCES. LIBS give the headers and definitions they
# compile against (nothing is linked through them). What differs between the programs (a data
# folder, say) stays in a source each program compiles itself.
function(morix_test_objects name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${MORIX_WARNINGS} -fno-rtti ${MORIX_PROGRAM_COMPILE_OPTIONS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  morix_test_use_precompiled_header(${name})
endfunction()

function(morix_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  morix_executable(${name} SOURCES ${ARG_SOURCES} DEPENDS ${ARG_DEPENDS} LIBS ${ARG_LIBS} benchmark::benchmark)
endfunction()

# A libFuzzer program (MORIX_FUZZ only), placed in <build>/Fuzz/ with its seed
# corpus in <build>/Fuzz/Corpus/<target>/. SEEDS names the area's seed writer, which the
# build runs to fill the corpora before the target is ready; inputs checked in under the
# area's Tests/Fuzz/Corpus/<target>/ (faults found before, kept as regressions) join them; FOLDER
# names that area when it is not the calling folder. morix_fuzz builds every target.
function(morix_fuzz_target name)
  cmake_parse_arguments(ARG "" "SEEDS;FOLDER" "SOURCES;DEPENDS;LIBS" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  morix_executable(${name} FUZZ SOURCES ${ARG_SOURCES} DEPENDS ${ARG_DEPENDS} LIBS ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES MORIX_FUZZ_TARGET TRUE)
  morix_fuzz_precompiled_header(morix_fuzz_pch ${MORIX_FUZZ_PROGRAM_COMPILE_OPTIONS})
  target_precompile_headers(${name} REUSE_FROM morix_fuzz_pch)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/Fuzz)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/Fuzz/Corpus/${name})
  if(ARG_SEEDS)
    add_dependencies(${name} ${ARG_SEEDS}_corpus)
  endif()
  # A dictionary beside the source (Tests/Fuzz/<target>.dict) goes to <build>/Fuzz/Dictionaries/,
  # where scripts/fuzz hands it to the target.
  set(dictionary ${ARG_FOLDER}/Tests/Fuzz/${name}.dict)
  if(EXISTS ${dictionary})
    configure_file(${dictionary} ${PROJECT_BINARY_DIR}/Fuzz/Dictionaries/${name}.dict COPYONLY)
  endif()
  set(checked_in ${ARG_FOLDER}/Tests/Fuzz/Corpus/${name})
  if(EXISTS ${checked_in})
    # Runs on every build, so that an input added later is copied without a relink.
    add_custom_target(${name}_checked_in_corpus
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${checked_in} ${PROJECT_BINARY_DIR}/Fuzz/Corpus/${name})
    add_dependencies(${name} ${name}_checked_in_corpus)
  endif()
  if(NOT TARGET morix_fuzz)
    add_custom_target(morix_fuzz)
  endif()
  add_dependencies(morix_fuzz ${name})
endfunction()

# A check that a fuzz target reaches the end of what it fuzzes: scripts/fuzz runs the target once
# over each of the named seeds (files of its corpus) with the environment settings given, before
# any target is fuzzed, and fails when a run fails. The harness reads the settings and aborts
# when a seed does not get as far as it should.
function(morix_fuzz_harness_check name)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT;SEEDS" ${ARGN})
  string(JOIN " " environment ${ARG_ENVIRONMENT})
  set(lines)
  foreach(seed ${ARG_SEEDS})
    string(APPEND lines "${environment} ${seed}\n")
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/Fuzz/Checks/${name}.check "${lines}")
endfunction()

# A plain program that writes the seed inputs of an area's fuzz targets with the project's
# own writers: run as "<program> <corpus root>", it fills <corpus root>/<target>/. The
# build runs it again whenever it changes, or any of the INPUTS files it reads (files other
# rules make, such as the sample game's stamp).
function(morix_fuzz_seed_writer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LIBS;INPUTS" ${ARGN})
  morix_executable(${name} FUZZ SOURCES ${ARG_SOURCES} DEPENDS ${ARG_DEPENDS} LIBS ${ARG_LIBS})
  # A seed writer is no fuzzer: its own code goes without the coverage hooks (a sixth of its
  # compile), and keeps every sanitizer check.
  target_compile_options(${name} PRIVATE ${MORIX_NO_COVERAGE_COMPILE_OPTIONS})
  morix_fuzz_precompiled_header(morix_fuzz_seed_pch ${MORIX_FUZZ_PROGRAM_COMPILE_OPTIONS} ${MORIX_NO_COVERAGE_COMPILE_OPTIONS})
  target_precompile_headers(${name} REUSE_FROM morix_fuzz_seed_pch)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1 $<TARGET_FILE:${name}> ${PROJECT_BINARY_DIR}/Fuzz/Corpus
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${name} ${ARG_INPUTS}
    COMMENT "Writing the seed corpora of ${name}")
  add_custom_target(${name}_corpus DEPENDS ${stamp})
endfunction()

# Every Tests/Fuzz/*.cpp of the calling area (or of FOLDER, a sub-folder of a library that
# splits its folder) becomes a fuzz target named after its file.
function(morix_area_fuzz_targets)
  cmake_parse_arguments(ARG "" "SEEDS;FOLDER" "DEPENDS;LIBS" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_FOLDER}/Tests/Fuzz/*.cpp)
  foreach(source ${sources})
    get_filename_component(stem ${source} NAME_WE)
    morix_fuzz_target(${stem} SOURCES ${source} DEPENDS ${ARG_DEPENDS} LIBS ${ARG_LIBS} SEEDS ${ARG_SEEDS} FOLDER ${ARG_FOLDER})
  endforeach()
endfunction()

# The library of an area folder: every .cpp below the calling folder but its Tests/ (and what
# EXCLUDE matches), so a new source joins its area's library by being there.
function(morix_area_library name)
  cmake_parse_arguments(ARG "TOOL" "EXCLUDE" "DEPENDS;SYSTEM_LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/Tests/")
  # Sub-folders that are libraries of their own (Runtime/GfxBackends/opengles).
  file(GLOB_RECURSE sublibraries CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(sublibrary ${sublibraries})
    get_filename_component(subfolder ${sublibrary} DIRECTORY)
    set(kept)
    foreach(source ${sources})
      string(FIND "${source}" "${subfolder}/" at)
      if(NOT at EQUAL 0)
        list(APPEND kept ${source})
      endif()
    endforeach()
    set(sources ${kept})
  endforeach()
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  set(tool)
  if(ARG_TOOL)
    set(tool TOOL)
  endif()
  morix_library(${name} SOURCES ${sources} DEPENDS ${ARG_DEPENDS} SYSTEM_LIBS ${ARG_SYSTEM_LIBS} ${tool})
endfunction()

# The test program of an area folder, from the .cpp files of its Tests/ folder and of the
# sub-folders that mirror the area's own (and SOURCES), when tests are built. Tests/Fixtures/,
# Tests/Fuzz/, Tests/Peer/ (a test-only library around an independent peer), Tests/Double/ (a
# test program that links the area's sources against a recording double of a lower layer) and
# Tests/ScriptRuntime/ (a test program of its own on the real scripting runtime) and Tests/Vulkan/
# (the pictures of an area drawn on the Vulkan device, a program of its own) hold what other
# targets build, or what SOURCES names.
function(morix_area_tests name)
  if(NOT MORIX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "PLAYER_LIBRARIES" "SHARDS;COST" "SOURCES;DEPENDS;LIBS;ENVIRONMENT" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Tests/*.cpp)
  # Tests/GL holds the GL test program of an area, made on its own (morix_gl_tests).
  list(FILTER sources EXCLUDE REGEX "/Tests/(Fixtures|Fuzz|GL|Peer|Double|ScriptRuntime|Vulkan)/")
  set(options)
  if(ARG_PLAYER_LIBRARIES)
    list(APPEND options PLAYER_LIBRARIES)
  endif()
  if(ARG_SHARDS)
    list(APPEND options SHARDS ${ARG_SHARDS})
  endif()
  if(ARG_COST)
    list(APPEND options COST ${ARG_COST})
  endif()
  morix_test(${name} SOURCES ${sources} ${ARG_SOURCES} DEPENDS ${ARG_DEPENDS} LIBS ${ARG_LIBS} ${options} ENVIRONMENT ${ARG_ENVIRONMENT})
endfunction()

# Every target of <directory> and of the folders below it.
function(morix_collect_targets directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    morix_collect_targets(${subdirectory} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The absolute paths of a target's own sources.
function(morix_target_sources target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(directory ${target} SOURCE_DIR)
  set(paths)
  if(sources)
    foreach(source ${sources})
      if(source MATCHES "^\\$<")
        continue()
      endif()
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${directory})
      list(APPEND paths ${path})
    endforeach()
  endif()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# The engine libraries below <library> (not itself), in MORIX_BELOW_<library>.
function(morix_compute_below library)
  get_property(done GLOBAL PROPERTY MORIX_BELOW_${library} SET)
  if(done)
    return()
  endif()
  get_target_property(depends ${library} MORIX_ENGINE_DEPENDS)
  set(below)
  foreach(dependency ${depends})
    morix_compute_below(${dependency})
    get_property(under GLOBAL PROPERTY MORIX_BELOW_${dependency})
    list(APPEND below ${dependency} ${under})
  endforeach()
  list(REMOVE_DUPLICATES below)
  set_property(GLOBAL PROPERTY MORIX_BELOW_${library} "${below}")
endfunction()

# Links each recorded target's engine libraries whole (see morix_record_engine_libraries).
function(morix_link_recorded_engine_libraries)
  get_property(linkers GLOBAL PROPERTY MORIX_ENGINE_LINKERS)
  get_property(player_libraries GLOBAL PROPERTY MORIX_PLAYER_LIBRARIES)
  foreach(linker ${linkers})
    get_target_property(depends ${linker} MORIX_ENGINE_DEPENDS)
    foreach(library ${depends})
      if(NOT TARGET ${library})
        message(FATAL_ERROR "${linker}: DEPENDS names ${library}, which is no target")
      endif()
      get_target_property(engine ${library} MORIX_ENGINE_LIBRARY)
      if(NOT engine)
        message(FATAL_ERROR "${linker}: DEPENDS names ${library}, which is not an engine library (put it under LIBS)")
      endif()
    endforeach()
    get_target_property(player ${linker} MORIX_LINKS_PLAYER_LIBRARIES)
    if(player)
      list(APPEND depends ${player_libraries})
    endif()
    list(REMOVE_DUPLICATES depends)
    set(covered)
    foreach(library ${depends})
      morix_compute_below(${library})
      get_property(below GLOBAL PROPERTY MORIX_BELOW_${library})
      list(APPEND covered ${below})
    endforeach()
    set(top)
    foreach(library ${depends})
      if(NOT library IN_LIST covered)
        list(APPEND top ${library})
      endif()
    endforeach()
    get_target_property(type ${linker} TYPE)
    set(scope PRIVATE)
    if(type STREQUAL "STATIC_LIBRARY")
      set(scope PUBLIC)
    endif()
    foreach(library ${top})
      target_link_libraries(${linker} ${scope} "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
    endforeach()
  endforeach()
endfunction()

# In the light build with fuzz targets, the engine libraries no fuzz target links (the player,
# the modules above the readers, the tools) compile at -O0 and without coverage hooks, which
# only a fuzzer reads: they compile in half the time, and what they cost the tests at -O0 is
# small. The libraries under the fuzz targets keep -O1: at -O0 their coverage counters, which
# libFuzzer clears and scans on every input of every target linking them, double.
function(morix_lighten_libraries_outside_fuzzing)
  if(NOT MORIX_LIGHT_BUILD_ACTIVE OR NOT MORIX_FUZZ)
    return()
  endif()
  get_property(linkers GLOBAL PROPERTY MORIX_ENGINE_LINKERS)
  set(fuzzed)
  set(libraries)
  foreach(linker ${linkers})
    get_target_property(engine ${linker} MORIX_ENGINE_LIBRARY)
    if(engine)
      list(APPEND libraries ${linker})
    endif()
    get_target_property(fuzz ${linker} MORIX_FUZZ_TARGET)
    if(fuzz)
      get_target_property(depends ${linker} MORIX_ENGINE_DEPENDS)
      get_target_property(player ${linker} MORIX_LINKS_PLAYER_LIBRARIES)
      if(player)
        get_property(player_libraries GLOBAL PROPERTY MORIX_PLAYER_LIBRARIES)
        list(APPEND depends ${player_libraries})
      endif()
      foreach(library ${depends})
        morix_compute_below(${library})
        get_property(below GLOBAL PROPERTY MORIX_BELOW_${library})
        list(APPEND fuzzed ${library} ${below})
      endforeach()
    endif()
  endforeach()
  foreach(library ${libraries})
    if(NOT library IN_LIST fuzzed)
      target_compile_options(${library} PRIVATE -O0 ${MORIX_NO_COVERAGE_COMPILE_OPTIONS})
    endif()
  endforeach()
endfunction()

# Closes the configuration, once every target exists:
# - checks that the libraries point down only, in the layer order of MorixLayers.cmake;
# - links the engine libraries of every target (DEPENDS must name engine libraries only: a
#   plain library there would be linked whole);
# - checks that every .cpp under the source folders belongs to a target of this
#   configuration (a file outside every target is code nobody builds or tests);
# - fails when a player library links a test-only peer (Box2D, Detour);
# - gives the test build the list of the player libraries' sources that hold static
#   registrations, for the registration check.
# Independent peers serve the tests only, never the player: Box2D (the 2D solver is the
# engine's own) and Detour (the navigation mesh is the engine's own; Recast stays allowed, the
# run-time builder links it). Fails the configuration when the player or one of its libraries
# links a library named after one of them (the rule: morix_player_link_refusal,
# cmake/MorixPeerLinks.cmake).
function(morix_check_player_links_no_peers)
  get_property(libraries GLOBAL PROPERTY MORIX_PLAYER_LIBRARIES)
  if(TARGET morix_player)
    list(APPEND libraries morix_player)
  endif()
  foreach(library ${libraries})
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(links ${library} ${property})
      if(NOT links)
        continue()
      endif()
      foreach(link ${links})
        morix_player_link_refusal(${library} "${link}" refusal)
        if(refusal)
          message(FATAL_ERROR "${refusal}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

function(morix_finish_configure)
  morix_write_player_modules()
  morix_check_layer_order()
  morix_link_recorded_engine_libraries()
  morix_check_player_links_no_peers()
  morix_lighten_libraries_outside_fuzzing()

  morix_collect_targets(${PROJECT_SOURCE_DIR} targets)
  # One variable per built source: a lookup, where a search of the list of some two thousand
  # sources for each of as many files made this the slowest step of the configure run.
  foreach(target ${targets})
    morix_target_sources(${target} sources)
    foreach(source ${sources})
      set("morix_built_${source}" TRUE)
    endforeach()
  endforeach()
  set(unowned)
  foreach(folder Foundation PlatformLayers Runtime Modules Player Tools Benchmarks)
    file(GLOB_RECURSE candidates CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    foreach(candidate ${candidates})
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${candidate})
      # Parts of the tree this configuration leaves out on purpose.
      if(relative MATCHES "/Tests/Fuzz/")
        if(NOT MORIX_FUZZ)
          continue()
        endif()
      elseif(relative MATCHES "/Tests/" OR relative MATCHES "^Tools/TestSupport/")
        if(NOT MORIX_BUILD_TESTS)
          continue()
        endif()
      elseif(relative MATCHES "^Benchmarks/")
        if(NOT MORIX_BUILD_BENCHMARKS)
          continue()
        endif()
      endif()
      if(NOT DEFINED "morix_built_${candidate}")
        list(APPEND unowned ${relative})
      endif()
    endforeach()
  endforeach()
  if(unowned)
    list(JOIN unowned "\n  " listing)
    message(FATAL_ERROR "These sources belong to no target; add them to their folder's library, test "
                        "program or tool (or remove them):\n  ${listing}")
  endif()

  if(MORIX_BUILD_TESTS)
    morix_registration_sources_target()
  endif()
  morix_write_library_folders()
endfunction()

# Writes LibraryFolders.txt in the build folder: one line per player library (and per library
# outside the layers that is split into floors), its name and its folder (relative to the source
# root), which the source checks read to tell the library a file belongs to (Tools/SourceChecks).
function(morix_write_library_folders)
  get_property(libraries GLOBAL PROPERTY MORIX_PLAYER_LIBRARIES)
  get_property(floored GLOBAL PROPERTY MORIX_FLOORED_OUTSIDE_LIBRARIES)
  list(APPEND libraries ${floored})
  set(listing "")
  foreach(library ${libraries})
    get_target_property(directory ${library} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${directory})
    string(APPEND listing "${library} ${folder}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/LibraryFolders.txt CONTENT "${listing}")
endfunction()

# A build step that lists, for each player library, its sources that define static
# registrations (MorixRegistrationSources.cmake says which lines count). It runs again
# whenever one of those sources changes, so the list never lags behind the code.
function(morix_registration_sources_target)
  get_property(libraries GLOBAL PROPERTY MORIX_PLAYER_LIBRARIES)
  set(manifest)
  set(all_sources)
  foreach(library ${libraries})
    morix_target_sources(${library} sources)
    foreach(source ${sources})
      if(source MATCHES "\\.cpp$")
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
        string(APPEND manifest "${library} ${relative}\n")
        list(APPEND all_sources ${source})
      endif()
    endforeach()
  endforeach()
  set(manifest_file ${PROJECT_BINARY_DIR}/RegistrationManifest.txt)
  file(CONFIGURE OUTPUT ${manifest_file} CONTENT "${manifest}")
  set(output ${PROJECT_BINARY_DIR}/RegistrationSources.txt)
  set(script ${PROJECT_SOURCE_DIR}/cmake/MorixRegistrationSources.cmake)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DMANIFEST=${manifest_file} -DOUTPUT=${output} -P ${script}
    DEPENDS ${manifest_file} ${script} ${all_sources}
    COMMENT "Listing the sources with static registrations"
    VERBATIM)
  add_custom_target(morix_registration_sources DEPENDS ${output})
endfunction()
