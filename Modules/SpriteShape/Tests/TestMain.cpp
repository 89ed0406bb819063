// The sprite-shape test program starts as the player does: the player's layer, then the engine's
// initialisation, where the modules of the player's list register. Then the real scripting
// runtime boots from the tests' data folder, whose binding registration takes the module's
// internal calls, so that C# scripts generate sprite shapes. The engine's shutdown cleans the
// classes and modules up. Child scenarios run instead when asked for.
#include "Player/Tests/Fixtures/ScriptedModuleTestMain.h"

int main(int argc, char** argv) { return morix::test::RunScriptedModuleTests(argc, argv); }
