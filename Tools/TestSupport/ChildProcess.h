#pragma once
// Runs a test body in a child process: a fresh copy of the process-wide state, for behaviour
// that is computed once per process (kept user folders, for example). The child reports
// through its exit status only, so the body answers true or false.

#include <sys/wait.h>
#include <unistd.h>

namespace morix::test
{
// Whether the body returned true in the child.
template<typename Body>
bool InChildProcess(Body body)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(body() ? 0 : 1);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace morix::test
