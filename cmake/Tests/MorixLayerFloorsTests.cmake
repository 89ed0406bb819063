# Runs in CMake's script mode (cmake -P, from the test folder) over the floor check of
# MorixLayers.cmake, on a small library folder written here: Lib with the floors Low, then
# Left and Right side by side, then High, then the folder's own files. Each case adds one file
# to the clean tree and expects the errors it names (none for the allowed includes).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../MorixLayers.cmake)

set(root "${CMAKE_CURRENT_BINARY_DIR}/MorixLayerFloorsTests")
file(REMOVE_RECURSE "${root}")
set(floors "Low" "Left Right" "High" ".")

function(write relative text)
  file(WRITE "${root}/${relative}" "${text}")
endfunction()

function(expect_errors what files expected)
  morix_check_floors(${root} Lib "${floors}" "${files}" errors)
  if(NOT "${errors}" STREQUAL "${expected}")
    message(FATAL_ERROR "${what}:\n  got      \"${errors}\"\n  expected \"${expected}\"")
  endif()
endfunction()

# The clean tree: each floor includes its own sub-folder and lower ones, the top includes all,
# and includes of other libraries are no business of the floors.
write(Lib/Low/Base.h "#pragma once\n#include \"Foundation/Math/Vector3.h\"\n")
write(Lib/Low/Base.cpp "#include \"Lib/Low/Base.h\"\n")
write(Lib/Left/Left.h "#include \"Lib/Low/Base.h\"\n")
write(Lib/Right/Right.h "  #  include \"Lib/Low/Base.h\"\n")
write(Lib/High/Deep/High.cpp "#include \"Lib/Left/Left.h\"\n#include \"Lib/Right/Right.h\"\n#include \"Lib/High/Other.h\"\n")
write(Lib/Top.cpp "#include \"Lib/High/Deep/High.cpp\"\n#include \"Lib/Low/Base.h\"\n")
set(clean Lib/Low/Base.h Lib/Low/Base.cpp Lib/Left/Left.h Lib/Right/Right.h Lib/High/Deep/High.cpp Lib/Top.cpp)
expect_errors("the clean tree" "${clean}" "")

# Each break, one file added to the clean tree.
write(Lib/Low/Up.cpp "#include \"Lib/High/Deep/High.cpp\"\n")
write(Lib/Left/Aside.cpp "#include \"Lib/Right/Right.h\"\n")
write(Lib/High/ToTop.cpp "// the layer's own file\n#include \"Lib/Top.h\"\n")
write(Lib/Unlisted/One.cpp "#include \"Lib/Low/Base.h\"\n")
write(Lib/Unlisted/Two.cpp "#include \"Lib/Low/Base.h\"\n")
write(Lib/Low/ToUnlisted.cpp "#include \"Lib/Nowhere/Thing.h\"\n")
set(cases
  "an include pointing up|Lib/Low/Up.cpp|Lib/Low/Up.cpp includes Lib/High/Deep/High.cpp: Lib/High is not below Lib/Low in its floors"
  "an include across one floor|Lib/Left/Aside.cpp|Lib/Left/Aside.cpp includes Lib/Right/Right.h: Lib/Right is not below Lib/Left in its floors"
  "an include of the folder's own files|Lib/High/ToTop.cpp|Lib/High/ToTop.cpp includes Lib/Top.h: Lib/. is not below Lib/High in its floors"
  "a sub-folder without a floor, named once|Lib/Unlisted/One.cpp,Lib/Unlisted/Two.cpp|Lib/Unlisted (Lib/Unlisted/One.cpp) has no floor in MORIX_FLOORS of cmake/MorixLayers.cmake"
  "an include of a sub-folder without a floor|Lib/Low/ToUnlisted.cpp|Lib/Low/ToUnlisted.cpp includes Lib/Nowhere/Thing.h, whose sub-folder has no floor in MORIX_FLOORS of cmake/MorixLayers.cmake")
foreach(case ${cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 what)
  list(GET parts 1 added)
  list(GET parts 2 expected)
  string(REPLACE "," ";" added "${added}")
  expect_errors("${what}" "${clean};${added}" "${expected}")
endforeach()

# Modules with files in sub-folders declare floors, or are listed as not yet doing so; the list
# only shrinks. Case: folder|files|has floors|pending|expected.
set(module_cases
  "Modules/A|Modules/A/A.cpp,Modules/A/Sub/B.cpp|FALSE||Modules/A keeps files in sub-folders but declares no floors (morix_module_floors in its CMakeLists.txt)"
  "Modules/A|Modules/A/A.cpp,Modules/A/Sub/B.cpp|TRUE||"
  "Modules/A|Modules/A/A.cpp,Modules/A/B.cpp|FALSE||"
  "Modules/A|Modules/A/A.cpp,Modules/A/Sub/B.cpp|FALSE|Modules/A|"
  "Modules/A|Modules/A/A.cpp,Modules/A/Sub/B.cpp|TRUE|Modules/A|Modules/A is listed in MORIX_MODULES_WITHOUT_FLOORS but needs no entry there now: take it off"
  "Modules/A|Modules/A/A.cpp|FALSE|Modules/A|Modules/A is listed in MORIX_MODULES_WITHOUT_FLOORS but needs no entry there now: take it off"
  "Runtime/A|Runtime/A/Sub/B.cpp|FALSE||"
  "Modules/A/Solver|Modules/A/Solver/Sub/B.cpp|FALSE||")
foreach(case ${module_cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 folder)
  list(GET parts 1 files)
  list(GET parts 2 has_floors)
  list(GET parts 3 pending)
  list(GET parts 4 expected)
  string(REPLACE "," ";" files "${files}")
  morix_check_module_floors(${folder} "${files}" ${has_floors} "${pending}" errors)
  if(NOT "${errors}" STREQUAL "${expected}")
    message(FATAL_ERROR "module floors of ${folder} (${files}, floors ${has_floors}, pending ${pending}):\n  got      \"${errors}\"\n  expected \"${expected}\"")
  endif()
endforeach()
message(STATUS "MorixLayerFloorsTests: passed")
