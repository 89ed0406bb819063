# Runs in CMake's script mode (cmake -P) over the ordering of the player's module rows
# (cmake/MorixModules.cmake): rows given out of order come out by their order values, a header
# two modules share is included once, and two modules on one order value or one module twice
# are named as errors; the same for the modules' assembly slots, which also keep to their range.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../MorixModules.cmake)

function(expect what got expected)
  if(NOT "${got}" STREQUAL "${expected}")
    message(FATAL_ERROR "${what}:\n  got      \"${got}\"\n  expected \"${expected}\"")
  endif()
endfunction()

# Declared as folders are configured, not in start-up order; 90 < 100 < 1000 numerically,
# where a text sort would put "1000" before "90".
set(rows "1000|Late|Modules/Late/LateModule.h|morix_late" "90|First|Runtime/A/AModule.h|"
  "100|Second|Runtime/A/AModule.h|morix_a" "200|Third|Modules/T/TModule.h|morix_a")
morix_order_player_modules("${rows}" ordered)
expect("no error for sound rows" "${ordered_error}" "")
expect("the start-up order" "${ordered_names}" "First;Second;Third;Late")
expect("each library once, in start-up order" "${ordered_libraries}" "morix_a;morix_late")
set(banner "// Written by the configure step (cmake/MorixModules.cmake) from the modules' morix_player_module rows.\n")
expect("the headers, a shared one once" "${ordered_headers}"
  "${banner}#include \"Runtime/A/AModule.h\"\n#include \"Modules/T/TModule.h\"\n#include \"Modules/Late/LateModule.h\"\n")
expect("the list" "${ordered_list}"
  "${banner}// MORIX_PLAYER_MODULE(name): the start-up order, lowest order value first.\nMORIX_PLAYER_MODULE(First) // 90\nMORIX_PLAYER_MODULE(Second) // 100\nMORIX_PLAYER_MODULE(Third) // 200\nMORIX_PLAYER_MODULE(Late) // 1000\n")

morix_order_player_modules("100|One|A.h|;100|Two|B.h|" shared)
expect("two modules on one order value" "${shared_error}"
  "The modules One and Two share the start-up order 100: give one of them a value of its own\n")
morix_order_player_modules("100|One|A.h|;200|One|A.h|" twice)
expect("one module twice" "${twice_error}" "The module One declares itself twice (morix_player_module)\n")
set(slot_banner "${banner}// MORIX_ENGINE_ASSEMBLY_SLOT(slot, assembly): the modules' managed assemblies in their engine slots.\n")
morix_order_assembly_slots("12|B.dll|B;3|A.dll|A;47|C.dll|C" slots)
expect("no error for sound slots" "${slots_error}" "")
expect("the slots in order" "${slots_text}"
  "${slot_banner}MORIX_ENGINE_ASSEMBLY_SLOT(3, \"A.dll\")\nMORIX_ENGINE_ASSEMBLY_SLOT(12, \"B.dll\")\nMORIX_ENGINE_ASSEMBLY_SLOT(47, \"C.dll\")\n")
morix_order_assembly_slots("5|A.dll|A;5|B.dll|B" shared_slot)
expect("two assemblies in one slot" "${shared_slot_error}" "The modules A and B share the assembly slot 5\n")
morix_order_assembly_slots("2|A.dll|A;48|B.dll|B" outside)
expect("slots outside the modules' range" "${outside_error}"
  "The module A puts A.dll in slot 2, outside 3-47\nThe module B puts B.dll in slot 48, outside 3-47\n")
message(STATUS "morix_modules_tests: all cases hold")
