# Runs in CMake's script mode (cmake -P) over the ordering of the player's module rows
# (cmake/MorixModules.cmake): rows given out of order come out by their order values, a header
# two modules share is included once, and two modules on one order value or one module twice
# are named as errors; the same for the modules' assembly slots, which also keep to their range,
# and for their frame slots, which keep to the positions and hooks the frame table gives modules;
# a module folder's sources are held to its declared positions, and the sample game's assembly
# lists come out in start-up order.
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

# A frame table of its own: core, module and empty positions, then two hooks.
set(table [=[
// clang-format off
MORIX_PLAYER_LOOP_POSITION(0, PaceFrame, Core, Frame)
MORIX_PLAYER_LOOP_POSITION(1, EarlyModuleStep, Module, Frame)
MORIX_PLAYER_LOOP_POSITION(2, Unused2, Empty, Frame)
MORIX_PLAYER_LOOP_POSITION(3, FixedModuleStep, Module, FixedStep)
MORIX_PLAYER_LOOP_POSITION(10, LateModuleStep, Module, Frame)

MORIX_PLAYER_LOOP_HOOK(FirstHook, PlayerLoopCallback)
MORIX_PLAYER_LOOP_HOOK(SecondHook, PlayerLoopDisplayCallback)
]=])
set(frame_banner "${banner}// MORIX_PLAYER_MODULE_FRAME_SLOT(module, position): the frame positions each module fills, in calling order;
// MORIX_PLAYER_MODULE_FRAME_HOOK(module, hook): the hooks it fills.
")
# Declared as rows come, out of calling order; position 10 after 3, where a text sort puts it first.
morix_order_module_frame_slots("B|LateModuleStep;A|SecondHook;B|FirstHook;A|FixedModuleStep;B|EarlyModuleStep" "${table}" frame)
expect("no error for sound frame slots" "${frame_error}" "")
expect("the frame slots in calling order, then the hooks in the list's" "${frame_text}"
  "${frame_banner}MORIX_PLAYER_MODULE_FRAME_SLOT(B, EarlyModuleStep) // 1
MORIX_PLAYER_MODULE_FRAME_SLOT(A, FixedModuleStep) // 3
MORIX_PLAYER_MODULE_FRAME_SLOT(B, LateModuleStep) // 10
MORIX_PLAYER_MODULE_FRAME_HOOK(B, FirstHook)
MORIX_PLAYER_MODULE_FRAME_HOOK(A, SecondHook)
")
morix_order_module_frame_slots("" "${table}" none)
expect("no frame slots" "${none_text}" "${frame_banner}")
morix_order_module_frame_slots("A|PaceFrame;A|Unused2;A|Missing;A|EarlyModuleStep;B|EarlyModuleStep;B|FirstHook;C|FirstHook" "${table}" wrong)
expect("frame slots the table does not give, and one slot twice" "${wrong_error}"
  "The module A declares the frame position PaceFrame, which the frame table gives to the player core or to no module
The module A declares the frame position Unused2, which the frame table gives to the player core or to no module
The module A declares the frame slot Missing, which is neither a position nor a hook of the frame table
The modules A and B both declare the frame slot EarlyModuleStep
The modules B and C both declare the frame slot FirstHook
")

# A folder's sources against its rows: the core's positions it names (to read them) pass, a module
# position named but not declared and one declared but not named are errors; hooks are not named
# by position and pass.
morix_check_module_frame_slot_sources(Modules/A "EarlyModuleStep;PaceFrame" "EarlyModuleStep;FirstHook"
  "EarlyModuleStep;FixedModuleStep;LateModuleStep" sound)
expect("sources that match their rows" "${sound}" "")
morix_check_module_frame_slot_sources(Modules/A "EarlyModuleStep;LateModuleStep" "EarlyModuleStep;FixedModuleStep"
  "EarlyModuleStep;FixedModuleStep;LateModuleStep" unmatched)
expect("sources that do not match their rows" "${unmatched}"
  "Modules/A writes the frame position LateModuleStep, which no morix_player_module row of it declares (FRAME_SLOTS)
Modules/A declares the frame position FixedModuleStep (FRAME_SLOTS), which none of its sources names
")

# The sample game's assemblies in start-up order (900 before 1000 numerically), the scripts'
# references among them.
set_property(GLOBAL PROPERTY MORIX_SAMPLE_GAME_ASSEMBLY_ROWS "1000|managed_late|scripts" "90|managed_first|" "900|managed_middle|scripts")
morix_sample_game_module_assemblies(shipped referenced)
expect("the game's module assemblies" "${shipped}" "managed_first;managed_middle;managed_late")
expect("the scripts' references" "${referenced}" "managed_middle;managed_late")
message(STATUS "morix_modules_tests: all cases hold")
