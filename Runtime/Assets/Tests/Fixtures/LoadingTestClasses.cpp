/*
 * Hooks the loading tests' classes into the type registration through one static object.
 */
#include "Runtime/Assets/Tests/Fixtures/LoadingTestClasses.h"

namespace morix::test
{
namespace
{
// Kept out of the header, where every including source would get its own copy.
TestClassRegistration s_LoadingTestClasses(&RegisterLoadingTestClasses);
} // namespace
} // namespace morix::test
