# The kinds of listed scenes, one row each in Scenes/SceneKinds.inc and one folder each under
# Scenes/: read by the sample game's build (Tools/SampleGame/CMakeLists.txt) and by the player's
# tests, which take each kind's end-to-end tests from its folder.

# The kinds' folder names in the table's order; a row that is not MORIX_SAMPLE_SCENE_KIND(Folder,
# "key") or names no folder fails the configure step.
function(morix_sample_scene_kinds out)
  set(scenes ${PROJECT_SOURCE_DIR}/Tools/SampleGame/Scenes)
  file(STRINGS ${scenes}/SceneKinds.inc rows REGEX "^MORIX_SAMPLE_SCENE_KIND")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${scenes}/SceneKinds.inc)
  set(kinds)
  foreach(row ${rows})
    if(NOT row MATCHES "^MORIX_SAMPLE_SCENE_KIND\\(([A-Za-z0-9]+), \"[A-Za-z0-9.]+\"\\)$")
      message(FATAL_ERROR "Scenes/SceneKinds.inc: a row is not MORIX_SAMPLE_SCENE_KIND(Folder, \"key\"): ${row}")
    endif()
    if(NOT IS_DIRECTORY ${scenes}/${CMAKE_MATCH_1})
      message(FATAL_ERROR "Scenes/SceneKinds.inc lists the kind ${CMAKE_MATCH_1}, which has no folder Scenes/${CMAKE_MATCH_1}")
    endif()
    list(APPEND kinds ${CMAKE_MATCH_1})
  endforeach()
  set(${out} ${kinds} PARENT_SCOPE)
endfunction()

# The files of every kind's folder that match the pattern (a path below the folder, e.g.
# "Tests/*PlayerTests.cpp"), in the table's order.
function(morix_sample_scene_kind_files out pattern)
  morix_sample_scene_kinds(kinds)
  set(files)
  foreach(kind ${kinds})
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Tools/SampleGame/Scenes/${kind}/${pattern})
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
