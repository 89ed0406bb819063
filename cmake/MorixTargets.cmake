# Helpers that give every engine target the same flags.
#
#   morix_library(<target> SOURCES ... [DEPENDS ...] [SYSTEM_LIBS ...])
#   morix_test(<target> SOURCES ... DEPENDS ...)
#   morix_benchmark(<target> SOURCES ... DEPENDS ...)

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
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock)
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
