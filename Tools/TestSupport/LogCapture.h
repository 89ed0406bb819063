#pragma once
// Captures every log record dispatched while it lives, through the engine's log callback
// list. Any thread may log; the capture is guarded.

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogTypes.h"

namespace morix::test
{
// A console hook (SetConsoleHook) that writes the console text to standard error, where a
// death test looks for what the dying process logged.
inline bool EchoConsoleToStderr(ConsoleKind, const char* format, va_list arguments)
{
    std::vfprintf(stderr, format, arguments);
    return false;
}

// The console text (the log-file lines and the plain LogPrintf lines) written while it lives,
// through the console hook, which it holds alone. Plain lines only when asked; the text is kept
// from reaching the log output unless passThrough is set.
class ConsoleCapture
{
public:
    explicit ConsoleCapture(bool plainOnly = false, bool passThrough = false)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        State() = {std::string(), plainOnly, passThrough};
        SetConsoleHook(&ConsoleCapture::Hook);
    }
    ~ConsoleCapture() { SetConsoleHook(nullptr); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::string Text() const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return State().text;
    }
    // The text so far, which is then forgotten.
    std::string Take()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        std::string text;
        text.swap(State().text);
        return text;
    }

private:
    struct Captured
    {
        std::string text;
        bool plainOnly;
        bool passThrough;
    };
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static Captured& State()
    {
        static Captured state;
        return state;
    }
    static bool Hook(ConsoleKind kind, const char* format, va_list arguments)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Captured& state = State();
        if (state.plainOnly && kind != kConsolePlain)
            return true;
        va_list copy;
        va_copy(copy, arguments);
        const int length = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        if (length > 0)
        {
            std::string text(static_cast<size_t>(length) + 1, '\0');
            std::vsnprintf(text.data(), text.size(), format, arguments);
            text.resize(static_cast<size_t>(length));
            state.text += text;
        }
        return state.passThrough;
    }
};

struct CapturedRecord
{
    std::string message;
    LogType type;
    int32_t mode;
    int32_t errorNumber;
    int32_t instanceID;
    bool isMainThread;
    std::string file;
    int32_t identifier;
};

class LogCapture
{
public:
    LogCapture() { GetEngineCallbacks().log.Register(&LogCapture::OnLog, this); }
    ~LogCapture() { GetEngineCallbacks().log.Unregister(&LogCapture::OnLog, this); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<CapturedRecord> Records() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Records;
    }

    std::vector<std::string> Messages() const
    {
        std::vector<std::string> messages;
        for (const CapturedRecord& record : Records())
            messages.push_back(record.message);
        return messages;
    }

    bool Contains(const std::string& text) const
    {
        for (const CapturedRecord& record : Records())
            if (record.message.find(text) != std::string::npos)
                return true;
        return false;
    }

    // A record about the object (its instance ID) whose message holds the text.
    bool ContainsFor(const std::string& text, int32_t instanceID) const
    {
        for (const CapturedRecord& record : Records())
            if (record.instanceID == instanceID && record.message.find(text) != std::string::npos)
                return true;
        return false;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Records.clear();
    }

private:
    static void OnLog(void* userData, const LogRecord& record, LogType type, bool isMainThread)
    {
        LogCapture* self = static_cast<LogCapture*>(userData);
        std::lock_guard<std::mutex> lock(self->m_Mutex);
        self->m_Records.push_back(CapturedRecord{record.message, type, record.mode, record.errorNumber, record.instanceID, isMainThread,
                                                 record.file != nullptr ? record.file : "", record.identifier});
    }

    mutable std::mutex m_Mutex;
    std::vector<CapturedRecord> m_Records;
};
} // namespace morix::test
