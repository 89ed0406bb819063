#pragma once
// Runs a test body in a child process: a fresh copy of the process-wide state, for behaviour
// that is computed once per process (kept user folders, for example). The child reports
// through its exit status only, so the body answers true or false. The child has the time
// limit of ChildProgram.h: past it the test fails with its stacks.

#include <unistd.h>

#include <chrono>

#include "Tools/TestSupport/ChildProgram.h"

namespace morix::test
{
// Whether the body returned true in the child.
template<typename Body>
bool InChildProcess(Body body, std::chrono::milliseconds timeLimit = kChildTimeLimit)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(body() ? 0 : 1);
    if (child < 0)
        return false;
    return WaitForChild(child, timeLimit).exitCode == 0;
}
} // namespace morix::test
