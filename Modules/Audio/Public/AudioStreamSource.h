#pragma once
// The bytes of a download as an audio clip's stream reads them: counted (the web-request layer
// makes it, the clip and its stream sound hold it), locked while a reader or the filling thread
// touches it. The available size grows as bytes arrive; the total size is the download's
// expected length.
//
// Threads: any; Lock orders the stream thread's reads against the thread that fills it.

#include <cstdint>

namespace morix
{
class SampleClip;

class AudioStreamSource
{
public:
    virtual ~AudioStreamSource() = default;
    virtual void AddRef() = 0;
    // Destroys the source at 0.
    virtual void Release() = 0;
    // Whether a sound that is not streamed may be made from the bytes received so far.
    virtual bool IsReady(SampleClip* clip) = 0;

    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // Under the lock.
    virtual uint64_t GetTotalSize() const = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual uint64_t GetAvailableSize() const = 0;
};
} // namespace morix
