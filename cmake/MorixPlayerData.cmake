# The data folder a player runs from, laid out by the build (for the tests, the benchmarks and
# later the sample games):
#
#   morix_player_data_folder(<target> DIRECTORY <folder beside the executable> NAME <executable name>
#       [RUNTIME <shared library target>]    the managed runtime, default morix_mono_runtime
#       [ASSEMBLIES <C# assembly targets>...] linked into "Managed"
#       [FILES <file> <path in the data folder>...]  further files, in pairs
#       [BOOT_CONFIG <line>...]               the lines of "boot.config"
#       [PRECOMPILED])                        native images of the managed code beside it
#
# It makes "<DIRECTORY>/<NAME>_Data" with:
#   boot.config
#   MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so and Mono/x86_64/libmono.so: the runtime
#   MonoBleedingEdge/etc and Mono/etc: mono/config (Debian's, with $mono_libdir made the
#       system library folder) and mono/4.5/machine.config
#   Managed: Debian's mscorlib.dll, System.dll and System.Core.dll and the given assemblies
# Files are symbolic links into the build and the system, so the layout costs nothing to
# refresh. The target's MORIX_DATA_FOLDER property holds the folder's path.
#
# PRECOMPILED compiles the runtime's core library and the given assemblies ahead of time with
# the runtime's own compiler ("mono --aot"), which the runtime then loads instead of compiling
# their methods as they are first called: "Managed/<assembly>.so" beside each given assembly
# and, for the core library, which the runtime finds through its link in the system folder,
# "Managed/mono/aot-cache/amd64/mscorlib.dll.so", where it looks next. A start then compiles
# little beyond the generic instances and wrappers the images lack. The images are built
# beside the target (${CMAKE_CURRENT_BINARY_DIR}/<target>.native) whenever their assembly
# changes; the core library's takes some ten seconds.

find_package(PkgConfig REQUIRED)
pkg_get_variable(MORIX_MONO_PREFIX monosgen-2 prefix)
set(MORIX_MONO_ASSEMBLY_FOLDER ${MORIX_MONO_PREFIX}/lib/mono/4.5)
set(MORIX_MONO_CONFIG_FOLDER /etc/mono)
foreach(required ${MORIX_MONO_ASSEMBLY_FOLDER}/mscorlib.dll ${MORIX_MONO_CONFIG_FOLDER}/config ${MORIX_MONO_CONFIG_FOLDER}/4.5/machine.config)
  if(NOT EXISTS ${required})
    message(FATAL_ERROR "The managed runtime's file ${required} is missing (scripts/install-deps installs mono-runtime)")
  endif()
endforeach()

set(MORIX_COMPILE_AHEAD_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/MorixCompileAhead.cmake)

# Debian's runtime configuration with the library folder it leaves to the runtime to fill in.
set(MORIX_MONO_CONFIG ${PROJECT_BINARY_DIR}/MorixMonoConfig/config)
file(READ ${MORIX_MONO_CONFIG_FOLDER}/config mono_config)
string(REPLACE "$mono_libdir" "${MORIX_MONO_PREFIX}/lib" mono_config "${mono_config}")
file(CONFIGURE OUTPUT ${MORIX_MONO_CONFIG} CONTENT "${mono_config}" @ONLY)

function(morix_player_data_folder target)
  cmake_parse_arguments(ARG "PRECOMPILED" "DIRECTORY;NAME;RUNTIME" "ASSEMBLIES;FILES;BOOT_CONFIG" ${ARGN})
  if(NOT ARG_RUNTIME)
    set(ARG_RUNTIME morix_mono_runtime)
  endif()
  set(folder ${ARG_DIRECTORY}/${ARG_NAME}_Data)

  set(boot_config ${CMAKE_CURRENT_BINARY_DIR}/${target}.boot.config)
  list(JOIN ARG_BOOT_CONFIG "\n" boot_lines)
  if(boot_lines)
    string(APPEND boot_lines "\n")
  endif()
  file(CONFIGURE OUTPUT ${boot_config} CONTENT "${boot_lines}")

  set(links
    ${boot_config} boot.config
    $<TARGET_FILE:${ARG_RUNTIME}> MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so
    $<TARGET_FILE:${ARG_RUNTIME}> Mono/x86_64/libmono.so
    ${MORIX_MONO_ASSEMBLY_FOLDER}/mscorlib.dll Managed/mscorlib.dll
    ${MORIX_MONO_ASSEMBLY_FOLDER}/System.dll Managed/System.dll
    ${MORIX_MONO_ASSEMBLY_FOLDER}/System.Core.dll Managed/System.Core.dll)
  foreach(runtime_folder Mono MonoBleedingEdge)
    list(APPEND links
      ${MORIX_MONO_CONFIG} ${runtime_folder}/etc/mono/config
      ${MORIX_MONO_CONFIG_FOLDER}/4.5/machine.config ${runtime_folder}/etc/mono/4.5/machine.config)
  endforeach()
  set(depends ${ARG_RUNTIME} ${boot_config} ${MORIX_MONO_CONFIG})
  foreach(assembly ${ARG_ASSEMBLIES})
    get_target_property(file ${assembly} MORIX_ASSEMBLY_FILE)
    get_filename_component(name ${file} NAME)
    list(APPEND links ${file} Managed/${name})
    list(APPEND depends ${assembly} ${file})
  endforeach()
  list(APPEND links ${ARG_FILES})
  list(LENGTH ARG_FILES file_count)
  if(file_count GREATER 0)
    math(EXPR last_file "${file_count} - 1")
    foreach(index RANGE 0 ${last_file} 2)
      list(GET ARG_FILES ${index} file)
      list(APPEND depends ${file})
    endforeach()
  endif()

  # One script lays the folder out: a cmake process per folder and link cost more than the
  # links themselves.
  set(layout "")
  list(LENGTH links count)
  math(EXPR last "${count} - 1")
  foreach(index RANGE 0 ${last} 2)
    math(EXPR link_index "${index} + 1")
    list(GET links ${index} source)
    list(GET links ${link_index} link)
    get_filename_component(parent ${folder}/${link} DIRECTORY)
    string(APPEND layout "file(MAKE_DIRECTORY [==[${parent}]==])\n"
      "file(CREATE_LINK [==[${source}]==] [==[${folder}/${link}]==] SYMBOLIC)\n")
  endforeach()
  set(layout_script ${CMAKE_CURRENT_BINARY_DIR}/${target}.layout.cmake)
  file(GENERATE OUTPUT ${layout_script} CONTENT "${layout}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -P ${layout_script}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${depends} ${layout_script}
    COMMENT "Laying out the data folder ${ARG_NAME}_Data"
    VERBATIM)
  set(outputs ${stamp})
  if(ARG_PRECOMPILED)
    set(native ${CMAKE_CURRENT_BINARY_DIR}/${target}.native)
    set(corlib_image ${native}/mscorlib.dll.so)
    set(corlib_cache Managed/mono/aot-cache/amd64)
    add_custom_command(OUTPUT ${corlib_image}
      COMMAND ${CMAKE_COMMAND} -DMONO=${MORIX_MONO} -DSEARCH_PATH=${MORIX_MONO_ASSEMBLY_FOLDER}
        -DASSEMBLY=${MORIX_MONO_ASSEMBLY_FOLDER}/mscorlib.dll -DIMAGE=${corlib_image} -P ${MORIX_COMPILE_AHEAD_SCRIPT}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}/${corlib_cache}
      COMMAND ${CMAKE_COMMAND} -E create_symlink ${corlib_image} ${folder}/${corlib_cache}/mscorlib.dll.so
      DEPENDS ${stamp} ${MORIX_MONO_ASSEMBLY_FOLDER}/mscorlib.dll ${MORIX_COMPILE_AHEAD_SCRIPT}
      COMMENT "Compiling the managed core library ahead of time for ${ARG_NAME}_Data"
      VERBATIM)
    list(APPEND outputs ${corlib_image})
    foreach(assembly ${ARG_ASSEMBLIES})
      get_target_property(file ${assembly} MORIX_ASSEMBLY_FILE)
      get_filename_component(name ${file} NAME)
      set(image ${native}/${name}.so)
      # Against the laid-out folder, where every reference is found.
      add_custom_command(OUTPUT ${image}
        COMMAND ${CMAKE_COMMAND} -DMONO=${MORIX_MONO} -DSEARCH_PATH=${folder}/Managed
          -DASSEMBLY=${folder}/Managed/${name} -DIMAGE=${image} -P ${MORIX_COMPILE_AHEAD_SCRIPT}
        COMMAND ${CMAKE_COMMAND} -E create_symlink ${image} ${folder}/Managed/${name}.so
        DEPENDS ${stamp} ${file} ${corlib_image} ${MORIX_COMPILE_AHEAD_SCRIPT}
        COMMENT "Compiling ${name} ahead of time for ${ARG_NAME}_Data"
        VERBATIM)
      list(APPEND outputs ${image})
    endforeach()
  endif()
  add_custom_target(${target} ALL DEPENDS ${outputs})
  set_target_properties(${target} PROPERTIES MORIX_DATA_FOLDER ${folder})
endfunction()
