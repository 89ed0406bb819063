// The legacy networking scripting test program boots the real scripting runtime once, from its
// own data folder with the engine's assemblies and the test scripts, before any test.
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

int main(int argc, char** argv) { return morix::test::RunScriptingTestProgram(argc, argv); }
