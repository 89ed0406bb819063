#include "Runtime/LegacyNetworking/BitStreamSerializer.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "PlatformLayers/PeerNetwork/PeerNetwork.h"

namespace morix
{
namespace
{
bool SameText(const String& a, const String& b) { return a.size() == b.size() && std::memcmp(a.c_str(), b.c_str(), a.size()) == 0; }

// Not within maxDelta, a difference that is not a number included.
bool FloatChanged(float value, float previous, float maxDelta) { return !(std::fabs(value - previous) <= maxDelta); }
} // namespace

BitStreamSerializer::BitStreamSerializer(peernet::BitStream& stream, bool reading) : m_Stream(stream), m_Reading(reading) {}

BitStreamSerializer::BitStreamSerializer(peernet::BitStream& stream, dynamic_array<uint8_t>* newState, const uint8_t* previousState,
                                         int32_t previousSize, bool reading)
    : m_Stream(stream)
    , m_Previous(previousState)
    , m_PreviousSize(previousState != nullptr && previousSize > 0 ? previousSize : 0)
    , m_NewState(newState)
    , m_Reading(reading)
{
}

template<class T>
T BitStreamSerializer::ReadPrevious()
{
    // Zero when the previous state ends before the value.
    T value{};
    if (m_PreviousPosition >= 0 && m_PreviousSize - m_PreviousPosition >= static_cast<int64_t>(sizeof(T)))
        std::memcpy(&value, m_Previous + m_PreviousPosition, sizeof(T));
    m_PreviousPosition += static_cast<int64_t>(sizeof(T));
    return value;
}

String BitStreamSerializer::ReadPreviousString()
{
    if (m_PreviousSize - m_PreviousPosition < 4)
        return String(kMemString);
    int32_t length = 0;
    std::memcpy(&length, m_Previous + m_PreviousPosition, sizeof(length));
    m_PreviousPosition += 4;
    const int64_t left = m_PreviousSize - m_PreviousPosition;
    if (length < 0 || length > left)
    {
        // A length the buffer does not hold names no text: the rest of the record is spent.
        m_PreviousPosition = m_PreviousSize;
        return String(kMemString);
    }
    String text(reinterpret_cast<const char*>(m_Previous + m_PreviousPosition), static_cast<size_t>(length), kMemString);
    m_PreviousPosition += length;
    return text;
}

void BitStreamSerializer::StoreNew(const void* bytes, size_t size)
{
    const size_t end = static_cast<size_t>(m_NewPosition) + size;
    if (m_NewState->size() < end)
        m_NewState->resize_initialized(end, 0);
    std::memcpy(m_NewState->data() + m_NewPosition, bytes, size);
    m_NewPosition += static_cast<int64_t>(size);
}

void BitStreamSerializer::StoreNewString(const String& text)
{
    const int32_t length = static_cast<int32_t>(text.size());
    StoreNew(&length, sizeof(length));
    StoreNew(text.c_str(), text.size());
}

// Every kind but bool, float and string: the exact compare, the changed bit and the value.
template<class T, class Write, class Read>
void BitStreamSerializer::SerializeExact(T& value, Write write, Read read)
{
    if (m_NewState == nullptr)
    {
        if (m_Reading)
        {
            T read_value = value;
            if (read(read_value))
                value = read_value;
            else
                m_Ok = false;
            return;
        }
        write(value);
        m_Changed = true;
        return;
    }
    const T previous = ReadPrevious<T>();
    if (m_Reading)
    {
        bool bit = false;
        T result = previous;
        if (!m_Stream.ReadBit(bit))
            m_Ok = false;
        else if (bit && !read(result))
        {
            m_Ok = false;
            result = previous;
        }
        value = result;
        StoreNewValue(value);
        return;
    }
    if (std::memcmp(&value, &previous, sizeof(T)) != 0)
    {
        m_Stream.Write1();
        write(value);
        StoreNewValue(value);
        m_Changed = true;
        return;
    }
    m_Stream.Write0();
    StoreNewValue(previous);
}

void BitStreamSerializer::Serialize(bool& value)
{
    if (m_NewState != nullptr)
    {
        const uint8_t previous = ReadPrevious<uint8_t>();
        if (m_Reading)
        {
            bool bit = value;
            if (m_Stream.ReadBit(bit))
                value = bit;
            else
                m_Ok = false;
        }
        else
        {
            m_Stream.WriteBit(value);
            if (value != (previous != 0))
                m_Changed = true;
        }
        const uint8_t stored = value ? 1 : 0;
        StoreNewValue(stored);
        return;
    }
    if (m_Reading)
    {
        bool bit = value;
        if (m_Stream.ReadBit(bit))
            value = bit;
        else
            m_Ok = false;
        return;
    }
    m_Stream.WriteBit(value);
    m_Changed = true;
}

void BitStreamSerializer::Serialize(char& value)
{
    SerializeExact(
        value, [this](char v) { m_Stream.Write(static_cast<uint8_t>(v)); },
        [this](char& v) {
            uint8_t byte = 0;
            if (!m_Stream.Read(byte))
                return false;
            v = static_cast<char>(byte);
            return true;
        });
}

void BitStreamSerializer::Serialize(int16_t& value)
{
    SerializeExact(
        value, [this](int16_t v) { m_Stream.Write(v); }, [this](int16_t& v) { return m_Stream.Read(v); });
}

void BitStreamSerializer::Serialize(int32_t& value)
{
    SerializeExact(
        value, [this](int32_t v) { m_Stream.Write(v); }, [this](int32_t& v) { return m_Stream.Read(v); });
}

void BitStreamSerializer::Serialize(NetworkViewID& value)
{
    SerializeExact(
        value, [this](const NetworkViewID& v) { v.Pack(m_Stream); },
        [this](NetworkViewID& v) {
            NetworkViewID read_value;
            if (!read_value.Unpack(m_Stream))
                return false;
            v = read_value;
            return true;
        });
}

void BitStreamSerializer::Serialize(float& value, float maxDelta)
{
    if (m_NewState == nullptr)
    {
        if (!m_Reading)
        {
            m_Stream.Write(value);
            m_Changed = true;
        }
        else if (float read_value = value; m_Stream.Read(read_value))
            value = read_value;
        else
            m_Ok = false;
        return;
    }
    const float previous = ReadPrevious<float>();
    if (m_Reading)
    {
        bool bit = false;
        float result = previous;
        if (!m_Stream.ReadBit(bit))
            m_Ok = false;
        else if (bit && !m_Stream.Read(result))
        {
            m_Ok = false;
            result = previous;
        }
        value = result;
        StoreNewValue(value);
        return;
    }
    if (FloatChanged(value, previous, maxDelta))
    {
        m_Stream.Write1();
        m_Stream.Write(value);
        StoreNewValue(value);
        m_Changed = true;
        return;
    }
    // The receiver keeps the previous value: drifts add up until they pass maxDelta.
    m_Stream.Write0();
    StoreNewValue(previous);
}

void BitStreamSerializer::Serialize(Vector3f& value, float maxDelta)
{
    Serialize(value.x, maxDelta);
    Serialize(value.y, maxDelta);
    Serialize(value.z, maxDelta);
}

void BitStreamSerializer::Serialize(Quaternionf& value, float maxDelta)
{
    Serialize(value.x, maxDelta);
    Serialize(value.y, maxDelta);
    Serialize(value.z, maxDelta);
    Serialize(value.w, maxDelta);
}

void BitStreamSerializer::Serialize(String& value)
{
    peernet::StringCompressor* compressor = peernet::StringCompressor::Instance();
    const auto decode = [&](String& text) {
        std::vector<char> buffer(kSerializedStringLimit, '\0');
        if (!compressor->DecodeString(buffer.data(), kSerializedStringLimit, &m_Stream, 0))
            return false;
        text = String(buffer.data(), kMemString);
        return true;
    };
    if (m_NewState == nullptr)
    {
        if (m_Reading)
        {
            String text(kMemString);
            value = decode(text) ? text : String(kMemString);
            return;
        }
        compressor->EncodeString(value.c_str(), kSerializedStringLimit, &m_Stream, 0);
        m_Changed = true;
        return;
    }
    const String previous = ReadPreviousString();
    if (m_Reading)
    {
        bool bit = false;
        String text(kMemString);
        if (m_Stream.ReadBit(bit) && bit && decode(text))
            value = text;
        else
            value = previous;
        StoreNewString(value);
        return;
    }
    if (!SameText(value, previous))
    {
        m_Stream.Write1();
        compressor->EncodeString(value.c_str(), kSerializedStringLimit, &m_Stream, 0);
        StoreNewString(value);
        m_Changed = true;
        return;
    }
    m_Stream.Write0();
    StoreNewString(previous);
}

void BitStreamSerializer::Serialize(uint8_t* data, int32_t size)
{
    if (data == nullptr || size <= 0)
        return;
    if (m_Reading)
    {
        if (!m_Stream.Read(reinterpret_cast<char*>(data), static_cast<size_t>(size)))
            m_Ok = false;
        return;
    }
    m_Stream.Write(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    m_Changed = true;
}
} // namespace morix
