# The graphics back ends of Runtime/GfxDevice/GfxBackends.inc as the build sees them: each row's
# library and folder (relative to the source root), in the list's order. The device layer adds
# the folders, the layer order puts them in the back ends' layer and the player links the
# libraries, so that a back end is one folder and one row of that list.
set(MORIX_GFX_BACKENDS_LIST ${CMAKE_CURRENT_LIST_DIR}/../Runtime/GfxDevice/GfxBackends.inc)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MORIX_GFX_BACKENDS_LIST})
file(STRINGS ${MORIX_GFX_BACKENDS_LIST} morix_gfx_backend_rows REGEX "^MORIX_GFX_BACKEND\\(")
set(MORIX_GFX_BACKEND_LIBRARIES)
set(MORIX_GFX_BACKEND_FOLDERS)
foreach(row ${morix_gfx_backend_rows})
  if(NOT row MATCHES "^MORIX_GFX_BACKEND\\([ ]*[A-Za-z0-9_]+[ ]*,[ ]*([A-Za-z0-9_]+)[ ]*,[ ]*\"([^\"]+)\"[ ]*,")
    message(FATAL_ERROR "A row of ${MORIX_GFX_BACKENDS_LIST} names no library and folder: ${row}")
  endif()
  list(APPEND MORIX_GFX_BACKEND_LIBRARIES ${CMAKE_MATCH_1})
  list(APPEND MORIX_GFX_BACKEND_FOLDERS ${CMAKE_MATCH_2})
endforeach()
unset(morix_gfx_backend_rows)
