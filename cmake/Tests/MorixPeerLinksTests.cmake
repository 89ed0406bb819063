# Runs in CMake's script mode (cmake -P) over the rule that keeps the tests' peers out of the
# player (cmake/MorixPeerLinks.cmake): each row is a player library's link item and the error
# it must give ("" for a link the player may have).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../MorixPeerLinks.cmake)

set(rows
  "Detour|morix_ai links Detour: the player must not link Detour (a test peer only)"
  "/usr/lib/x86_64-linux-gnu/libDetourCrowd.so|morix_ai links /usr/lib/x86_64-linux-gnu/libDetourCrowd.so: the player must not link Detour (a test peer only)"
  "RecastNavigation::Detour|morix_ai links RecastNavigation::Detour: the player must not link Detour (a test peer only)"
  "Recast|"
  "/usr/lib/x86_64-linux-gnu/libRecast.so|"
  "box2d::box2d|morix_ai links box2d::box2d: the player must not link Box2D (a test peer only)"
  "PkgConfig::MORIX_POLYCLIPPING|")
foreach(row ${rows})
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 link)
  list(LENGTH parts count)
  set(expected "")
  if(count GREATER 1)
    list(GET parts 1 expected)
  endif()
  morix_player_link_refusal(morix_ai "${link}" got)
  if(NOT "${got}" STREQUAL "${expected}")
    message(FATAL_ERROR "link ${link}:\n  got      \"${got}\"\n  expected \"${expected}\"")
  endif()
endforeach()

# The whole configure step: a small project whose player library links Detour must fail with
# the message, one linking Recast must configure.
set(root "${CMAKE_CURRENT_BINARY_DIR}/MorixPeerLinksTests")
foreach(peer Detour Recast)
  file(REMOVE_RECURSE "${root}/${peer}")
  file(MAKE_DIRECTORY "${root}/${peer}/source")
  file(WRITE "${root}/${peer}/source/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(peer_links NONE)
include(${CMAKE_CURRENT_LIST_DIR}/../MorixPeerLinks.cmake)
add_library(morix_ai INTERFACE)
target_link_libraries(morix_ai INTERFACE ${peer})
get_target_property(links morix_ai INTERFACE_LINK_LIBRARIES)
foreach(link \${links})
  morix_player_link_refusal(morix_ai \"\${link}\" refusal)
  if(refusal)
    message(FATAL_ERROR \"\${refusal}\")
  endif()
endforeach()
")
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${root}/${peer}/source" -B "${root}/${peer}/build"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(peer STREQUAL "Detour")
    if(result EQUAL 0 OR NOT output MATCHES "morix_ai links Detour: the player must not link Detour")
      message(FATAL_ERROR "a player library linking Detour configured (result ${result}):\n${output}")
    endif()
  elseif(NOT result EQUAL 0)
    message(FATAL_ERROR "a player library linking Recast did not configure:\n${output}")
  endif()
endforeach()
message(STATUS "MorixPeerLinksTests: passed")
