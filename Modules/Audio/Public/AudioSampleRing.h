#pragma once
// A single-producer, single-consumer ring of interleaved 32-bit float samples in whole frames.
// The capacity is a power of two in bytes, so a byte counter modulo the capacity is the index;
// the two counters only grow and wrap at 2^32 (2^32 is a multiple of every capacity).
//
// A frame never straddles the storage's end: when less than a frame of room is left before the
// end, the writer skips those bytes and goes on at the start, and the reader skips them the same
// way. Both counters count the skipped bytes, so the free space stays capacity + read - write.
//
// Threads: Write on the producer's thread only, Read and Drop on the consumer's only. The
// producer copies the data before it advances the write counter (release); the consumer reads
// the counter with acquire before it reads the data, and frees room the same way.

#include <atomic>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
struct AudioSampleRing
{
    AudioSampleRing() = default;
    ~AudioSampleRing();
    AudioSampleRing(const AudioSampleRing&) = delete;
    AudioSampleRing& operator=(const AudioSampleRing&) = delete;

    // The largest power of two below 8 × rate × channels bytes (one to two seconds); 0 for an
    // empty layout or one whose byte count does not fit 32 bits.
    static uint32_t CapacityFor(int32_t channelCount, int32_t sampleRate);

    // Storage of the capacity (a power of two), 16-byte aligned; false when it cannot be had.
    bool Allocate(uint32_t capacity, MemoryLabel memoryLabel);
    void Free();

    // Producer: whole frames of the samples within the free space, the tail before the end of
    // the storage skipped when less than a frame fits there; answers the samples written.
    uint32_t Write(const float* samples, uint32_t sampleCount, uint32_t channelCount);
    // Consumer: at most sampleCount samples of whole frames, skipping a tail the writer skipped;
    // answers the samples read.
    uint32_t Read(float* out, uint32_t sampleCount, uint32_t channelCount);
    // Consumer: drops up to frameCount whole frames, skipping tails; answers the frames dropped.
    uint32_t Drop(uint32_t frameCount, uint32_t channelCount);

    uint32_t BufferedBytes() const { return write.load(std::memory_order_acquire) - read.load(std::memory_order_acquire); }
    uint32_t FreeBytes() const { return capacity - BufferedBytes(); }
    // The buffered bytes as whole frames (a skipped tail counts towards them).
    uint32_t BufferedFrames(uint32_t channelCount) const { return channelCount != 0 ? BufferedBytes() / (4u * channelCount) : 0; }
    uint32_t FreeFrames(uint32_t channelCount) const { return channelCount != 0 ? FreeBytes() / (4u * channelCount) : 0; }

    uint8_t* data = nullptr;
    MemoryLabel label = kMemAudio;
    uint32_t capacity = 0;
    std::atomic<uint32_t> read{0};
    std::atomic<uint32_t> write{0};

private:
    // The consumer's index after a tail the writer skipped, when it stands before one.
    uint32_t SkipTail(uint32_t position, uint32_t frameBytes);
};
} // namespace morix
