#pragma once
// A scoped expectation of log records, for tests that provoke an error on purpose. While it
// lives, every record whose message holds one of its texts is captured and kept off the
// terminal; when it ends, the test fails for each expected text no record held, and for each
// error, assert or exception record that held none of its texts (those still print, so a
// failure shows them). Allowed texts may be logged any number of times, none included: for
// sweeps over damaged data, where which error a given cut or flip meets is not the point;
// AllowingAnyErrorOrWarning takes every error and warning record so (asserts and exceptions
// still fail), for sweeps whose inputs reach readers of many layers.
//
//     test::ExpectedLogRecords expected({"Unable to decode block 0 of archive file "});
//     EXPECT_FALSE(reader.Read(...));
//
// Records of any thread are captured. Scopes may nest: an inner one sees the records first
// and hands the console text it does not keep to the outer one. Test thread for the scope
// itself.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogTypes.h"

namespace morix::test
{
class ExpectedLogRecords
{
public:
    explicit ExpectedLogRecords(std::vector<std::string> expected, std::vector<std::string> allowed = {})
        : ExpectedLogRecords(std::move(expected), std::move(allowed), false)
    {
    }

    // A sweep's scope: nothing is required, the texts are only let through quietly.
    static ExpectedLogRecords Allowing(std::vector<std::string> allowed) { return ExpectedLogRecords({}, std::move(allowed), false); }
    static ExpectedLogRecords AllowingAnyErrorOrWarning() { return ExpectedLogRecords({}, {}, true); }

private:
    ExpectedLogRecords(std::vector<std::string> expected, std::vector<std::string> allowed, bool anyErrorOrWarning)
        : m_Expected(std::move(expected))
        , m_Allowed(std::move(allowed))
        , m_Counts(m_Expected.size(), 0)
        , m_AnyErrorOrWarning(anyErrorOrWarning)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        m_Outer = Active();
        m_OuterHook = GetConsoleHook();
        Active() = this;
        SetConsoleHook(&ExpectedLogRecords::Hook);
        GetEngineCallbacks().log.Register(&ExpectedLogRecords::OnLog, this);
    }

public:
    ~ExpectedLogRecords()
    {
        GetEngineCallbacks().log.Unregister(&ExpectedLogRecords::OnLog, this);
        {
            std::lock_guard<std::mutex> lock(Mutex());
            Active() = m_Outer;
            SetConsoleHook(m_OuterHook);
        }
        for (size_t i = 0; i < m_Expected.size(); ++i)
            if (m_Counts[i] == 0)
                ADD_FAILURE() << "no record held \"" << m_Expected[i] << "\"";
        for (const std::string& message : m_Unexpected)
            ADD_FAILURE() << "an error record that was not expected: " << message;
    }
    ExpectedLogRecords(ExpectedLogRecords&& other) = delete;
    ExpectedLogRecords(const ExpectedLogRecords&) = delete;
    ExpectedLogRecords& operator=(const ExpectedLogRecords&) = delete;

    // How many records held the expected text of that index so far.
    size_t Count(size_t index) const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return index < m_Counts.size() ? m_Counts[index] : 0;
    }

private:
    bool Holds(ConsoleKind kind, const std::string& text) const
    {
        if (m_AnyErrorOrWarning && (kind == kConsoleError || kind == kConsoleWarning))
            return true;
        for (const std::vector<std::string>* texts : {&m_Expected, &m_Allowed})
            for (const std::string& part : *texts)
                if (text.find(part) != std::string::npos)
                    return true;
        return false;
    }

    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static ExpectedLogRecords*& Active()
    {
        static ExpectedLogRecords* active = nullptr;
        return active;
    }

    static void OnLog(void* userData, const LogRecord& record, LogType type, bool)
    {
        ExpectedLogRecords* self = static_cast<ExpectedLogRecords*>(userData);
        const std::string message = record.message != nullptr ? record.message : "";
        std::lock_guard<std::mutex> lock(Mutex());
        bool held = false;
        for (size_t i = 0; i < self->m_Expected.size(); ++i)
            if (message.find(self->m_Expected[i]) != std::string::npos)
            {
                ++self->m_Counts[i];
                held = true;
            }
        // The innermost scope judges what no scope expects, so that a record fails the test once.
        if (held || self != Active() || type == kLogTypeWarning || type == kLogTypeLog)
            return;
        const ConsoleKind kind = type == kLogTypeError ? kConsoleError : kConsoleAssert;
        for (const ExpectedLogRecords* scope = self; scope != nullptr; scope = scope->m_Outer)
            if (scope->Holds(kind, message))
                return;
        self->m_Unexpected.push_back(message);
    }

    // The console text of a record holds its message: text that holds a text of any scope
    // goes nowhere, the rest to the hook that was installed before the outermost scope.
    static bool Hook(ConsoleKind kind, const char* format, va_list arguments)
    {
        va_list copy;
        va_copy(copy, arguments);
        const int length = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        std::string text(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
        if (length > 0)
        {
            va_copy(copy, arguments);
            std::vsnprintf(text.data(), text.size(), format, copy);
            va_end(copy);
            text.resize(static_cast<size_t>(length));
        }
        ConsoleHook outerHook = nullptr;
        {
            std::lock_guard<std::mutex> lock(Mutex());
            for (const ExpectedLogRecords* scope = Active(); scope != nullptr; scope = scope->m_Outer)
            {
                if (scope->Holds(kind, text))
                    return false;
                outerHook = scope->m_OuterHook;
            }
        }
        if (outerHook == nullptr)
            return true;
        va_copy(copy, arguments);
        const bool write = outerHook(kind, format, copy);
        va_end(copy);
        return write;
    }

    std::vector<std::string> m_Expected;
    std::vector<std::string> m_Allowed;
    std::vector<size_t> m_Counts;
    std::vector<std::string> m_Unexpected;
    bool m_AnyErrorOrWarning;
    ExpectedLogRecords* m_Outer = nullptr;
    ConsoleHook m_OuterHook = nullptr;
};
} // namespace morix::test
