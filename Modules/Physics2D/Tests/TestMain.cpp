// The 2D physics module's test program starts as the player does: the player's layer (the
// classes initialise, among them the settings, which ask for the solver world), then the
// engine's initialisation, where the modules of the player's list register and the module's
// world object is made. Then the real scripting runtime boots from the tests' data folder, whose
// binding registration takes the module's internal calls, so that C# scripts drive the module
// (the boot manager stays out of its slot unless a test puts it there). The engine's shutdown
// cleans the classes and the modules up. Child scenarios run instead when asked for.
#include "Player/Tests/Fixtures/ScriptedModuleTestMain.h"

int main(int argc, char** argv) { return morix::test::RunScriptedModuleTests(argc, argv); }
