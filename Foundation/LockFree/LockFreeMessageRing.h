#pragma once
// A byte ring of variable-length records that many threads write and one thread reads
// (the native input event queue).
//
// A record is a 32-bit length header followed by its data padded to a multiple of 4; it
// may wrap from the end of the buffer to its start. A writer reserves a record, copies
// its data in, and commits it. Commits happen in reservation order: a writer whose record
// is not the next to commit waits for the ones before it. Every successful Reserve must
// therefore be committed (WriteAndCommit, with no data if need be), or all later records
// stay unreadable and their writers wait forever. Write does the three steps in one call
// and is the form to prefer.
//
// Reserve, CopyIntoRecord, WriteAndCommit and Write: any number of threads. PeekSize and
// Read: the one reader thread. Init and Release: the owner, with no other user.

#include <atomic>
#include <cstdint>

namespace morix
{
class LockFreeMessageRing
{
public:
    LockFreeMessageRing() = default;
    ~LockFreeMessageRing() { Release(); }
    LockFreeMessageRing(const LockFreeMessageRing&) = delete;
    LockFreeMessageRing& operator=(const LockFreeMessageRing&) = delete;

    // size: a power of two, at least 16. False (logged) for another size or when the
    // buffer cannot be allocated.
    bool Init(uint32_t size);
    void Release();

    // A new record whose header already holds length, or null when the ring has no room
    // for it now. A record that can never fit (longer than GetMaxRecordLength) is logged
    // and refused.
    void* Reserve(uint32_t length);
    // Copies length bytes of data into the record's data area at offset, wrapping at the
    // buffer end. A copy past the record's own length is logged and not made.
    void CopyIntoRecord(void* record, const void* data, uint32_t offset, uint32_t length);
    // CopyIntoRecord, then commits the record; with no data or a length of 0 it only
    // commits. The record is committed on every path.
    void WriteAndCommit(void* record, const void* data, uint32_t offset, uint32_t length);
    // Reserve, copy and commit in one call; false when the ring has no room now.
    bool Write(const void* data, uint32_t length);

    // The length of the next committed record, 0 when none.
    uint32_t PeekSize() const;
    // Copies the next committed record's data to destination, stores its length in
    // length (when given) and moves past it. False when no record is committed, and also
    // (logged) when the record is longer than destinationSize: that record is then skipped.
    bool Read(void* destination, uint32_t destinationSize, uint32_t* length = nullptr);

    uint32_t GetSize() const { return m_Size; }
    uint32_t GetMaxRecordLength() const { return m_Size >= 8 ? m_Size - 8 : 0; }
    // Bytes a record of this length occupies in the ring.
    static uint32_t RecordFootprint(uint32_t length) { return 4 + PaddedLength(length); }

private:
    static uint32_t PaddedLength(uint32_t length) { return (length + 3) & ~3u; }
    uint32_t RecordOffset(const void* record) const;
    bool IsRecordInRing(const void* record) const;
    void CopyIn(uint32_t ringOffset, const void* data, uint32_t length);
    void CopyOut(uint32_t ringOffset, void* destination, uint32_t length) const;
    void Commit(uint32_t recordOffset, uint32_t length);

    uint8_t* m_BufferStart = nullptr;
    uint8_t* m_BufferEnd = nullptr;
    uint32_t m_Size = 0;
    std::atomic<uint32_t> m_ReadOffset{0};
    std::atomic<uint32_t> m_CommitOffset{0};
    // The reserve offset (low 32 bits) with a count of reservations (high 32 bits): an
    // offset alone can come back to the same value a lap later, and a writer delayed
    // between its reads and its swap would then claim space it never checked.
    std::atomic<uint64_t> m_ReserveState{0};
};
} // namespace morix
