# The independent peers of the tests (Box2D for the 2D solver, Detour for the navigation mesh)
# never reach the player. morix_player_link_refusal(<library> <link> <out>) sets <out> to the
# configure error when a player library's link item names such a peer (a target, a plain name
# or a file path, in any letter case), else to "". Recast is no peer: the run-time navigation
# builder links it. Used by morix_check_player_links_no_peers and, in CMake's script mode, by
# cmake/Tests/MorixPeerLinksTests.cmake.
function(morix_player_link_refusal library link out)
  string(TOLOWER "${link}" lowered)
  set(refusal "")
  if(lowered MATCHES "box2d")
    set(refusal "${library} links ${link}: the player must not link Box2D (a test peer only)")
  elseif(lowered MATCHES "detour")
    set(refusal "${library} links ${link}: the player must not link Detour (a test peer only)")
  endif()
  set(${out} "${refusal}" PARENT_SCOPE)
endfunction()
