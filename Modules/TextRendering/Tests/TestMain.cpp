// The text rendering module's test program starts as the player does: the player's layer, then
// the engine's initialisation, where the module's classes register, so the type registry starts
// and stops the font engine with the Font class. Then the real scripting runtime boots from the
// tests' data folder with the module's assembly; it stays out of the manager slot until a test
// takes it. Child scenarios run instead when asked for.
#include "Player/Tests/Fixtures/ScriptedModuleTestMain.h"

int main(int argc, char** argv) { return morix::test::RunScriptedModuleTests(argc, argv); }
