#pragma once
// The calling thread's native call stack, captured and turned into text.
//
// Frame addresses come from libunwind's local unwinder (unw_backtrace), innermost first: the
// innermost frames are these functions' own and their caller's, and a skip count drops that
// many from the inside. Symbol lines are the C library's (backtrace_symbols: module, symbol
// and offset, address); frames of code the managed runtime compiled have no native symbol, and
// while the runtime is up their lines name the managed method instead:
//     <first four characters of the line>[Mono JITed code]                  <description>
// (the label padded to 35 characters). Every line of a text ends with '\n'.
//
// Threads: any thread, including threads inside the log entry point; nothing is locked. The
// managed runtime is asked through NativeStackTraceHooks, which it installs while it runs.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"

namespace morix
{
constexpr int kMaxNativeStackFrames = 128;

// Captured frame addresses with the hash of the captured frames.
struct CapturedStack
{
    dynamic_array<void*> frames{kMemTempAlloc};
    uint32_t hash = 0;
};

// One managed frame as the runtime resolves it.
struct ManagedFrameInfo
{
    uint64_t sourceLine = 0; // 0 without debug information
    String sourceFile;
    String methodName;
    String fullMethodName; // with the signature
    String imageName;
};

// At most 128 frames, the innermost framesToSkip dropped; empty when fewer frames exist.
String GetStacktrace(int framesToSkip);
// Appends one line per frame (after the skipped ones) to output; nothing when the symbol lines
// cannot be had.
void FormatStackFrames(void* const* frames, int count, int framesToSkip, String& output);
// Captures at most maxCount - 1 frames after the skipped ones into output, ending them with a
// null address (output holds maxCount entries). The hash folds each address in order:
// hash ^= (hash << 7) ^ (hash >> 21) ^ low 32 bits; 0 when nothing was captured.
uint32_t CaptureStackFrames(void** output, int maxCount, int framesToSkip);
// The same into a record (its frames appended, its hash set). The skipped frames are dropped
// once.
void CaptureStackIntoRecord(CapturedStack& record, int maxCount, int framesToSkip);
String FormatCapturedStack(const CapturedStack& record);
// The symbol lines of the frames, each followed by '\n', cut to the buffer (always terminated
// when size is not 0).
void WriteStackSymbolLines(char* buffer, size_t size, void* const* frames, int count);
// Captures the stack and writes at most maxLines symbol lines "%s\n"; stops once the buffer is
// full (a line cut by the end of the buffer is the last one).
void WriteStacktraceToBuffer(char* buffer, int size, int maxLines);
// One entry per frame the managed runtime recognises, in frame order.
void ResolveManagedFrames(dynamic_array<ManagedFrameInfo>& result, const CapturedStack& record);

// The symbol line of one frame as the formatter writes it: a line the C library could not place
// (it holds "???", or is the bare "[address]" glibc writes for code outside every module) names
// the managed method when the runtime knows the address; other lines stay as they are.
void FormatSymbolLine(const char* line, void* address, String& output);

// What the stack traces ask the managed runtime (see Foundation/Callbacks/UpCallSlot.h).
// The runtime installs the record when its root domain exists and removes it at its clean-up;
// an installed record means the runtime is up.
struct NativeStackTraceHooks
{
    // A description of the managed method whose compiled code holds the address, or null. The
    // text is the runtime's allocation, given back through freeDescription (the crash handler
    // keeps it: the process is ending).
    const char* (*describeManagedCode)(void* address) = nullptr;
    void (*freeDescription)(const char* description) = nullptr;
    bool (*resolveManagedFrame)(void* address, ManagedFrameInfo& info) = nullptr;
};
void SetNativeStackTraceHooks(const NativeStackTraceHooks* hooks);
const NativeStackTraceHooks* GetNativeStackTraceHooks();
bool IsScriptingRuntimeStarted();
} // namespace morix
