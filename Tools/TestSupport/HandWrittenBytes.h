#pragma once
// Bytes written out by hand, field by field, as a stored layout or a peer's snapshot holds
// them: 8-, 32- and 64-bit integers and floats in either byte order (little-endian unless
// made otherwise), the engine's strings (length, bytes, padding to four) and lists of them,
// object references, alignment and raw bytes. Tests compare what a writer made against them,
// or read them, so that a layout is checked against its table rather than against the
// engine's own writer.
//
//     HandWrittenBytes bytes;
//     bytes.Word(2).Text("Assets/Main.morix").UInt8(1).Align();

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"

namespace morix::test
{
class HandWrittenBytes
{
public:
    explicit HandWrittenBytes(bool bigEndian = false) : m_BigEndian(bigEndian) {}

    HandWrittenBytes& Word(uint32_t value) { return Value(value, 4); }
    HandWrittenBytes& UInt32(uint32_t value) { return Value(value, 4); }
    HandWrittenBytes& Int32(int32_t value) { return Value(static_cast<uint32_t>(value), 4); }
    HandWrittenBytes& Int64(int64_t value) { return Value(static_cast<uint64_t>(value), 8); }
    HandWrittenBytes& UInt16(uint16_t value) { return Value(value, 2); }
    HandWrittenBytes& Int16(int16_t value) { return Value(static_cast<uint16_t>(value), 2); }
    HandWrittenBytes& UInt8(uint8_t value)
    {
        m_Bytes.push_back(value);
        return *this;
    }
    HandWrittenBytes& Float(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return Word(bits);
    }
    // Padding with zeros to a multiple of four.
    HandWrittenBytes& Align()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    HandWrittenBytes& Text(const std::string& text)
    {
        Word(static_cast<uint32_t>(text.size()));
        m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
        return Align();
    }
    // A list of strings: the count, then each string (which leaves nothing to pad).
    HandWrittenBytes& Texts(const std::vector<std::string>& texts)
    {
        Word(static_cast<uint32_t>(texts.size()));
        for (const std::string& text : texts)
            Text(text);
        return *this;
    }
    // An object reference {"m_FileID" 32-bit, "m_PathID" 64-bit}.
    HandWrittenBytes& Reference(int32_t fileID, int64_t pathID) { return Int32(fileID).Int64(pathID); }
    // Bytes as they are, in neither byte order (hashes, packed bytes).
    HandWrittenBytes& Bytes(std::initializer_list<uint8_t> bytes)
    {
        m_Bytes.insert(m_Bytes.end(), bytes);
        return *this;
    }
    HandWrittenBytes& Raw(const std::vector<uint8_t>& bytes)
    {
        m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    HandWrittenBytes& Append(const HandWrittenBytes& other)
    {
        m_Bytes.insert(m_Bytes.end(), other.m_Bytes.begin(), other.m_Bytes.end());
        return *this;
    }
    size_t Size() const { return m_Bytes.size(); }
    const std::vector<uint8_t>& Get() const { return m_Bytes; }
    dynamic_array<uint8_t> ToArray() const
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(m_Bytes.data(), m_Bytes.data() + m_Bytes.size());
        return bytes;
    }

private:
    HandWrittenBytes& Value(uint64_t value, int width)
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
