// The scripting runtime's test program boots the real runtime once, from its own data folder,
// before any test; child scenarios (MonoTestRuntime.h) run instead when asked for.
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

int main(int argc, char** argv) { return morix::test::RunScriptingTestProgram(argc, argv); }
