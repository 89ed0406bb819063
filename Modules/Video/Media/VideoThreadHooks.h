#pragma once
// What the decode scheduler asks of the platform: how many decode workers to run, and a word
// when each worker thread starts (with its name, "MorixVideo") and ends, for per-thread state.
// The player has only the built-in hooks: 4 workers, nothing done at start and end.
//
// Installed and read on the main thread; the start and end hooks run on the workers.

#include <cstdint>

namespace morix
{
class VideoThreadHooks
{
public:
    virtual int32_t GetWorkerCount() { return 4; }
    virtual void OnThreadStart(const char* threadName) { (void)threadName; }
    virtual void OnThreadEnd() {}

protected:
    ~VideoThreadHooks() = default;
};

// The installed hooks; the built-in ones (one static object) are installed on first use.
VideoThreadHooks& GetVideoThreadHooks();
// Null puts the built-in hooks back on the next GetVideoThreadHooks.
void SetVideoThreadHooks(VideoThreadHooks* hooks);

// The name every decode worker gives its start hook.
inline constexpr const char* kVideoWorkerThreadName = "MorixVideo";
} // namespace morix
