// The cloth module's test program boots the real scripting runtime once, from its own data
// folder, before any test; the physics manager's class initialisation has started PhysX.
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

int main(int argc, char** argv) { return morix::test::RunScriptingTestProgram(argc, argv); }
