/*
 * Maps reads on one archive node to reads on the whole archive: a position in the node plus the
 * node's offset is a position in the uncompressed data. Open takes a reader reference and a file
 * use, Close gives both back, and the reads in between are clamped to the node and move the
 * stream's own position.
 */
#include "Runtime/Files/Archive/ArchiveNodeStream.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/Files/Archive/ArchiveReader.h"

namespace morix
{
ArchiveNodeStream::ArchiveNodeStream() : m_Reader(nullptr), m_Position(0) {}

ArchiveNodeStream::~ArchiveNodeStream() { Close(); }

bool ArchiveNodeStream::Open(ArchiveReader* reader, const ArchiveNode& node)
{
    Close();
    if (reader == nullptr)
    {
        MORIX_LOG_ERROR("ArchiveNodeStream::Open: no archive reader for node '%s'", node.path.c_str());
        return false;
    }
    m_Position = 0;
    m_Node.offset = node.offset;
    m_Node.size = node.size;
    m_Node.flags = node.flags;
    m_Node.path = node.path;
    reader->Acquire();
    // Set before OpenFile, which counts a use even when it fails, so that Close balances a failed
    // open too.
    m_Reader = reader;
    return m_Reader->OpenFile();
}

bool ArchiveNodeStream::IsOpen() { return m_Reader != nullptr; }

bool ArchiveNodeStream::Close()
{
    if (m_Reader != nullptr)
    {
        ArchiveReader* reader = m_Reader;
        m_Reader = nullptr;
        // The file use goes back before the reference, since Release may destroy the reader.
        reader->CloseFile();
        reader->Release();
    }
    return true;
}

bool ArchiveNodeStream::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* count)
{
    if (count != nullptr)
        *count = 0;
    if (m_Reader == nullptr || position > m_Node.size)
        return false;
    // The node's offset comes from the archive: a range that wraps cannot name real data.
    if (m_Node.offset > UINT64_MAX - position)
        return false;
    // With a size of 100 and a position of 90, a request for 20 bytes becomes one for 10.
    const uint64_t left = m_Node.size - position;
    const uint64_t wanted = size < left ? size : left;
    uint64_t read = 0;
    const bool ok = m_Reader->Read(m_Node.offset + position, wanted, buffer, &read);
    if (!ok)
        read = 0;
    m_Position = position + read;
    if (count != nullptr)
        *count = read;
    return ok;
}

bool ArchiveNodeStream::Read(uint64_t size, void* buffer, uint64_t* count) { return ReadAt(m_Position, size, buffer, count); }

bool ArchiveNodeStream::WriteAt(uint64_t, uint64_t, const void*, uint64_t*) { return false; }

bool ArchiveNodeStream::Write(uint64_t, const void*, uint64_t*) { return false; }

bool ArchiveNodeStream::SetLength(uint64_t) { return false; }

bool ArchiveNodeStream::Seek(int64_t offset, DataStreamSeekOrigin origin)
{
    // A target below 0 or at or past the node's end is refused and the position kept.
    const uint64_t magnitude = offset < 0 ? static_cast<uint64_t>(-(offset + 1)) + 1 : static_cast<uint64_t>(offset);
    uint64_t base = 0;
    bool add = offset >= 0;
    switch (origin)
    {
        case kSeekFromStart: base = 0; break;
        case kSeekFromCurrent: base = m_Position; break;
        case kSeekFromEnd:
            base = m_Node.size;
            // From the end, the offset counts backwards: in a node of 100 bytes, 10 gives 90. An
            // offset of 0 gives 100 and a negative one more, and both are refused below.
            add = !add;
            break;
        default: return false;
    }
    uint64_t target = 0;
    if (add)
    {
        if (magnitude > UINT64_MAX - base)
            return false;
        target = base + magnitude;
    }
    else
    {
        if (magnitude > base)
            return false;
        target = base - magnitude;
    }
    if (target >= m_Node.size)
        return false;
    m_Position = target;
    return true;
}
} // namespace morix
