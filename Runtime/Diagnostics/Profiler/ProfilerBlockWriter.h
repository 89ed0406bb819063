#pragma once
// The writer that fills blocks with records (ProfilerBlock.h): the base of the thread buffers
// and of the receivers. Every record write runs one protocol: take the spin lock when the
// writer is shared, open a new block when the record's reserve does not fit before the limit
// (the block's end less its footer), store the record and move the cursor, release the lock.
// Records written in parts (a sample and its metadata values) lock once per part.
//
// A block the pool refuses (a record larger than the pool hands out) drops the record: no byte
// is written past a block.
//
// Threads: the owner writes; a shared writer may also be written and closed by the main
// thread, under the spin lock.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Diagnostics/Profiler/ProfilerBlock.h"

namespace morix
{
class ProfilerSampler;

class ProfilerBlockWriter
{
public:
    ProfilerBlockWriter();
    virtual ~ProfilerBlockWriter();
    ProfilerBlockWriter(const ProfilerBlockWriter&) = delete;
    ProfilerBlockWriter& operator=(const ProfilerBlockWriter&) = delete;

    // A block of at least minimumSize bytes (fresh: used 0, one reference), or null.
    virtual ProfilerBlock* AcquireBlock(uint32_t minimumSize) = 0;
    // Takes a closed block.
    virtual void ReleaseBlock(ProfilerBlock* block) = 0;

    // Closes the open block, then opens one with room for at least minimum payload bytes.
    void OpenBlock(uint32_t minimum);
    // Finishes and releases the open block; nothing without one.
    void CloseBlock();
    // CloseBlock when the open block holds records.
    void CloseBlockIfUsed();
    // The same under the spin lock when shared.
    void CloseBlockIfUsedLocked();
    bool HasRecords() const { return m_CurrentBlock != nullptr && m_Cursor != m_PayloadStart; }

    // Sample records (the kind is the caller's: kSampleBegin or kSampleEnd in this build).
    void WriteSampleRecord(ProfilerRecordKind kind, uint32_t markerId, uint64_t time);
    void WriteSampleFlaggedRecord(ProfilerRecordKind kind, uint32_t markerId, uint64_t time);
    void WriteSampleWithValueRecord(ProfilerRecordKind kind, uint32_t markerId, uint64_t time, uint32_t value);
    // False when the record was dropped; its values must then not follow.
    bool WriteSampleWithMetadataRecord(ProfilerRecordKind kind, uint32_t markerId, uint64_t time, uint8_t count);
    // Metadata values (after a sample with metadata).
    void WriteMetadataInt32(uint8_t type, int32_t value);
    void WriteMetadataInt64(uint8_t type, int64_t value);
    void WriteMetadataFloat(float value);
    void WriteMetadataDouble(double value);
    // A length and the bytes, which may go on into the following blocks.
    void WriteMetadataBytes(uint8_t type, const void* bytes, uint32_t length);

    void WriteProfilerState(bool enabled, uint64_t time, uint32_t frameIndex);
    void WriteMarkerInfo(const ProfilerSampler& marker);
    void WriteThreadInfo(uint64_t threadId, uint32_t flags, const char* group, const char* name);
    void WriteValueList(uint32_t value, const uint64_t* values, uint8_t count);
    void WriteWordArray(const uint32_t* words, uint32_t count);
    // Elements of 64, 44 and 28 bytes (their lengths are counted in 32-bit words), then bytes.
    void WriteFourArrays(const void* first, uint32_t firstCount, const void* second, uint32_t secondCount, const void* third,
                         uint32_t thirdCount, const void* bytes, uint32_t byteCount);
    // Elements of 52 bytes, then bytes (lengths in bytes).
    void WriteTwoArrays(const void* first, uint32_t firstCount, const void* bytes, uint32_t byteCount);
    // Elements of 12 bytes, bytes, elements of 4 bytes (lengths in bytes).
    void WriteThreeArrays(const void* first, uint32_t firstCount, const void* bytes, uint32_t byteCount, const void* third,
                          uint32_t thirdCount);
    void WriteFrameRecord(uint32_t frameIndex, uint64_t time);
    void WriteGCAllocRecord(uint32_t size);
    void WriteSampleIdRecord(uint32_t sampleId);
    void WriteGpuSampleRecord(uint32_t sampleId, uint32_t gpuTime, uint8_t tag);
    // A frame record in a block of its own: the open block is closed first when it holds
    // records, and the frame's block is closed after it.
    void WriteFrameBoundary(uint64_t time, uint32_t frameIndex);

    bool IsDisabled() const { return m_Disabled.load(std::memory_order_relaxed) != 0; }
    void SetDisabled(bool disabled) { m_Disabled.store(disabled ? 1 : 0, std::memory_order_relaxed); }
    bool IsShared() const { return m_Shared.load(std::memory_order_relaxed) != 0; }
    void SetShared(bool shared) { m_Shared.store(shared ? 1 : 0, std::memory_order_relaxed); }
    uint64_t GetThreadId() const { return m_ThreadId; }
    void SetThreadId(uint64_t threadId) { m_ThreadId = threadId; }
    uint32_t GetBlockCounter() const { return m_BlockCounter; }
    const ProfilerBlock* GetCurrentBlock() const { return m_CurrentBlock; }

protected:
    // One record's write: begins the protocol and answers where the record goes (null when
    // the record is dropped); EndRecord advances the cursor and ends it.
    class RecordScope
    {
    public:
        RecordScope(ProfilerBlockWriter& writer, uint32_t reserve);
        ~RecordScope();
        RecordScope(const RecordScope&) = delete;
        RecordScope& operator=(const RecordScope&) = delete;
        uint8_t* Place() const { return m_Place; }
        // Stores size bytes and moves on.
        void Put(const void* bytes, size_t size);
        template<class T>
        void Put(T value)
        {
            Put(&value, sizeof value);
        }
        // A value of length bytes that may continue in the following blocks.
        void PutSplit(const void* bytes, uint32_t length);

    private:
        ProfilerBlockWriter& m_Writer;
        uint8_t* m_Place;
        bool m_Locked;
    };

    // Writes the frame boundary; the caller holds the lock when shared.
    void WriteFrameBoundaryUnlocked(uint64_t time, uint32_t frameIndex);

    std::atomic<uint8_t> m_Disabled{0};
    std::atomic<uint8_t> m_Shared{1};
    std::atomic<uint64_t> m_SpinLock{0};
    uint8_t* m_Cursor = nullptr;
    uint8_t* m_Limit = nullptr;
    uint8_t* m_PayloadStart = nullptr;
    ProfilerBlock* m_CurrentBlock = nullptr;
    uint64_t m_ThreadId = kProfilerReceiverThreadId;
    uint32_t m_BlockCounter = 0;
};
} // namespace morix
