#pragma once
// Bytes written out by hand, field by field, as a stored layout or a peer's snapshot holds
// them: little-endian 32-bit words and floats, the engine's strings (length, bytes, padding to
// four) and raw bytes. Tests compare what a writer made against them, or read them.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/Foundation/Containers/DynamicArray.h"

namespace morix::test
{
class HandWrittenBytes
{
public:
    HandWrittenBytes& Word(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_Bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return *this;
    }
    HandWrittenBytes& Float(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return Word(bits);
    }
    HandWrittenBytes& Text(const std::string& text)
    {
        Word(static_cast<uint32_t>(text.size()));
        m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    HandWrittenBytes& Bytes(std::initializer_list<uint8_t> bytes)
    {
        m_Bytes.insert(m_Bytes.end(), bytes);
        return *this;
    }
    HandWrittenBytes& Append(const HandWrittenBytes& other)
    {
        m_Bytes.insert(m_Bytes.end(), other.m_Bytes.begin(), other.m_Bytes.end());
        return *this;
    }
    const std::vector<uint8_t>& Get() const { return m_Bytes; }
    dynamic_array<uint8_t> ToArray() const
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(m_Bytes.data(), m_Bytes.data() + m_Bytes.size());
        return bytes;
    }

private:
    std::vector<uint8_t> m_Bytes;
};
} // namespace morix::test
