/*
 * Formats a failed allocation request and sends it to the log at a moment when memory may be
 * exhausted. The text goes into a buffer borrowed from the given memory system, or into a small
 * stack buffer when that is refused. Only the borrowed buffer also gets usage lines for the listed
 * allocators, as far as they fit. It is given back last, by the same way it was taken.
 */
#include "Foundation/Memory/MemorySystem.h"

#include <cstdio>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/AllocatorBase.h"

namespace morix
{
namespace
{
constexpr size_t kReportBufferSize = 32768;
constexpr size_t kStackBufferSize = 512;
constexpr size_t kOverviewLineSize = 256;
constexpr LogMode kReportMode = kLogModeError | kLogModeCoreError | kLogModeReport;
constexpr const char kShortReport[] = "Could not allocate memory: System out of memory!\n";

// The report's buffer comes from temporary memory, asked with the may-fail option so that
// a refusal never reports again; before set-up it comes from the fallback heap.
void* GetReportBuffer(MemorySystem& system)
{
    if (!system.IsInitialized())
        return system.GetFallbackHeap()->Allocate(kReportBufferSize, 16);
    return system.AllocateWithLabelEx(kReportBufferSize, 16, kMemTempAlloc, kAllocateOptionMayFail, __FILE__, __LINE__);
}

void Emit(const char* text)
{
    // The text is passed through "%s" so that a percent sign in a path or allocator name is not
    // read as a format.
    LogPrintf("%s", text);
    PostLogMessage(text, 0, MORIX_SOURCE_FILE, __LINE__, kReportMode);
}

void AppendOverview(MemorySystem& system, char* buffer, size_t length)
{
    if (kReportBufferSize - length <= 16)
        return;
    const char header[] = "Memory overview\n\n";
    std::memcpy(buffer + length, header, sizeof(header));
    // The length leaves out the copied terminator, so the next line overwrites it; with no line to
    // follow, the text still ends properly.
    length += sizeof(header) - 1;
    for (int i = 0; i < system.GetListedAllocatorCount(); ++i)
    {
        const AllocatorBase* allocator = system.GetListedAllocator(i).allocator;
        char line[kOverviewLineSize];
        const int written =
            std::snprintf(line, sizeof(line), "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", allocator->GetName(),
                          static_cast<size_t>(allocator->GetUsedBytes()), static_cast<size_t>(allocator->GetPeakUsedBytes()),
                          static_cast<size_t>(allocator->GetReservedBytes()));
        // A line that does not fit its 256 bytes is dropped and the next allocator tried, whereas
        // a full report buffer ends the loop.
        if (written < 0 || written >= static_cast<int>(sizeof(line)))
            continue;
        if (length + written + 1 > kReportBufferSize)
            break;
        std::memcpy(buffer + length, line, static_cast<size_t>(written) + 1);
        length += static_cast<size_t>(written);
    }
}
} // namespace

void ReportOutOfMemory(size_t size, size_t alignment, MemoryLabel label, int line, const char* file)
{
    ReportOutOfMemory(GetMemorySystem(), size, alignment, label, line, file);
}

void ReportOutOfMemory(MemorySystem& system, size_t size, size_t alignment, MemoryLabel label, int line, const char* file)
{
    const bool initialized = system.IsInitialized();
    char stackBuffer[kStackBufferSize];
    char* heapBuffer = static_cast<char*>(GetReportBuffer(system));
    char* buffer = heapBuffer ? heapBuffer : stackBuffer;
    const size_t capacity = heapBuffer ? kReportBufferSize : kStackBufferSize;

    const int written = std::snprintf(buffer, capacity,
                                      "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with %zu alignment. "
                                      "MemoryLabel: %s\nAllocation happend at: Line:%d in %s\n",
                                      size, alignment, GetMemoryLabelName(label), line, file ? file : "");
    // snprintf returns the length the whole text needs, so 512 or more with the stack buffer means
    // it was cut, and the fixed short text is sent instead.
    if (written < 0 || static_cast<size_t>(written) >= capacity)
        Emit(kShortReport);
    else
    {
        // AppendOverview measures against the 32,768-byte size, so it must not be given the stack
        // buffer.
        if (heapBuffer)
            AppendOverview(system, buffer, static_cast<size_t>(written));
        Emit(buffer);
    }

    if (heapBuffer == nullptr)
        return;
    if (initialized)
        system.FreeWithLabel(heapBuffer, kMemTempAlloc);
    else
        system.GetFallbackHeap()->Deallocate(heapBuffer);
}
} // namespace morix
