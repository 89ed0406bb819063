/*
 * Turns a message into a log record, adds the stack trace its log type asks for and delivers it
 * synchronously on the calling thread. PostLogMessageFormat formats the text for PostLogMessage,
 * which fills a record for PostLogRecord; that one collects traces and calls DispatchLogRecord,
 * where the message hook, callbacks, listeners, console and observer follow in turn. A per-thread
 * depth bounds the recursion when a receiver logs. Hooks and trace settings are atomics read anew
 * for each record. Texts given to receivers may live in temporary strings, so a receiver that
 * keeps one must copy it.
 */
#include "Foundation/Logging/Log.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Platform/NativeStackTrace.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Threads/MainThread.h"

namespace morix
{
namespace
{
constexpr int kMaxReentryDepth = 2;
constexpr size_t kFormatStackBufferSize = 1024;
constexpr size_t kErrorPrefixSize = 128;

// The depth lives in a thread-local key. The key is made on first use (which may be a
// static initialiser of another module that logs before this one is set up) and made
// anew by the runtime clean-up, so every thread's depth reads 0 again. After the key is
// deleted at process exit, a plain thread-local counter stands in for it.
constexpr int kDepthKeyNone = -1;
// Both marks are negative, so one test for key < 0 selects the fallback counter. Only
// kDepthKeyNone lets AcquireDepthKey make a key; this one stops it from making another after the
// module's destructor has run.
constexpr int kDepthKeyDeleted = -2;
// Constant-initialised, so it already holds kDepthKeyNone when another module's static initialiser
// logs.
std::atomic<int> s_DepthKey{kDepthKeyNone};
thread_local int t_FallbackDepth = 0;

int AcquireDepthKey()
{
    int key = s_DepthKey.load(std::memory_order_acquire);
    if (key != kDepthKeyNone)
        return key;
    pthread_key_t created;
    // The caller falls back to the plain counter for now, and the next call tries to make the key
    // again.
    if (pthread_key_create(&created, nullptr) != 0)
        return kDepthKeyNone;
    int expected = kDepthKeyNone;
    if (s_DepthKey.compare_exchange_strong(expected, static_cast<int>(created), std::memory_order_acq_rel))
        return static_cast<int>(created);
    // Another thread made the key first.
    pthread_key_delete(created);
    // The failed exchange has written the winner's key into expected.
    return expected;
}

int ReadDepth()
{
    const int key = AcquireDepthKey();
    if (key < 0)
        return t_FallbackDepth;
    // The depth is stored in the pointer value itself. A thread that has not written the slot
    // reads null, which is depth 0.
    return static_cast<int>(reinterpret_cast<intptr_t>(pthread_getspecific(static_cast<pthread_key_t>(key))));
}

void WriteDepth(int depth)
{
    const int key = AcquireDepthKey();
    if (key < 0)
    {
        t_FallbackDepth = depth;
        return;
    }
    pthread_setspecific(static_cast<pthread_key_t>(key), reinterpret_cast<void*>(static_cast<intptr_t>(depth)));
}

void RecreateDepthSlot(void*)
{
    pthread_key_t fresh;
    // When no new key can be had, the old one stays in use with the depths it holds.
    if (pthread_key_create(&fresh, nullptr) != 0)
        return;
    // The fresh key is published before the old one is deleted, so a lookup that starts after the
    // exchange gets a live key.
    const int old = s_DepthKey.exchange(static_cast<int>(fresh), std::memory_order_acq_rel);
    if (old >= 0)
        pthread_key_delete(static_cast<pthread_key_t>(old));
}

struct LogModuleRegistration
{
    uint64_t ticket;

    LogModuleRegistration()
    {
        AcquireDepthKey();
        ticket =
            RegisterRuntimeInitializeAndCleanup::Register(nullptr, &RecreateDepthSlot, kRuntimeInitializeOrderThreadLocalSlots, nullptr);
    }

    ~LogModuleRegistration()
    {
        // Unregistering comes first, so that a later clean-up cannot put a fresh key over the
        // deleted mark.
        RegisterRuntimeInitializeAndCleanup::Unregister(ticket);
        const int old = s_DepthKey.exchange(kDepthKeyDeleted, std::memory_order_acq_rel);
        if (old >= 0)
            pthread_key_delete(static_cast<pthread_key_t>(old));
    }
};
LogModuleRegistration s_LogModuleRegistration;

// Indexed by LogType and constant-initialised, so records posted during static initialisation find
// the defaults. ResetStackTraceTypesToDefaults restores the same values and must be changed
// together with this table.
std::atomic<int32_t> s_StackTraceTypes[kStackTraceTypeCount] = {
    kStackTraceScriptOnly, kStackTraceScriptOnly, kStackTraceScriptOnly, kStackTraceNone, kStackTraceScriptOnly, kStackTraceScriptOnly,
};

// The hooks are stored with release and loaded with acquire ordering, so whatever the installing
// thread prepared beforehand is visible to the thread that calls the hook.
std::atomic<ConsoleHook> s_ConsoleHook{nullptr};
std::atomic<LogRecordObserver> s_RecordObserver{nullptr};
std::atomic<ScriptStackTraceProvider> s_ScriptStackTraceProvider{nullptr};
std::atomic<RemoveMessagesHook> s_RemoveMessagesHook{nullptr};
std::atomic<LogMessageHook> s_MessageHook{nullptr};

StackTraceLogType StackTraceTypeOf(LogType type)
{
    // The index is not checked: LogTypeFromMode has to answer a value within the table.
    return static_cast<StackTraceLogType>(s_StackTraceTypes[type].load(std::memory_order_relaxed));
}

bool IsValidStackTraceType(StackTraceLogType value)
{
    return value == kStackTraceNone || value == kStackTraceScriptOnly || value == kStackTraceFull;
}

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The attribute sits on a separate declaration because GCC does not accept it after the declarator
// of a function definition.
void WriteConsole(ConsoleKind kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WriteConsole(ConsoleKind kind, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    WriteConsoleV(kind, format, arguments);
    va_end(arguments);
}

// The record's text with its trace, when it carries one: "message\ntrace".
void ComposeWithTrace(String& out, const char* message, const char* trace)
{
    out.AppendCString(message);
    // Null and "" differ here. A null trace adds nothing, while an empty one still adds the line
    // break, so "boom" becomes "boom\n" and DispatchLogRecord lays it out as multi-line text.
    if (trace != nullptr)
    {
        out.push_back('\n');
        out.AppendCString(trace);
    }
}
} // namespace

void PostLogMessage(const char* message, int32_t errorNumber, const char* file, int32_t line, LogMode mode, int32_t instanceID,
                    int32_t identifier, uint64_t reserved)
{
    LogRecord record;
    record.message = OrEmpty(message);
    record.strippedStackTrace = "";
    record.stackTrace = "";
    record.errorNumber = errorNumber;
    record.file = OrEmpty(file);
    record.line = line;
    record.mode = mode;
    record.instanceID = instanceID;
    record.identifier = identifier;
    record.reserved = reserved;
    // When this is false, DispatchLogRecord skips the engine callbacks but still serves the
    // listeners, the console and the observer.
    record.invokeCallbacks = true;
    PostLogRecord(record);
}

void PostAssertMessage(const char* message, const char* file, int32_t line)
{
    // The error number must be 0: any other value takes the error branch of DispatchLogRecord,
    // which leaves out the "Assertion failed: " prefix.
    PostLogMessage(message, 0, file, line, kLogModeAssert, 0, 0, 0);
}

void PostLogRecord(const LogRecord& record)
{
    LogRecord copy = record;
    copy.message = OrEmpty(copy.message);
    copy.file = OrEmpty(copy.file);
    // Traces already in the given record are dropped here. A record that brings its own goes
    // straight to DispatchLogRecord.
    copy.strippedStackTrace = "";
    copy.stackTrace = "";
    const LogType type = LogTypeFromMode(copy.mode);
    const StackTraceLogType traceType = (copy.mode & kLogModeNoStackTrace) ? kStackTraceNone : StackTraceTypeOf(type);

    // These strings are declared outside the branches because copy points into them until
    // DispatchLogRecord returns.
    String strippedTrace(kMemTempAlloc);
    String fullTrace(kMemTempAlloc);
    String file(kMemTempAlloc);
    if (traceType == kStackTraceScriptOnly)
    {
        if (ScriptStackTraceProvider provider = s_ScriptStackTraceProvider.load(std::memory_order_acquire))
        {
            // The provider starts from the posted location and may replace it with another. The
            // c_str pointers are taken only after the call, since writing to a string can move its
            // buffer.
            file = copy.file;
            int32_t line = copy.line;
            provider(copy.message, strippedTrace, fullTrace, copy.errorNumber, file, line, copy.mode, copy.instanceID);
            copy.file = file.c_str();
            copy.line = line;
            copy.strippedStackTrace = strippedTrace.c_str();
            copy.stackTrace = fullTrace.c_str();
        }
    }
    else if (traceType == kStackTraceFull)
    {
        // A native trace has no separate stripped form, so both fields share the one text.
        fullTrace = GetStacktrace(0);
        copy.strippedStackTrace = fullTrace.c_str();
        copy.stackTrace = fullTrace.c_str();
    }
    DispatchLogRecord(copy);
}

void DispatchLogRecord(const LogRecord& given)
{
    // Receivers may rely on a message and a file; a record without them is given "".
    LogRecord filled;
    const bool complete = given.message != nullptr && given.file != nullptr;
    if (!complete)
    {
        filled = given;
        filled.message = OrEmpty(given.message);
        filled.file = OrEmpty(given.file);
    }
    const LogRecord& unhooked = complete ? given : filled;
    const LogType type = LogTypeFromMode(unhooked.mode);

    const int depth = ReadDepth();
    // A plain record reads depth 0 and writes 1; one posted by its receivers reads 1 and writes 2;
    // one posted from there reads 2 and is dropped without notice.
    if (depth >= kMaxReentryDepth)
        return;
    // The depth is lowered only at the end of the function, so an early return added below would
    // leave this thread's depth raised and in time silence it.
    WriteDepth(depth + 1);

    // The message hook rewrites the texts before anything sees them.
    LogRecord rewritten;
    String hookedMessage(kMemTempAlloc);
    String hookedStrippedTrace(kMemTempAlloc);
    String hookedTrace(kMemTempAlloc);
    // Loaded once, because the same value later decides which record is used. A hook installed or
    // removed meanwhile takes effect with the next record.
    const LogMessageHook hook = s_MessageHook.load(std::memory_order_acquire);
    if (hook != nullptr)
    {
        rewritten = unhooked;
        hookedMessage = unhooked.message;
        hookedStrippedTrace = OrEmpty(unhooked.strippedStackTrace);
        hookedTrace = OrEmpty(unhooked.stackTrace);
        hook(hookedMessage, hookedStrippedTrace, hookedTrace);
        rewritten.message = hookedMessage.c_str();
        // A null trace stays null, so that ComposeWithTrace adds no line break for it.
        rewritten.strippedStackTrace = unhooked.strippedStackTrace != nullptr ? hookedStrippedTrace.c_str() : nullptr;
        rewritten.stackTrace = unhooked.stackTrace != nullptr ? hookedTrace.c_str() : nullptr;
    }
    const LogRecord& record = hook != nullptr ? rewritten : unhooked;

    const char* message = record.message;
    const char* file = record.file;

    if (record.invokeCallbacks)
        GetEngineCallbacks().log.Invoke(record, type, CurrentThreadIsMainThread());

    String fullText(kMemTempAlloc);
    String strippedText(kMemTempAlloc);
    ComposeWithTrace(fullText, message, record.stackTrace);

    // The error number is tested before the type, so an assert that carries one is reported as an
    // error. Message "open failed" with number 2 reaches the listeners as "open failed (Error:
    // 2)", while the observer gets the text without that suffix and the number as its own
    // argument.
    if (record.errorNumber != 0)
    {
        ComposeWithTrace(strippedText, message, record.strippedStackTrace);
        NotifyLogListeners(type, "%s (Error: %d)\n\n", message, record.errorNumber);
    }
    else if (type == kLogTypeAssert)
    {
        // The observer gets the prefixed text as well.
        strippedText.AppendCString("Assertion failed: ");
        ComposeWithTrace(strippedText, message, record.strippedStackTrace);
        // Here the listeners receive the stripped trace too; in the other two branches they get
        // the message alone.
        NotifyLogListeners(type, "%s\n\n", strippedText.c_str());
    }
    else
    {
        ComposeWithTrace(strippedText, message, record.strippedStackTrace);
        NotifyLogListeners(type, "%s\n\n", message);
    }

    const ConsoleKind kind = ConsoleKindFromMode(record.mode);
    // The setting of the log type decides, not the trace of this record, so one posted with
    // kLogModeNoStackTrace can still get its location line. Script errors and warnings get it even
    // when their type is set to None.
    if (StackTraceTypeOf(type) != kStackTraceNone || (record.mode & (kLogModeScriptError | kLogModeWarning)))
    {
        const bool multiLine = std::strchr(fullText.c_str(), '\n') != nullptr;
        char errorPrefix[kErrorPrefixSize] = "";
        if (record.errorNumber != 0)
            std::snprintf(errorPrefix, sizeof errorPrefix, "Error: %i ", record.errorNumber);
        WriteConsole(kind, "%s %s(%sFilename: %s Line: %i)%s", fullText.c_str(), multiLine ? "\n" : "", errorPrefix, file, record.line,
                     multiLine ? "\n\n" : "\n");
    }
    else
        WriteConsole(kind, "%s\n", message);

    // The observer still runs inside the raised depth, so records it posts count as nested.
    if (LogRecordObserver observer = s_RecordObserver.load(std::memory_order_acquire))
        observer(strippedText.c_str(), record.errorNumber, file, record.line, record.mode, record.instanceID, record.identifier,
                 record.reserved);

    // Read again: the runtime clean-up may have given this thread a fresh slot meanwhile.
    const int current = ReadDepth();
    // A fresh slot reads 0, and going down to -1 would let one level too many through later.
    WriteDepth(current > 0 ? current - 1 : 0);
}

// Unlike PostLogRecord, this collects no traces and passes on those in the record as they are.
void WriteLogRecordToOutputs(const LogRecord& record) { DispatchLogRecord(record); }

void PostLogMessageFormat(LogMode mode, int32_t instanceID, const char* file, int32_t line, const char* format, ...)
{
    if (format == nullptr)
    {
        PostLogMessage("", 0, file, line, mode, instanceID, 0, 0);
        return;
    }
    char buffer[kFormatStackBufferSize];
    va_list arguments;
    va_start(arguments, format);
    va_list retry;
    // The first vsnprintf uses up arguments, so a second pass over a long text needs its own copy.
    // Both ways out below must end it.
    va_copy(retry, arguments);
    // The result leaves out the terminator: 1023 characters still fit the 1024-byte buffer, while
    // 1024 take the heap path.
    const int needed = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);

    // After a formatting error the buffer's content cannot be relied on, so an empty message is
    // posted with the same mode and location.
    if (needed < 0)
        buffer[0] = '\0';
    else if (static_cast<size_t>(needed) >= sizeof buffer)
    {
        const size_t size = static_cast<size_t>(needed) + 1;
        char* whole = static_cast<char*>(MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, size, 16));
        if (whole != nullptr)
        {
            std::vsnprintf(whole, size, format, retry);
            va_end(retry);
            PostLogMessage(whole, 0, file, line, mode, instanceID, 0, 0);
            // Dispatch has finished when PostLogMessage returns, so the block is no longer needed
            // by it.
            MORIX_FREE(kMemTempAlloc, whole);
            return;
        }
    }
    va_end(retry);
    // Reached with a text that fitted, an empty one after an error, or the first 1023 characters
    // when the block could not be allocated.
    PostLogMessage(buffer, 0, file, line, mode, instanceID, 0, 0);
}

int GetLogReentryDepth() { return ReadDepth(); }

void SetStackTraceType(int index, StackTraceLogType value)
{
    if (index < 0 || index >= kStackTraceTypeCount)
    {
        MORIX_LOG_ERROR("SetStackTraceType: index %d is out of range 0..%d", index, kStackTraceTypeCount - 1);
        return;
    }
    if (!IsValidStackTraceType(value))
    {
        MORIX_LOG_ERROR("SetStackTraceType: %d is not a stack trace type", static_cast<int>(value));
        return;
    }
    // Relaxed ordering is enough because the value stands alone and publishes no other data.
    s_StackTraceTypes[index].store(value, std::memory_order_relaxed);
}

StackTraceLogType GetStackTraceType(int index)
{
    if (index < 0 || index >= kStackTraceTypeCount)
    {
        MORIX_LOG_ERROR("GetStackTraceType: index %d is out of range 0..%d", index, kStackTraceTypeCount - 1);
        return kStackTraceNone;
    }
    return static_cast<StackTraceLogType>(s_StackTraceTypes[index].load(std::memory_order_relaxed));
}

void SetAllStackTraceTypes(StackTraceLogType value)
{
    if (!IsValidStackTraceType(value))
    {
        MORIX_LOG_ERROR("SetAllStackTraceTypes: %d is not a stack trace type", static_cast<int>(value));
        return;
    }
    // The entries change one at a time, so a record posted meanwhile may see some types with the
    // new value and others with the old.
    for (std::atomic<int32_t>& entry : s_StackTraceTypes)
        entry.store(value, std::memory_order_relaxed);
}

void ResetStackTraceTypesToDefaults()
{
    for (int i = 0; i < kStackTraceTypeCount; ++i)
        s_StackTraceTypes[i].store(i == kLogTypeLog ? kStackTraceNone : kStackTraceScriptOnly, std::memory_order_relaxed);
}

void SetConsoleHook(ConsoleHook hook) { s_ConsoleHook.store(hook, std::memory_order_release); }

ConsoleHook GetConsoleHook() { return s_ConsoleHook.load(std::memory_order_acquire); }

void SetLogRecordObserver(LogRecordObserver observer) { s_RecordObserver.store(observer, std::memory_order_release); }

void ClearLogRecordObserver(LogRecordObserver observer)
{
    // A mismatch overwrites expected with the installed observer, which stays in place. A
    // component can therefore clear its own observer without removing one that has since replaced
    // it.
    LogRecordObserver expected = observer;
    s_RecordObserver.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

void SetScriptStackTraceProvider(ScriptStackTraceProvider provider)
{
    s_ScriptStackTraceProvider.store(provider, std::memory_order_release);
}

void SetLogMessageHook(LogMessageHook hook) { s_MessageHook.store(hook, std::memory_order_release); }
LogMessageHook GetLogMessageHook() { return s_MessageHook.load(std::memory_order_acquire); }

void SetRemoveMessagesHook(RemoveMessagesHook hook) { s_RemoveMessagesHook.store(hook, std::memory_order_release); }

void RemoveMessagesWithIdentifier(int32_t identifier)
{
    // The pointer is loaded once, so the null test and the call see the same hook even if another
    // thread removes it in between.
    if (RemoveMessagesHook hook = s_RemoveMessagesHook.load(std::memory_order_acquire))
        hook(identifier);
}

void ReportDeveloperError(const char*, const char*, int32_t) {}

bool ShouldBreakIntoDebugger() { return false; }
} // namespace morix
