#pragma once
// The bytes of a movie that may still be downloading, as the movie texture reads them: counted
// (the download handler makes it, the movie texture and its playback hold it), locked around
// every read of the data pointer and size, which may grow and move while bytes arrive.
//
// This is not the audio clip's download source (AudioStreamSource): that one answers whether a
// clip's sound may be made from what arrived, and lives with the audio module above this layer;
// a movie asks for the download's progress and time estimate instead.
//
// Threads: any; Lock orders the main thread's reads against the thread that fills the buffer.

#include <cstdint>

namespace morix
{
class StreamedDataSource
{
public:
    virtual ~StreamedDataSource() = default;
    virtual void AddRef() = 0;
    // Destroys the source at 0.
    virtual void Release() = 0;
    // All bytes have arrived.
    virtual bool IsDone() = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // Under the lock: the expected final size, the bytes and how many are there now.
    virtual int64_t GetTotalSize() = 0;
    virtual const uint8_t* GetData() = 0;
    virtual int64_t GetDataSize() = 0;
    // 0 to 1.
    virtual float GetProgress() = 0;
    // Seconds until the download ends, as the download estimates them.
    virtual double GetEstimatedTimeRemaining() = 0;
};

// Points a holder's reference at stream: the new one referenced, the old one released (the same
// source kept as it is).
inline void HoldStreamedDataSource(StreamedDataSource*& held, StreamedDataSource* stream)
{
    if (stream == held)
        return;
    if (stream != nullptr)
        stream->AddRef();
    if (held != nullptr)
        held->Release();
    held = stream;
}
} // namespace morix
