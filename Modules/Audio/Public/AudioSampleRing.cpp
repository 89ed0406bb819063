/*
 * Moves float samples between two threads through a byte ring without locks. Each side stores only
 * its own counter and reads the other's to learn how much it may copy. Write and Read work in up
 * to two pieces, one before the storage's end and one from its start; Drop advances the same way
 * without copying. Producer and consumer have to use the same channel count, since both derive
 * from it where the unused tail begins.
 */
#include "Modules/Audio/Public/AudioSampleRing.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
AudioSampleRing::~AudioSampleRing() { Free(); }

uint32_t AudioSampleRing::CapacityFor(int32_t channelCount, int32_t sampleRate)
{
    if (channelCount <= 0 || sampleRate <= 0)
        return 0;
    // For 48000 Hz stereo the limit is 768000 bytes and the result 524288, about 1.4 seconds.
    const uint64_t limit = 8ull * static_cast<uint64_t>(sampleRate) * static_cast<uint64_t>(channelCount);
    // A byte count past 32 bits comes only from a damaged header: no ring for it.
    if (limit > 0xFFFFFFFFull || limit < 2)
        return 0;
    uint32_t capacity = 1;
    // Comparing with limit - 1 keeps the result strictly below the limit: 8192 Hz mono has a limit
    // of 65536 and gets 32768. The doubling is done in 64 bits because 2^31 doubled would wrap to
    // 0 in 32.
    while (static_cast<uint64_t>(capacity) * 2 <= limit - 1)
        capacity *= 2;
    return capacity;
}

// Frees the old storage first, so a failed call leaves the ring empty rather than as it was. The
// pointer and capacity are not atomic, so neither thread may be using the ring during this call or
// Free.
bool AudioSampleRing::Allocate(uint32_t bytes, MemoryLabel memoryLabel)
{
    Free();
    // A power of two shares no bit with the number below it: 64 & 63 is 0, but 96 & 95 is 64 and
    // is refused. The index masks depend on this.
    if (bytes == 0 || (bytes & (bytes - 1)) != 0)
        return false;
    data = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(memoryLabel, bytes, 16));
    if (data == nullptr)
        return false;
    // Kept because Free has to return the block under the label it was allocated with.
    label = memoryLabel;
    capacity = bytes;
    read.store(0);
    write.store(0);
    return true;
}

void AudioSampleRing::Free()
{
    if (data != nullptr)
        MORIX_FREE(label, data);
    data = nullptr;
    capacity = 0;
}

uint32_t AudioSampleRing::Write(const float* samples, uint32_t sampleCount, uint32_t channelCount)
{
    if (data == nullptr || channelCount == 0 || samples == nullptr)
        return 0;
    const uint32_t frame = 4u * channelCount;
    const uint32_t mask = capacity - 1;
    // Whole frames only: a partial frame would leave the counters off the frame grid.
    const uint64_t wanted = static_cast<uint64_t>(sampleCount / channelCount) * frame;
    const uint32_t bytes = static_cast<uint32_t>(std::min<uint64_t>(wanted, capacity));
    if (bytes == 0)
        return 0;
    const auto* from = reinterpret_cast<const uint8_t*>(samples);
    // Relaxed is enough for the producer's own counter. The acquire on the read counter below
    // pairs with the consumer's release, so bytes are overwritten only after they were copied out.
    const uint32_t position = write.load(std::memory_order_relaxed);
    const uint32_t index = position & mask;
    const uint32_t room = capacity - (position - read.load(std::memory_order_acquire));
    const uint32_t span = std::min({room, capacity - index, bytes});
    const uint32_t first = span / frame * frame;
    std::memcpy(data + index, from, first);
    if (first == bytes)
    {
        write.fetch_add(first, std::memory_order_release);
        return first / 4u;
    }
    // The rest of the span (less than a frame) is skipped; the next frames go from the start.
    write.fetch_add(span, std::memory_order_release);
    const uint32_t next = position + span;
    const uint32_t index2 = next & mask;
    // The read counter is loaded again, so room the consumer freed during the first copy can be
    // used at once.
    const uint32_t room2 = capacity - (next - read.load(std::memory_order_acquire));
    const uint32_t span2 = std::min({room2, capacity - index2, bytes - first});
    const uint32_t second = span2 / frame * frame;
    if (second > 0)
    {
        std::memcpy(data + index2, from + first, second);
        write.fetch_add(second, std::memory_order_release);
        return (first + second) / 4u;
    }
    write.fetch_add(span2, std::memory_order_release);
    return first / 4u;
}

// With a capacity of 64 and 12-byte frames, five frames fill 60 bytes and leave a tail of 4; a
// reader at 60 moves on to 64.
uint32_t AudioSampleRing::SkipTail(uint32_t position, uint32_t frameBytes)
{
    const uint32_t tail = capacity - (position & (capacity - 1));
    if (tail >= frameBytes)
        return position;
    const uint32_t buffered = write.load(std::memory_order_acquire) - position;
    // The writer has not passed the tail yet, so the reader stays; stepping over it now would put
    // the read counter ahead of the write counter.
    if (buffered < tail)
        return position;
    read.store(position + tail, std::memory_order_release);
    return position + tail;
}

// Takes what is there and does not wait; samples of out beyond the returned count are left
// untouched. With a capacity of 64, 12-byte frames, read at 48 and write at 88, the first piece
// copies 12 bytes, the tail is skipped and the second copies 24: 9 samples.
uint32_t AudioSampleRing::Read(float* out, uint32_t sampleCount, uint32_t channelCount)
{
    if (data == nullptr || channelCount == 0 || out == nullptr)
        return 0;
    const uint32_t frame = 4u * channelCount;
    const uint32_t mask = capacity - 1;
    auto* to = reinterpret_cast<uint8_t*>(out);
    const uint64_t wanted = static_cast<uint64_t>(sampleCount / channelCount) * frame;
    uint64_t copied = 0;
    // At most two contiguous pieces: up to the storage's end, then from its start.
    for (int piece = 0; piece < 2 && copied < wanted; ++piece)
    {
        const uint32_t position = SkipTail(read.load(std::memory_order_relaxed), frame);
        const uint32_t buffered = write.load(std::memory_order_acquire) - position;
        const uint32_t index = position & mask;
        const uint64_t limit = std::min<uint64_t>({wanted - copied, buffered, capacity - index});
        const uint32_t bytes = static_cast<uint32_t>(limit / frame * frame);
        if (bytes == 0)
            break;
        std::memcpy(to + copied, data + index, bytes);
        // Published only after the copy, since the producer may overwrite these bytes as soon as
        // it sees the new counter.
        read.store(position + bytes, std::memory_order_release);
        copied += bytes;
    }
    return static_cast<uint32_t>(copied / 4u);
}

// Counts in frames, unlike Read and Write, which count samples. Fewer than frameCount are dropped
// when the ring runs empty.
uint32_t AudioSampleRing::Drop(uint32_t frameCount, uint32_t channelCount)
{
    if (data == nullptr || channelCount == 0)
        return 0;
    const uint32_t frame = 4u * channelCount;
    uint32_t dropped = 0;
    for (int piece = 0; piece < 2 && dropped < frameCount; ++piece)
    {
        const uint32_t position = SkipTail(read.load(std::memory_order_relaxed), frame);
        const uint32_t buffered = write.load(std::memory_order_acquire) - position;
        const uint32_t contiguous = std::min(buffered, capacity - (position & (capacity - 1))) / frame;
        const uint32_t taken = std::min(frameCount - dropped, contiguous);
        if (taken == 0)
            break;
        read.store(position + taken * frame, std::memory_order_release);
        dropped += taken;
    }
    return dropped;
}
} // namespace morix
