# C# assemblies, compiled with Debian's mcs (the managed side of the engine and the tests'
# managed fixtures).
#
#   morix_csharp_assembly(<target> OUTPUT <file name>
#       SOURCES <.cs files>... [GENERATED_SOURCES <.cs files made by the build>...]
#       [REFERENCES <assembly targets>...] [SYSTEM_REFERENCES <core assemblies, e.g. System.dll>...]
#       [UNSAFE] [EXECUTABLE] [DIRECTORY <output folder>] [DEFINES <conditional symbols>...])
#
# EXECUTABLE makes a program (run with mono) instead of a library. The assembly goes to DIRECTORY (default ${PROJECT_BINARY_DIR}/Managed) and is rebuilt when a
# source or a referenced assembly changes. The target carries the assembly's path in its
# MORIX_ASSEMBLY_FILE property, which the data-folder layout and other assemblies' REFERENCES
# read (a reference may name a target defined later). mcs runs without its default references
# (-noconfig): an assembly names every core assembly it uses.

find_program(MORIX_MCS mcs REQUIRED)
find_program(MORIX_MONO mono REQUIRED)

function(morix_csharp_assembly target)
  cmake_parse_arguments(ARG "UNSAFE;EXECUTABLE" "OUTPUT;DIRECTORY" "SOURCES;GENERATED_SOURCES;REFERENCES;SYSTEM_REFERENCES;DEFINES" ${ARGN})
  if(NOT ARG_DIRECTORY)
    set(ARG_DIRECTORY ${PROJECT_BINARY_DIR}/Managed)
  endif()
  set(output ${ARG_DIRECTORY}/${ARG_OUTPUT})
  set(sources)
  foreach(source ${ARG_SOURCES})
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND sources ${path})
  endforeach()
  list(APPEND sources ${ARG_GENERATED_SOURCES})

  set(kind library)
  if(ARG_EXECUTABLE)
    set(kind exe)
  endif()
  set(options -nologo -noconfig -target:${kind} -optimize+ -debug- -warnaserror+)
  if(ARG_UNSAFE)
    list(APPEND options -unsafe)
  endif()
  foreach(symbol ${ARG_DEFINES})
    list(APPEND options -define:${symbol})
  endforeach()
  set(depends ${sources})
  foreach(reference ${ARG_SYSTEM_REFERENCES})
    list(APPEND options -r:${reference})
  endforeach()
  # A referenced assembly's file is read when the build is generated, so that a reference may
  # name a target defined later (the modules' assembly folders come in any order); the end of
  # the configure step checks that each reference is a C# assembly target.
  foreach(reference ${ARG_REFERENCES})
    set(file "$<TARGET_PROPERTY:${reference},MORIX_ASSEMBLY_FILE>")
    list(APPEND options -r:${file})
    list(APPEND depends ${file} ${reference})
    # A deferred call reads its variables when it runs: the names go in as written now.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL morix_check_csharp_reference [[${target}]] [[${reference}]])")
  endforeach()

  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_DIRECTORY}
    COMMAND ${MORIX_MCS} ${options} -out:${output} ${sources}
    DEPENDS ${depends}
    COMMENT "Compiling the C# assembly ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
  set_target_properties(${target} PROPERTIES MORIX_ASSEMBLY_FILE ${output})
endfunction()

# A reference of morix_csharp_assembly, checked once every folder is read.
function(morix_check_csharp_reference target reference)
  if(NOT TARGET ${reference})
    message(FATAL_ERROR "${target}: ${reference} is no C# assembly target")
  endif()
  get_target_property(file ${reference} MORIX_ASSEMBLY_FILE)
  if(NOT file)
    message(FATAL_ERROR "${target}: ${reference} is no C# assembly target")
  endif()
endfunction()
