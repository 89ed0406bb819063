// The audio module's test program boots the real scripting runtime once, from its own data
// folder, before any test (the sample arrays are managed arrays), as the scripting layer's
// program does; its fixtures' child scenarios run instead when asked for.
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

int main(int argc, char** argv) { return morix::test::RunScriptingTestProgram(argc, argv); }
