/*
 * Formats the details of a failed request into one message and sends it both to the log output and
 * to the message log, with the report flag set.
 */
#include "Runtime/Foundation/Memory/MemorySystem.h"

#include <cstdio>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Logging/LogOutput.h"

namespace morix
{
void ReportOutOfMemory(size_t size, size_t alignment, MemoryLabel label, int line, const char* file)
{
    // Formatted on the stack: the heap is what just failed.
    char text[512];
    const int written = std::snprintf(text, sizeof(text),
                                      "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with %zu alignment. "
                                      "MemoryLabel: %s\nAllocation happend at: Line:%d in %s\n",
                                      size, alignment, GetMemoryLabelName(label), line, file ? file : "");
    // snprintf returns the length the whole text needs, so 512 or more means it was cut, for
    // example by a long path. The fixed sentence then replaces it.
    const char* report = (written < 0 || written >= static_cast<int>(sizeof(text))) ? "Could not allocate memory: System out of memory!\n" : text;
    // Passed as an argument, since a percent sign in the file name would otherwise be read as a
    // format.
    LogPrintf("%s", report);
    PostLogMessage(report, 0, "", line, kLogModeError | kLogModeCoreError | kLogModeReport);
}
} // namespace morix
