#pragma once
// One internal call of the diagnostics surface through the test assembly (Diagnostics.Call of
// the fixtures): the class and method by name, the first argument given as text or left to the
// fixture's placeholder, and the fixture's description of the answer.

#include <string>

#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix::test
{
inline std::string CallDiagnostics(const char* typeName, const char* methodName, const char* argument = "")
{
    void* arguments[] = {NewManagedString(typeName), NewManagedString(methodName), NewManagedString(argument)};
    return CallForString("Diagnostics", "Call", arguments, 3);
}

struct DiagnosticsCallRow
{
    const char* typeName;
    const char* methodName;
    const char* argument;
    const char* answer;
};
} // namespace morix::test
