#pragma once
// The tests' reader of the profiler's blocks, written from the block layout with the standard
// library: it checks a block's frame (both magics, the payload size against the bytes, the
// footer's sequence number) and reads records field by field from the payloads of one writer
// joined in sequence order.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace morix::test
{
struct ParsedBlock
{
    bool valid = false;
    std::string error;
    uint32_t sequence = 0;
    uint64_t threadId = 0;
    uint32_t payloadSize = 0;
    uint32_t nextSequence = 0;
    std::vector<uint8_t> payload;
};

inline uint32_t LoadU32(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

inline uint64_t LoadU64(const uint8_t* at)
{
    uint64_t value;
    std::memcpy(&value, at, 8);
    return value;
}

// One block of exactly size bytes (a block's used bytes).
inline ParsedBlock ParseBlock(const uint8_t* bytes, size_t size)
{
    ParsedBlock block;
    if (size < 28)
    {
        block.error = "shorter than a block's frame";
        return block;
    }
    if (LoadU32(bytes) != 0xB10C7EADu)
    {
        block.error = "no head magic";
        return block;
    }
    block.sequence = LoadU32(bytes + 4);
    block.threadId = LoadU64(bytes + 8);
    block.payloadSize = LoadU32(bytes + 16);
    if (size_t(block.payloadSize) + 28 != size)
    {
        block.error = "payload size " + std::to_string(block.payloadSize) + " does not fit " + std::to_string(size) + " bytes";
        return block;
    }
    block.nextSequence = LoadU32(bytes + 20 + block.payloadSize);
    if (LoadU32(bytes + 24 + block.payloadSize) != 0xB10CF007u)
    {
        block.error = "no tail magic";
        return block;
    }
    if (block.nextSequence != block.sequence + 1)
    {
        block.error = "footer sequence " + std::to_string(block.nextSequence) + " after " + std::to_string(block.sequence);
        return block;
    }
    block.payload.assign(bytes + 20, bytes + 20 + block.payloadSize);
    block.valid = true;
    return block;
}

// Consecutive blocks (as a profile file holds them after its header); each block's length
// comes from its payload size.
inline std::vector<ParsedBlock> ParseBlockSequence(const uint8_t* bytes, size_t size, std::string& error)
{
    std::vector<ParsedBlock> blocks;
    size_t offset = 0;
    while (offset < size)
    {
        if (size - offset < 28)
        {
            error = "a partial block at " + std::to_string(offset);
            return blocks;
        }
        const size_t length = size_t(LoadU32(bytes + offset + 16)) + 28;
        if (length > size - offset)
        {
            error = "a block past the end at " + std::to_string(offset);
            return blocks;
        }
        blocks.push_back(ParseBlock(bytes + offset, length));
        if (!blocks.back().valid)
        {
            error = blocks.back().error + " at " + std::to_string(offset);
            return blocks;
        }
        offset += length;
    }
    return blocks;
}

// The records of a stream, read field by field.
class RecordReader
{
public:
    explicit RecordReader(std::vector<uint8_t> stream) : m_Stream(std::move(stream)) {}

    bool AtEnd() const { return m_Offset >= m_Stream.size(); }
    size_t Remaining() const { return m_Stream.size() - m_Offset; }
    bool Failed() const { return m_Failed; }

    uint8_t U8() { return Take<uint8_t>(); }
    uint16_t U16() { return Take<uint16_t>(); }
    uint32_t U32() { return Take<uint32_t>(); }
    uint64_t U64() { return Take<uint64_t>(); }
    float F32() { return Take<float>(); }
    double F64() { return Take<double>(); }
    std::string Bytes(size_t count)
    {
        if (count > Remaining())
        {
            m_Failed = true;
            m_Offset = m_Stream.size();
            return std::string();
        }
        std::string text(reinterpret_cast<const char*>(m_Stream.data() + m_Offset), count);
        m_Offset += count;
        return text;
    }
    // A uint32 length and that many bytes.
    std::string LengthAndBytes() { return Bytes(U32()); }

private:
    template<class T>
    T Take()
    {
        T value{};
        if (sizeof(T) > Remaining())
        {
            m_Failed = true;
            m_Offset = m_Stream.size();
            return value;
        }
        std::memcpy(&value, m_Stream.data() + m_Offset, sizeof(T));
        m_Offset += sizeof(T);
        return value;
    }

    std::vector<uint8_t> m_Stream;
    size_t m_Offset = 0;
    bool m_Failed = false;
};

// The payloads of the blocks joined, in the order given.
inline std::vector<uint8_t> JoinPayloads(const std::vector<ParsedBlock>& blocks)
{
    std::vector<uint8_t> stream;
    for (const ParsedBlock& block : blocks)
        stream.insert(stream.end(), block.payload.begin(), block.payload.end());
    return stream;
}
} // namespace morix::test
