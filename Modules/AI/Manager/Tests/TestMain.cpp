// The navigation manager's test program starts as the player does: the player's layer, then the
// engine's initialisation, where the module registers from the player's list and the navigation
// settings' class initialisation makes the manager; then the real scripting runtime boots from
// the tests' data folder with the module's assembly. The engine's shutdown destroys the manager.
#include "Player/Tests/Fixtures/ScriptedModuleTestMain.h"

int main(int argc, char** argv) { return morix::test::RunScriptedModuleTests(argc, argv); }
