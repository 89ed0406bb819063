#pragma once
// The player's entry run inside the test program, in a process of its own: the test starts
// the program with MORIX_PLAYER_ENTRY_SCENARIO in its environment and argv[0] naming the
// player whose data folder it uses; the program then runs PlayerEntry with recording doubles
// in place of the engine's own start-up, prints each step it reaches as "step N", and ends
// with the entry's exit code.

#include <string>
#include <utility>
#include <vector>

#include "Tools/TestSupport/ChildProgram.h"

namespace morix::test
{
constexpr const char kEntryScenarioVariable[] = "MORIX_PLAYER_ENTRY_SCENARIO";

bool RunEntryScenarioIfRequested(int argc, char** argv, int& status);
// The quit sequence over a made-up engine, in a process of its own ("quit"): it prints what
// each step left behind (PlayerPauseTests.cpp).
int RunQuitScenario(int argc, char** argv);
// The player's own start-up on the game argv[0] names ("builtin-shaders"): once the engine's
// graphics are up it prints which shaders the engine found by name (PlayerBuiltinShadersTests.cpp).
int RunBuiltinShadersScenario(int argc, char** argv);
// The player's own start-up on the game argv[0] names ("scene-reloads"): before the main loop
// the first scene is loaded again and again, and the device's counts printed each time
// (PlayerSceneReloadTests.cpp).
int RunSceneReloadsScenario(int argc, char** argv);
// The player's own start-up on the game argv[0] names ("physics2d"): before the main loop frames
// run until the 2D world has stepped its scene body 50 times, and the body's height is printed
// (Physics2DPlayerTests.cpp).
int RunPhysics2DScenario(int argc, char** argv);
// The player's own start-up on the game argv[0] names ("contacts2d"): before the main loop frames
// run until the 2D world has taken 100 fixed steps with the contact scene, and the managed
// collision records' field offsets are printed (Physics2DContactPlayerTests.cpp).
int RunContacts2DScenario(int argc, char** argv);
// The player's own start-up on the game argv[0] names ("physics3d"): before the main loop frames
// run until the physics scene has taken 120 fixed steps, and the falling box's heights are printed
// (PhysicsPlayerTests.cpp).
int RunPhysics3DScenario(int argc, char** argv);
// The player's own start-up on the game argv[0] names ("animator"): before the main loop it prints
// what the scene's Animator built when it loaded, runs frames with its graph in the director's
// phases, and prints what stands after them (AnimatorPlayerTests.cpp).
int RunAnimatorScenario(int argc, char** argv);
// The same start-up ("animatorassets"): before the main loop it prints the animation assets the
// scene's data holds, what the Animator bound and, after frames, where the arm stands
// (AnimatorAssetsPlayerTests.cpp).
int RunAnimatorAssetsScenario(int argc, char** argv);
// The same start-up ("joints3d"): frames run until the physics scene has taken 200 fixed steps,
// and where the jointed bodies rest is printed (PhysicsPlayerTests.cpp).
int RunJoints3DScenario(int argc, char** argv);
// The same start-up ("vehicles3d"): what the loaded car's wheels built, where the car rests after
// 100 fixed steps and how far its rear wheels drive it in 100 more (PhysicsPlayerTests.cpp).
int RunVehicles3DScenario(int argc, char** argv);
// The same with a collider kept from before the first scene ("vehicles3d-kept").
int RunVehicles3DKeptScenario(int argc, char** argv);
// The player's own start-up on the game argv[0] names ("legacy-animation"): before the main loop
// two game objects get Animation components playing a looping clip, frames run, and their
// positions are printed (LegacyAnimationPlayerTests.cpp).
int RunLegacyAnimationScenario(int argc, char** argv);
// The same start-up ("tree-wind"): before the main loop a wind zone and a tree prefab's instance
// are added, frames run, and the tree's wind values are printed each frame (TreeWindPlayerTests.cpp).
int RunTreeWindScenario(int argc, char** argv);

// Runs the scenario with the player path as argv[0] and the options after it; with an error file
// the standard error goes there (see RunProgram).
ChildResult RunEntryScenario(const char* scenario, const std::string& playerPath, const std::vector<std::string>& options,
                             const std::vector<std::pair<std::string, std::string>>& environment, const std::string& errorFile = {});
} // namespace morix::test
