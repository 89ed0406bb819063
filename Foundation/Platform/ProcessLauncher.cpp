#include "Foundation/Platform/ProcessLauncher.h"

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Mutex.h"

namespace morix
{
namespace
{
constexpr const char kOpenerProgram[] = "xdg-open";
constexpr int kExecFailedStatus = 255;
constexpr size_t kOutputChunkSize = 256;

struct PendingChildren
{
    Mutex mutex;
    dynamic_array<pid_t> children{kMemUtility};
};

// Never destroyed: a static destructor may still start a program.
PendingChildren& GetPendingChildren()
{
    alignas(PendingChildren) static unsigned char storage[sizeof(PendingChildren)];
    static PendingChildren* pending = new (storage) PendingChildren();
    return *pending;
}

void ReapLocked(PendingChildren& pending)
{
    size_t kept = 0;
    for (size_t i = 0; i < pending.children.size(); ++i)
    {
        const pid_t child = pending.children[i];
        // An error means the child is gone already (reaped elsewhere): forget it too.
        if (waitpid(child, nullptr, WNOHANG) == 0)
            pending.children[kept++] = child;
    }
    pending.children.resize_uninitialized(kept);
}

void RememberChild(pid_t child)
{
    PendingChildren& pending = GetPendingChildren();
    MutexLock lock(pending.mutex);
    pending.children.push_back(child);
}

// What the child of a fork may do: point descriptors, exec, report, end. Everything it touches
// was made before the fork.
[[noreturn]] void ExecProgramOrExit(const char* program, char* const* argumentVector, int reportDescriptor)
{
    execvp(program, argumentVector);
    const int error = errno;
    if (reportDescriptor >= 0)
    {
        ssize_t ignored = write(reportDescriptor, &error, sizeof error);
        (void)ignored;
    }
    _exit(kExecFailedStatus);
}

enum class ExecFailureReport
{
    Logged,
    Silent,
};

// Forks and execs the vector; -1 when the fork failed (errno tells why), else the child's id.
// A logged exec failure is read back from the pipe before returning.
pid_t StartChild(char* const* argumentVector, ExecFailureReport report)
{
    int reportPipe[2] = {-1, -1};
    if (report == ExecFailureReport::Logged && pipe2(reportPipe, O_CLOEXEC) != 0)
        reportPipe[0] = reportPipe[1] = -1;
    const pid_t child = fork();
    if (child == 0)
        ExecProgramOrExit(argumentVector[0], argumentVector, reportPipe[1]);
    const int forkError = errno;
    if (reportPipe[1] >= 0)
        close(reportPipe[1]);
    if (child > 0 && reportPipe[0] >= 0)
    {
        // End of file: the exec worked (the pipe closed with it). An int: the exec's error.
        int error = 0;
        ssize_t got;
        while ((got = read(reportPipe[0], &error, sizeof error)) < 0 && errno == EINTR)
        {
        }
        if (got == static_cast<ssize_t>(sizeof error))
            MORIX_LOG_ERROR("Error: execv(%s): %s", argumentVector[0], std::strerror(error));
    }
    if (reportPipe[0] >= 0)
        close(reportPipe[0]);
    errno = forkError;
    return child;
}

// Answers as the one waitpid does: the child's id, or 0 while it runs, counts as started.
bool WaitOnce(pid_t child, bool waitForExit, int extraFlags)
{
    pid_t answered;
    do
        answered = waitpid(child, nullptr, waitForExit ? 0 : WNOHANG | extraFlags);
    while (answered < 0 && errno == EINTR);
    if (answered == 0)
        RememberChild(child);
    return answered == child || answered == 0;
}

// The vector's texts live in the strings; the pointers in the array.
void BuildArgumentVector(const String& program, const dynamic_array<String>& arguments, bool quote, dynamic_array<String>& texts,
                         dynamic_array<char*>& vector)
{
    texts.reserve(arguments.size() + 1);
    texts.push_back(program);
    for (const String& argument : arguments)
    {
        String text(kMemUtility);
        if (quote)
        {
            text.push_back('"');
            text.Append(argument);
            text.push_back('"');
        }
        else
            text = argument;
        texts.push_back(text);
    }
    vector.reserve(texts.size() + 1);
    for (String& text : texts)
        vector.push_back(text.GetMutableData());
    vector.push_back(nullptr);
}
} // namespace

bool LaunchApplication(const String& program, const dynamic_array<String>& arguments, bool quoteArguments, bool waitForExit)
{
    ReapLaunchedChildren();
    dynamic_array<String> texts(kMemUtility);
    dynamic_array<char*> vector(kMemUtility);
    BuildArgumentVector(program, arguments, quoteArguments, texts, vector);
    const pid_t child = StartChild(vector.data(), ExecFailureReport::Logged);
    if (child < 0)
    {
        MORIX_LOG_ERROR("LaunchApplication failed to launch %s", program.c_str());
        return false;
    }
    return WaitOnce(child, waitForExit, 0);
}

bool LaunchApplication(const String& argument, const String& program)
{
    dynamic_array<String> arguments(kMemUtility);
    arguments.push_back(argument);
    return LaunchApplication(program, arguments, false, false);
}

bool OpenWithDefaultApplication(const String& path) { return LaunchApplication(path, String(kOpenerProgram)); }

void OpenURL(const String& url)
{
    ReapLaunchedChildren();
    char* vector[] = {const_cast<char*>(kOpenerProgram), const_cast<char*>(url.c_str()), nullptr};
    const pid_t child = StartChild(vector, ExecFailureReport::Silent);
    if (child < 0)
    {
        MORIX_LOG_ERROR("Error spawning child process: %s", std::strerror(errno));
        return;
    }
    WaitOnce(child, false, WUNTRACED);
}

bool RunProgramForOutput(const char* path, const char* const* argumentVector, String& output, int& waitStatus)
{
    int outputPipe[2];
    if (path == nullptr || pipe2(outputPipe, O_CLOEXEC) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0)
    {
        // dup2 clears close-on-exec on the copy: the program writes into the pipe.
        if (dup2(outputPipe[1], STDOUT_FILENO) < 0)
            _exit(1);
        execv(path, const_cast<char* const*>(argumentVector));
        _exit(1);
    }
    close(outputPipe[1]);
    if (child < 0)
    {
        close(outputPipe[0]);
        return false;
    }
    bool readFailed = false;
    char chunk[kOutputChunkSize];
    for (;;)
    {
        const ssize_t got = read(outputPipe[0], chunk, sizeof chunk);
        if (got > 0)
            output.Append(chunk, static_cast<size_t>(got));
        else if (got == 0)
            break;
        else if (errno != EINTR && errno != EAGAIN)
        {
            readFailed = true;
            break;
        }
    }
    close(outputPipe[0]);
    int status = 0;
    pid_t answered;
    do
        answered = waitpid(child, &status, 0);
    while (answered < 0 && errno == EINTR);
    waitStatus = status;
    return !readFailed && answered == child;
}

void ReapLaunchedChildren()
{
    PendingChildren& pending = GetPendingChildren();
    MutexLock lock(pending.mutex);
    ReapLocked(pending);
}

size_t GetUnreapedChildCount()
{
    PendingChildren& pending = GetPendingChildren();
    MutexLock lock(pending.mutex);
    return pending.children.size();
}
} // namespace morix
