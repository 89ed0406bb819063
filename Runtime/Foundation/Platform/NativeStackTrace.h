#pragma once
// The calling thread's native stack as text: one line per frame, innermost first, at most
// 128 frames, each line ending in "\n". Frame 0 is the caller of GetNativeStackTrace;
// framesToSkip drops that many more (a negative count is taken as 0). Any thread.

namespace morix
{
class String;

constexpr int kMaxNativeStackFrames = 128;

void GetNativeStackTrace(String& out, int framesToSkip);
} // namespace morix
