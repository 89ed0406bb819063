// The UI module's test program starts as the player does: the player's layer, then the
// engine's initialisation, where the modules of the player's list register and the canvas class
// makes its manager. Then the real scripting runtime boots from the tests' data folder with the
// module's assembly; it stays out of the manager slot until a test takes it. Child scenarios run
// instead when asked for. The engine's shutdown cleans the classes and modules up.
#include "Player/Tests/Fixtures/ScriptedModuleTestMain.h"

int main(int argc, char** argv) { return morix::test::RunScriptedModuleTests(argc, argv); }
