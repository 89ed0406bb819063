# The kinds of listed scenes, one folder each under Tools/SampleGame/Scenes: read by the sample
# game's build (Tools/SampleGame/CMakeLists.txt) and by the player's tests, which take each kind's
# end-to-end tests from its folder. Included by the top level before any folder, it writes the two
# files made from the kinds' folders (sample_scene_kinds.py: each folder's kind.json and scene
# entries) into the build folder: the table, SceneKinds.inc, and the whole scene file,
# MORIX_SAMPLE_SCENE_FILE, which the builder, the checkers and the tests read.
include_guard(GLOBAL)

set(MORIX_SAMPLE_SCENE_TABLES ${PROJECT_BINARY_DIR}/Generated/SampleGame)
set(MORIX_SAMPLE_SCENE_FILE ${MORIX_SAMPLE_SCENE_TABLES}/SampleScene.json)
block()
  set(sample_game ${PROJECT_SOURCE_DIR}/Tools/SampleGame)
  execute_process(COMMAND /usr/bin/python3 ${sample_game}/sample_scene_kinds.py --write ${MORIX_SAMPLE_SCENE_TABLES}
    RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The sample game's scene kinds do not hold:\n${error}")
  endif()
  # A kind, a scene entry or a folder added, removed or edited runs the configure step again.
  file(GLOB inputs CONFIGURE_DEPENDS ${sample_game}/Scenes/*/kind.json ${sample_game}/Scenes/*.scene.json
       ${sample_game}/Scenes/*/*.scene.json)
  file(GLOB folders CONFIGURE_DEPENDS LIST_DIRECTORIES true ${sample_game}/Scenes/*)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${inputs}
               ${sample_game}/SampleSceneTop.json ${sample_game}/sample_scene_kinds.py)
endblock()

# The kinds' folder names in the table's order.
function(morix_sample_scene_kinds out)
  file(STRINGS ${MORIX_SAMPLE_SCENE_TABLES}/SceneKinds.inc rows REGEX "^MORIX_SAMPLE_SCENE_KIND")
  set(kinds)
  foreach(row ${rows})
    if(NOT row MATCHES "^MORIX_SAMPLE_SCENE_KIND\\(([A-Za-z0-9]+), \"[A-Za-z0-9.]+\"\\)$")
      message(FATAL_ERROR "${MORIX_SAMPLE_SCENE_TABLES}/SceneKinds.inc: a row is not MORIX_SAMPLE_SCENE_KIND(Folder, \"key\"): ${row}")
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
