#pragma once
// Counts the log records posted while it lives, on any thread: the tile jobs log nothing, the
// builder's own refusals log one error each.

#include <atomic>
#include <cstdarg>

#include "Foundation/Logging/LogOutput.h"

namespace morix::test
{
class BuilderLogCounter
{
public:
    BuilderLogCounter()
    {
        Counts().records = 0;
        Counts().errors = 0;
        AddLogListener(&Listen);
    }
    ~BuilderLogCounter() { RemoveLogListener(&Listen); }
    BuilderLogCounter(const BuilderLogCounter&) = delete;
    BuilderLogCounter& operator=(const BuilderLogCounter&) = delete;

    int Records() const { return Counts().records.load(); }
    int Errors() const { return Counts().errors.load(); }

private:
    struct Tally
    {
        std::atomic<int> records{0};
        std::atomic<int> errors{0};
    };
    static Tally& Counts()
    {
        static Tally tally;
        return tally;
    }
    static void Listen(LogType type, const char*, va_list)
    {
        Counts().records.fetch_add(1);
        if (type == kLogTypeError)
            Counts().errors.fetch_add(1);
    }
};
} // namespace morix::test
