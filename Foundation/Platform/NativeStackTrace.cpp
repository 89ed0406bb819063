/*
 * Captures the addresses of the current call stack with libunwind and turns them into text lines
 * with glibc's backtrace_symbols. Capture and text are separate steps: CaptureStackIntoRecord
 * keeps the addresses and a hash, and FormatCapturedStack makes the lines later. The two Write
 * functions put plain lines into a caller's buffer, cut to fit. One shared slot holds the
 * scripting runtime's hooks, which FormatSymbolLine and ResolveManagedFrames ask about addresses;
 * with no hooks set, lines stay as glibc wrote them and no managed frames are resolved.
 */
#include "Foundation/Platform/NativeStackTrace.h"

#define UNW_LOCAL_ONLY
#include <execinfo.h>
#include <libunwind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const NativeStackTraceHooks*> s_NativeStackTraceHooks;

// Up to this many addresses live on the stack (the byte size plus 7 stays within 1999).
constexpr int kMaxStackScratchFrames = 249;
constexpr int kLeadingColumnWidth = 4;
constexpr char kManagedCodeLabel[] = "[Mono JITed code]                  ";
static_assert(sizeof kManagedCodeLabel - 1 == 35, "the module column is 35 characters wide");

// Scratch addresses on the stack when few, else from the temporary allocator.
class ScratchFrames
{
public:
    explicit ScratchFrames(int count)
    {
        if (count > kMaxStackScratchFrames)
            m_Heap = static_cast<void**>(MORIX_MALLOC(kMemTempAlloc, sizeof(void*) * static_cast<size_t>(count)));
        m_Frames = m_Heap != nullptr ? m_Heap : m_Local;
        // When the allocation fails the local array stands in: 300 frames asked for then give a
        // capacity of 249. Users must go by Capacity(), not by the count they passed.
        m_Capacity = m_Heap != nullptr || count <= kMaxStackScratchFrames ? count : kMaxStackScratchFrames;
    }
    ~ScratchFrames()
    {
        if (m_Heap != nullptr)
            MORIX_FREE(kMemTempAlloc, m_Heap);
    }
    // A copy would free m_Heap twice, or point m_Frames into the other object's local array.
    ScratchFrames(const ScratchFrames&) = delete;
    ScratchFrames& operator=(const ScratchFrames&) = delete;

    void** Frames() { return m_Frames; }
    int Capacity() const { return m_Capacity; }

private:
    void* m_Local[kMaxStackScratchFrames];
    void** m_Heap = nullptr;
    void** m_Frames = nullptr;
    int m_Capacity = 0;
};

// glibc writes "[0x...]" alone for an address outside every module (run-time compiled code).
bool IsUnplacedLine(const char* line)
{
    const size_t length = std::strlen(line);
    if (length > 2 && std::strstr(line, "???") != nullptr)
        return true;
    return length > 2 && line[0] == '[' && line[length - 1] == ']';
}
} // namespace

void FormatSymbolLine(const char* line, void* address, String& output)
{
    const NativeStackTraceHooks* hooks = s_NativeStackTraceHooks.Get();
    if (IsUnplacedLine(line) && hooks != nullptr && hooks->describeManagedCode != nullptr)
    {
        if (const char* description = hooks->describeManagedCode(address))
        {
            // Keeps the first four characters, or the whole line when it is shorter, so Append is
            // not told to read past the end. "[0x7f00]" gives "[0x7", then the label and the
            // description.
            const size_t lead = std::strlen(line) < kLeadingColumnWidth ? std::strlen(line) : kLeadingColumnWidth;
            output.Append(line, lead);
            output.AppendCString(kManagedCodeLabel);
            output.AppendCString(description);
            if (hooks->freeDescription != nullptr)
                hooks->freeDescription(description);
            return;
        }
    }
    output.AppendCString(line);
}

// Not inlined, so that this function has a stack frame of its own and a caller's framesToSkip does
// not depend on the optimizer.
__attribute__((noinline)) String GetStacktrace(int framesToSkip)
{
    String output(kMemTempAlloc);
    void* frames[kMaxNativeStackFrames];
    const int count = unw_backtrace(frames, kMaxNativeStackFrames);
    FormatStackFrames(frames, count, framesToSkip, output);
    return output;
}

void FormatStackFrames(void* const* frames, int count, int framesToSkip, String& output)
{
    if (frames == nullptr || count <= 0)
        return;
    // glibc allocates the lines with its own malloc; they are given back with free.
    char** lines = backtrace_symbols(frames, count);
    if (lines == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        // Skipping comes before the null test, so the count goes by frames and not by lines
        // written.
        if (framesToSkip > 0)
        {
            --framesToSkip;
            continue;
        }
        if (lines[i] == nullptr)
            continue;
        FormatSymbolLine(lines[i], frames[i], output);
        output.push_back('\n');
    }
    // backtrace_symbols returns the array and its strings as one block, so freeing the array frees
    // the lines too.
    std::free(lines);
}

// Fills output with at most maxCount - 1 addresses and a closing null, and returns a hash of the
// addresses stored. Without an output or room for the null it returns 0 and writes nothing.
__attribute__((noinline)) uint32_t CaptureStackFrames(void** output, int maxCount, int framesToSkip)
{
    if (output == nullptr || maxCount <= 0)
        return 0;
    output[0] = nullptr;
    if (framesToSkip < 0)
        framesToSkip = 0;
    ScratchFrames scratch(maxCount + framesToSkip);
    // One slot is kept for the closing null, and the skipped frames are captured on top. With
    // maxCount 4 and framesToSkip 2, five frames are walked, the first two dropped and three
    // stored, with the null in output[3].
    const int wanted = maxCount - 1 + framesToSkip;
    const int limit = wanted < scratch.Capacity() ? wanted : scratch.Capacity();
    // Negative when the stack is no deeper than the frames to skip; the loop then does not run,
    // leaving just the null and a hash of 0.
    const int captured = (limit > 0 ? unw_backtrace(scratch.Frames(), limit) : 0) - framesToSkip;
    uint32_t hash = 0;
    int copied = 0;
    for (; copied < captured && copied < maxCount - 1; ++copied)
    {
        void* const address = scratch.Frames()[framesToSkip + copied];
        output[copied] = address;
        // The shifts make the order count: low address bits 0x10 then 0x20 give 0x830, while 0x20
        // then 0x10 give 0x1030.
        hash ^= (hash << 7) ^ (hash >> 21) ^ static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
    }
    output[copied] = nullptr;
    return hash;
}

// This function's own frame lies between the caller and CaptureStackFrames, and framesToSkip is
// passed on unchanged, so the caller's count has to include it. New frames are appended to those
// in the record, but the hash is replaced.
__attribute__((noinline)) void CaptureStackIntoRecord(CapturedStack& record, int maxCount, int framesToSkip)
{
    if (maxCount <= 0)
        return;
    ScratchFrames scratch(maxCount);
    const int room = scratch.Capacity();
    record.hash = CaptureStackFrames(scratch.Frames(), room, framesToSkip);
    int count = 0;
    // CaptureStackFrames returns the hash and not a count, so the count is found from the closing
    // null.
    while (count < room && scratch.Frames()[count] != nullptr)
        ++count;
    record.frames.reserve(record.frames.size() + static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        record.frames.push_back(scratch.Frames()[i]);
}

String FormatCapturedStack(const CapturedStack& record)
{
    String output(kMemTempAlloc);
    FormatStackFrames(record.frames.data(), static_cast<int>(record.frames.size()), 0, output);
    return output;
}

void WriteStackSymbolLines(char* buffer, size_t size, void* const* frames, int count)
{
    if (buffer == nullptr || size == 0)
        return;
    buffer[0] = '\0';
    if (frames == nullptr || count <= 0)
        return;
    char** lines = backtrace_symbols(frames, count);
    if (lines == nullptr)
        return;
    size_t used = 0;
    for (int i = 0; i < count && used + 1 < size; ++i)
    {
        if (lines[i] == nullptr)
            continue;
        // The test used + 1 < size keeps the last byte for the terminator: with size 8, a line of
        // ten characters stops after seven, and no newline follows.
        for (const char* c = lines[i]; *c != '\0' && used + 1 < size; ++c)
            buffer[used++] = *c;
        if (used + 1 < size)
            buffer[used++] = '\n';
    }
    buffer[used] = '\0';
    std::free(lines);
}

__attribute__((noinline)) void WriteStacktraceToBuffer(char* buffer, int size, int maxLines)
{
    if (buffer == nullptr || size <= 0)
        return;
    buffer[0] = '\0';
    void* frames[kMaxNativeStackFrames];
    const int count = unw_backtrace(frames, kMaxNativeStackFrames);
    if (count <= 0)
        return;
    char** lines = backtrace_symbols(frames, count);
    if (lines == nullptr)
        return;
    char* position = buffer;
    int remaining = size;
    const int lineCount = maxLines < count ? maxLines : count;
    for (int i = 0; i < lineCount && remaining > 0; ++i)
    {
        if (lines[i] == nullptr)
            continue;
        const int written = std::snprintf(position, static_cast<size_t>(remaining), "%s\n", lines[i]);
        if (written < 0)
            break;
        // snprintf returns the length the whole line needs. With 10 bytes left and 11 needed, nine
        // characters and the terminator have been written, and moving on by 11 would leave the
        // buffer.
        if (written >= remaining)
            break; // cut by the end of the buffer: the last line
        // Moves to the terminator just written, so the next line overwrites it and the text stays
        // one string.
        position += written;
        remaining -= written;
    }
    std::free(lines);
}

// Appends to result and leaves out each frame the hook does not resolve, so positions in result
// need not match those in the record.
void ResolveManagedFrames(dynamic_array<ManagedFrameInfo>& result, const CapturedStack& record)
{
    const NativeStackTraceHooks* hooks = s_NativeStackTraceHooks.Get();
    result.reserve(result.size() + record.frames.size());
    if (hooks == nullptr || hooks->resolveManagedFrame == nullptr)
        return;
    for (void* address : record.frames)
    {
        ManagedFrameInfo info;
        if (hooks->resolveManagedFrame(address, info))
            result.push_back(info);
    }
}

void SetNativeStackTraceHooks(const NativeStackTraceHooks* hooks) { s_NativeStackTraceHooks.Set(hooks); }
const NativeStackTraceHooks* GetNativeStackTraceHooks() { return s_NativeStackTraceHooks.Get(); }
// The hooks double as the sign of a started runtime: it counts as started for as long as the slot
// holds a non-null pointer.
bool IsScriptingRuntimeStarted() { return s_NativeStackTraceHooks.Get() != nullptr; }
} // namespace morix
