// The sprite mask test program starts as the player does: the player's layer, then the
// engine's initialisation, where the modules of the player's list register and the classes'
// initialisations run. Then the real scripting runtime boots from the tests' data folder, whose
// binding registration takes the module's internal calls, so that C# scripts drive masks. The
// engine's shutdown cleans the classes and modules up. Child scenarios run instead when asked
// for.
#include "Player/Tests/Fixtures/ScriptedModuleTestMain.h"

int main(int argc, char** argv) { return morix::test::RunScriptedModuleTests(argc, argv); }
