// The data folder the test runtime boots from differs between the programs that share the
// scripting test fixtures: each program compiles this file itself, with its own
// MORIX_MONO_TEST_DATA_FOLDER, and the other fixtures once for all of them.
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix::test
{
const std::string& BuiltDataFolder()
{
    static const std::string folder = MORIX_MONO_TEST_DATA_FOLDER;
    return folder;
}
} // namespace morix::test
