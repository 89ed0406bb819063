// The transport's scripting test program starts as the player does: the player's layer, then
// the engine's initialisation, where the modules of the player's list register. Then the real
// scripting runtime boots from the tests' data folder, whose binding registration takes the
// transport's internal calls, so that C# scripts drive the transport.
#include "Player/Tests/Fixtures/ScriptedModuleTestMain.h"

int main(int argc, char** argv) { return morix::test::RunScriptedModuleTests(argc, argv); }
