# Helpers that give every engine target the same flags.
#
#   morix_library(<target> SOURCES ... [DEPENDS ...] [SYSTEM_LIBS ...])
#   morix_test(<target> SOURCES ... DEPENDS ...)
#   morix_benchmark(<target> SOURCES ... DEPENDS ...)
#   morix_fuzz_target(<target> SOURCES ... DEPENDS ... [SEEDS <seed-writer target>])
#   morix_fuzz_seed_writer(<target> SOURCES ... DEPENDS ...)
#   morix_area_fuzz_targets(DEPENDS ... [SEEDS <seed-writer target>])

set(MORIX_WARNINGS -Wall -Wextra)
# Engine code neither throws nor uses the language's RTTI.
set(MORIX_ENGINE_FLAGS -fno-exceptions -fno-rtti)

function(morix_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;SYSTEM_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${MORIX_WARNINGS} ${MORIX_ENGINE_FLAGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} ${ARG_SYSTEM_LIBS})
endfunction()

function(morix_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # Tests see the engine's classes exactly as the engine does: without RTTI.
  target_compile_options(${name} PRIVATE ${MORIX_WARNINGS} -fno-rtti)
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} morix_test_support GTest::gtest GTest::gmock)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

function(morix_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${MORIX_WARNINGS} -fno-rtti)
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark)
endfunction()

# A libFuzzer program (MORIX_FUZZ folders only), placed in <build>/Fuzz/ with its seed
# corpus in <build>/Fuzz/Corpus/<target>/. SEEDS names the area's seed writer, which the
# build runs to fill the corpora before the target is ready; inputs checked in under the
# area's Tests/Fuzz/Corpus/<target>/ (faults found before, kept as regressions) join them.
# morix_fuzz builds every target.
function(morix_fuzz_target name)
  cmake_parse_arguments(ARG "" "SEEDS" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${MORIX_WARNINGS} -fno-rtti)
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/Fuzz)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/Fuzz/Corpus/${name})
  if(ARG_SEEDS)
    add_dependencies(${name} ${ARG_SEEDS}_corpus)
  endif()
  set(checked_in ${CMAKE_CURRENT_SOURCE_DIR}/Tests/Fuzz/Corpus/${name})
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

# A plain program that writes the seed inputs of an area's fuzz targets with the project's
# own writers: run as "<program> <corpus root>", it fills <corpus root>/<target>/. The
# build runs it again whenever it changes.
function(morix_fuzz_seed_writer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${MORIX_WARNINGS} -fno-rtti)
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1 $<TARGET_FILE:${name}> ${PROJECT_BINARY_DIR}/Fuzz/Corpus
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${name}
    COMMENT "Writing the seed corpora of ${name}")
  add_custom_target(${name}_corpus DEPENDS ${stamp})
endfunction()

# Every Tests/Fuzz/*.cpp of the calling area becomes a fuzz target named after its file.
function(morix_area_fuzz_targets)
  cmake_parse_arguments(ARG "" "SEEDS" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Tests/Fuzz/*.cpp)
  foreach(source ${sources})
    get_filename_component(stem ${source} NAME_WE)
    morix_fuzz_target(${stem} SOURCES ${source} DEPENDS ${ARG_DEPENDS} SEEDS ${ARG_SEEDS})
  endforeach()
endfunction()
