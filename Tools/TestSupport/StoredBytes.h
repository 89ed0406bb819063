#pragma once
// Stored bytes written out by hand, value by value, in either byte order: what another
// writer (or an older or damaged file) may hold, for checking a class's binary layout
// against its table rather than against its own writer.
//
//     StoredBytes bytes;
//     bytes.Int32(2).Text("Assets/Main.morix").UInt8(1).Align();

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Foundation/Containers/DynamicArray.h"

namespace morix::test
{
class StoredBytes
{
public:
    explicit StoredBytes(bool bigEndian = false) : m_BigEndian(bigEndian) {}

    StoredBytes& UInt8(uint8_t value)
    {
        m_Bytes.push_back(value);
        return *this;
    }
    StoredBytes& UInt32(uint32_t value) { return Word(value, 4); }
    StoredBytes& Int32(int32_t value) { return Word(static_cast<uint32_t>(value), 4); }
    StoredBytes& Int64(int64_t value) { return Word(static_cast<uint64_t>(value), 8); }
    StoredBytes& Float(float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        return Word(bits, 4);
    }
    // Bytes as they are, in neither byte order (hashes, packed bytes).
    StoredBytes& Raw(const std::vector<uint8_t>& bytes)
    {
        m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    StoredBytes& Align()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    // A string: its length, its bytes and the padding to 4.
    StoredBytes& Text(const std::string& text)
    {
        UInt32(static_cast<uint32_t>(text.size()));
        m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
        return Align();
    }
    // A list of strings: the count, each string, the padding (none is left after a string).
    StoredBytes& Texts(const std::vector<std::string>& texts)
    {
        UInt32(static_cast<uint32_t>(texts.size()));
        for (const std::string& text : texts)
            Text(text);
        return *this;
    }
    // An object reference {"m_FileID", "m_PathID"}.
    StoredBytes& Reference(int32_t fileID, int64_t pathID) { return Int32(fileID).Int64(pathID); }

    size_t Size() const { return m_Bytes.size(); }
    const std::vector<uint8_t>& Vector() const { return m_Bytes; }
    dynamic_array<uint8_t> Get() const
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(m_Bytes.data(), m_Bytes.data() + m_Bytes.size());
        return bytes;
    }

private:
    StoredBytes& Word(uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i)
        {
            const int shift = m_BigEndian ? 8 * (width - 1 - i) : 8 * i;
            m_Bytes.push_back(static_cast<uint8_t>(value >> shift));
        }
        return *this;
    }

    bool m_BigEndian;
    std::vector<uint8_t> m_Bytes;
};
} // namespace morix::test
