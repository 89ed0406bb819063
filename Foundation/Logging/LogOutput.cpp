#include "Foundation/Logging/LogOutput.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Platform/ProcessLauncher.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Threads/Mutex.h"

namespace morix
{
namespace
{
constexpr int kDefaultLongTextLine = 1023;

// Both locks are made on first use and never destroyed: records may be posted from static
// initialisers and destructors of any module.
Mutex& TargetMutex()
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}

Mutex& ListenerMutex()
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}

FILE* s_LogTarget = nullptr;
// The target's descriptor, for writers that may take no lock and use no stdio (the crash
// report). Changed under TargetMutex with the target; read without it.
std::atomic<int> s_LogTargetDescriptor{STDOUT_FILENO};
// The file SetLogFile opened; it may outlive its time as the target (after "-") and is
// closed when the next log file is opened.
FILE* s_OpenedLogFile = nullptr;
char* s_LogFilePath = nullptr;
constinit UpCallSlot<const LogOutputHooks*> s_LogOutputHooks;

FILE* ResolveTargetLocked()
{
    if (s_LogTarget != nullptr)
        return s_LogTarget;
    const LogOutputHooks* hooks = s_LogOutputHooks.Get();
    if (hooks != nullptr && hooks->playerSettingsPresent != nullptr && hooks->playerSettingsPresent())
        s_LogTarget = stdout;
    return stdout;
}

void SetTargetLocked(FILE* target)
{
    s_LogTarget = target;
    s_LogTargetDescriptor.store(target != nullptr ? fileno(target) : STDOUT_FILENO, std::memory_order_release);
}

// Copies are made and freed outside TargetMutex: the memory system may log, and a
// listener holding ListenerMutex may be waiting for TargetMutex.
char* CopyPath(const char* path, size_t length)
{
    if (path == nullptr)
        return nullptr;
    char* copy = static_cast<char*>(MORIX_MALLOC(kMemLog, length + 1));
    if (copy != nullptr)
    {
        std::memcpy(copy, path, length);
        copy[length] = '\0';
    }
    return copy;
}

void FreePath(char* path)
{
    if (path != nullptr)
        MORIX_FREE(kMemLog, path);
}

void ReplaceLogFilePath(const char* path, size_t length)
{
    char* copy = CopyPath(path, length);
    char* old;
    {
        MutexLock lock(TargetMutex());
        old = s_LogFilePath;
        s_LogFilePath = copy;
    }
    FreePath(old);
}

LogListener* s_Listeners = nullptr;
uint32_t s_ListenerCount = 0;
uint32_t s_ListenerCapacity = 0;
FILE* s_ListenerFile = nullptr;

void WriteToListenerFile(LogType, const char* format, va_list arguments)
{
    // Runs under ListenerMutex, which CloseLogListenerFile takes too.
    if (s_ListenerFile == nullptr)
        return;
    std::vfprintf(s_ListenerFile, format, arguments);
    std::fflush(s_ListenerFile);
}

bool AppendListenerLocked(LogListener listener)
{
    if (s_ListenerCount == s_ListenerCapacity)
    {
        const uint32_t capacity = s_ListenerCapacity == 0 ? 8 : s_ListenerCapacity * 2;
        LogListener* grown = static_cast<LogListener*>(MORIX_MALLOC(kMemLog, capacity * sizeof(LogListener)));
        if (grown == nullptr)
            return false;
        if (s_ListenerCount != 0)
            std::memcpy(grown, s_Listeners, s_ListenerCount * sizeof(LogListener));
        // A listener logging from inside the allocation above still saw the old array.
        LogListener* old = s_Listeners;
        s_Listeners = grown;
        s_ListenerCapacity = capacity;
        if (old != nullptr)
            MORIX_FREE(kMemLog, old);
    }
    s_Listeners[s_ListenerCount++] = listener;
    return true;
}

bool ContainsListenerLocked(LogListener listener)
{
    for (uint32_t i = 0; i < s_ListenerCount; ++i)
        if (s_Listeners[i] == listener)
            return true;
    return false;
}

// A log file that cannot be used is said once on the standard error, with the system's
// reason, and the log goes on on the standard output: nothing of it is lost silently.
void ReportLogFileFallbackLocked(const char* step, const char* path, int error)
{
    std::fprintf(stderr, "Unable to %s the log file %s: %s; logging to the standard output instead\n", step, path != nullptr ? path : "",
                 std::strerror(error));
    std::fflush(stderr);
}

// A write to the log file failed (a full disk, a file that takes no writes): the file is given
// up for the standard output. Runs under TargetMutex.
void FallBackFromLogFileLocked(int error)
{
    ReportLogFileFallbackLocked("write", s_LogFilePath, error);
    if (s_OpenedLogFile != nullptr)
    {
        std::fclose(s_OpenedLogFile);
        s_OpenedLogFile = nullptr;
    }
    SetTargetLocked(stdout);
}

int s_SavedStandardOutput = -1;
fpos_t s_SavedStandardOutputPosition;

void WritePlain(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WritePlain(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    WriteConsoleV(kConsolePlain, format, arguments);
    va_end(arguments);
}
} // namespace

void WriteConsoleV(ConsoleKind kind, const char* format, va_list arguments)
{
    if (format == nullptr)
        return;
    if (ConsoleHook hook = GetConsoleHook())
    {
        va_list copy;
        va_copy(copy, arguments);
        const bool write = hook(kind, format, copy);
        va_end(copy);
        if (!write)
            return;
    }
    MutexLock lock(TargetMutex());
    FILE* out = ResolveTargetLocked();
    va_list copy;
    va_copy(copy, arguments);
    std::vfprintf(out, format, copy);
    va_end(copy);
    if (std::fflush(out) == 0 && !std::ferror(out))
        return;
    if (out != s_OpenedLogFile)
        return;
    // The text that did not reach the file goes to the standard output with the rest.
    FallBackFromLogFileLocked(errno);
    va_copy(copy, arguments);
    std::vfprintf(stdout, format, copy);
    va_end(copy);
    std::fflush(stdout);
}

void LogPrintf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    WriteConsoleV(kConsolePlain, format, arguments);
    va_end(arguments);
}

void ConsolePrintLine(const char* text) { WritePlain("%s\n", text != nullptr ? text : ""); }

void ConsoleErrorPrintf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    WriteConsoleV(kConsoleError, format, arguments);
    va_end(arguments);
}

void ConsoleAssertPrintf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    WriteConsoleV(kConsoleAssert, format, arguments);
    va_end(arguments);
}

void ConsoleWarningPrintf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    WriteConsoleV(kConsoleWarning, format, arguments);
    va_end(arguments);
}

void ConsoleLogPrintf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    WriteConsoleV(kConsoleLog, format, arguments);
    va_end(arguments);
}

void ConsoleLogPrintfV(const char* format, va_list arguments) { WriteConsoleV(kConsoleLog, format, arguments); }

void LogPrintLongText(const char* text, int maxLine)
{
    if (text == nullptr)
        return;
    if (maxLine < 1)
    {
        if (maxLine != -1)
            MORIX_LOG_ERROR("LogPrintLongText: line limit %d is below 1; using %d", maxLine, kDefaultLongTextLine);
        maxLine = kDefaultLongTextLine;
    }
    const size_t limit = static_cast<size_t>(maxLine);

    char stackChunk[kDefaultLongTextLine + 1];
    char* chunk = stackChunk;
    if (limit > kDefaultLongTextLine)
    {
        chunk = static_cast<char*>(MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, limit + 1, 16));
        if (chunk == nullptr)
        {
            MORIX_LOG_ERROR("LogPrintLongText: no memory for lines of %d characters", maxLine);
            return;
        }
    }

    const char* cursor = text;
    cursor += std::strspn(cursor, "\r\n");
    while (*cursor != '\0')
    {
        size_t length = std::strcspn(cursor, "\r\n");
        if (length > limit)
            length = limit;
        std::memcpy(chunk, cursor, length);
        chunk[length] = '\0';
        WritePlain("%s\n", chunk);
        cursor += length;
        cursor += std::strspn(cursor, "\r\n");
    }

    if (chunk != stackChunk)
        MORIX_FREE(kMemTempAlloc, chunk);
}

void SetLogFile(const char* path)
{
    if (path == nullptr || path[0] == '\0' || std::strcmp(path, "-") == 0)
    {
        MutexLock lock(TargetMutex());
        SetTargetLocked(stdout);
        return;
    }
    char* copy = CopyPath(path, std::strlen(path));
    char* old;
    {
        MutexLock lock(TargetMutex());
        // Only a file opened here is closed; the standard output never is.
        if (s_OpenedLogFile != nullptr)
            std::fclose(s_OpenedLogFile);
        old = s_LogFilePath;
        s_LogFilePath = copy;
        s_OpenedLogFile = std::fopen(copy != nullptr ? copy : path, "we");
        SetTargetLocked(s_OpenedLogFile);
        if (s_OpenedLogFile == nullptr)
            ReportLogFileFallbackLocked("open", path, errno);
    }
    // Freed last: the path given may be the recorded path's own text.
    FreePath(old);
}

FILE* GetConsoleFile()
{
    MutexLock lock(TargetMutex());
    return ResolveTargetLocked();
}

int GetLogOutputDescriptor() { return s_LogTargetDescriptor.load(std::memory_order_acquire); }

bool HoldLogOutputForReport()
{
    // The writers hold the target's lock for the whole of a line and it is never given back, so
    // they wait until the process ends; the lock is recursive, so the reporting thread's own
    // lines still pass.
    constexpr int kAttempts = 100;
    const timespec pause{0, 1000000};
    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        if (TargetMutex().TryLock())
            return true;
        nanosleep(&pause, nullptr);
    }
    return false;
}

const char* GetLogFilePath()
{
    MutexLock lock(TargetMutex());
    return s_LogFilePath != nullptr ? s_LogFilePath : "";
}

void SetLogFilePath(const char* path) { ReplaceLogFilePath(path, path != nullptr ? std::strlen(path) : 0); }

void SetLogFilePath(const String& path) { ReplaceLogFilePath(path.c_str(), path.length()); }

void ClearLogFilePath() { ReplaceLogFilePath(nullptr, 0); }

bool HasLogFilePath()
{
    MutexLock lock(TargetMutex());
    return s_LogFilePath != nullptr;
}

void SetLogOutputHooks(const LogOutputHooks* hooks) { s_LogOutputHooks.Set(hooks); }
const LogOutputHooks* GetLogOutputHooks() { return s_LogOutputHooks.Get(); }

void AddLogListener(LogListener listener)
{
    if (listener == nullptr)
    {
        MORIX_LOG_ERROR("AddLogListener: a null listener is ignored");
        return;
    }
    bool added;
    {
        MutexLock lock(ListenerMutex());
        added = AppendListenerLocked(listener);
    }
    if (!added)
        MORIX_LOG_ERROR("AddLogListener: no memory for the listener list");
}

void RemoveLogListener(LogListener listener)
{
    MutexLock lock(ListenerMutex());
    uint32_t kept = 0;
    for (uint32_t i = 0; i < s_ListenerCount; ++i)
    {
        if (s_Listeners[i] != listener)
            s_Listeners[kept++] = s_Listeners[i];
    }
    s_ListenerCount = kept;
}

void NotifyLogListeners(LogType type, const char* format, ...)
{
    if (format == nullptr)
        return;
    va_list arguments;
    va_start(arguments, format);
    MutexLock lock(ListenerMutex());
    // Count and array are read afresh each step: a listener may add or remove listeners.
    for (uint32_t i = 0; i < s_ListenerCount; ++i)
    {
        va_list copy;
        va_copy(copy, arguments);
        s_Listeners[i](type, format, copy);
        va_end(copy);
    }
    va_end(arguments);
}

void AddLogFileListener(FILE* openFile)
{
    if (openFile == nullptr)
    {
        MORIX_LOG_ERROR("AddLogFileListener: no file to write to");
        return;
    }
    bool added = true;
    {
        MutexLock lock(ListenerMutex());
        s_ListenerFile = openFile;
        if (!ContainsListenerLocked(&WriteToListenerFile))
            added = AppendListenerLocked(&WriteToListenerFile);
    }
    if (!added)
        MORIX_LOG_ERROR("AddLogFileListener: no memory for the listener list");
}

void CloseLogListenerFile()
{
    MutexLock lock(ListenerMutex());
    if (s_ListenerFile != nullptr)
    {
        std::fclose(s_ListenerFile);
        s_ListenerFile = nullptr;
    }
}

void ShutdownLogOutput()
{
    LogListener* listeners;
    {
        MutexLock lock(ListenerMutex());
        listeners = s_Listeners;
        s_Listeners = nullptr;
        s_ListenerCount = 0;
        s_ListenerCapacity = 0;
    }
    if (listeners != nullptr)
        MORIX_FREE(kMemLog, listeners);
    FreeLogPathState();
}

void FreeLogPathState() { ReplaceLogFilePath(nullptr, 0); }

void OpenLogFileExternally()
{
    // The path changes on the main thread only, which is where this runs.
    const String path(GetLogFilePath(), kMemLog);
    OpenWithDefaultApplication(path);
}

void RestoreStandardOutput()
{
    std::fflush(stdout);
    if (s_SavedStandardOutput == -1)
        return;
    dup2(s_SavedStandardOutput, STDOUT_FILENO);
    close(s_SavedStandardOutput);
    std::clearerr(stdout);
    std::fsetpos(stdout, &s_SavedStandardOutputPosition);
    s_SavedStandardOutput = -1;
}

void WriteToStandardOutput(const void* bytes, size_t count)
{
    if (bytes == nullptr || count == 0)
        return;
    if (s_SavedStandardOutput != -1)
    {
        const char* cursor = static_cast<const char*>(bytes);
        while (count > 0)
        {
            const ssize_t written = write(s_SavedStandardOutput, cursor, count);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return;
            cursor += written;
            count -= static_cast<size_t>(written);
        }
        return;
    }
    std::fwrite(bytes, 1, count, stdout);
    std::fflush(stdout);
}
} // namespace morix
