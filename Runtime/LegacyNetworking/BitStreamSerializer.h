#pragma once
// BitStreamSerializer: one pass over one bit stream that reads or writes typed values, the same
// calls describing both directions. With delta state (a new-state buffer given) each value is
// compared with the previous state, the bytes the other side is known to hold, and sent behind
// a changed bit only when it differs; the pass fills the new state with what the receiver holds
// afterwards. State records are the values one after another in host byte order, unaligned:
// bool and char 1 byte, short 2, int and float 4, Vector3f 12, Quaternionf 16, view ID 12
// (prefix, number, type), string a 4-byte signed length and its bytes.
//
// Threads: a short-lived local value on the main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Strings/String.h"
#include "Runtime/LegacyNetworking/NetworkViewID.h"

namespace peernet
{
class BitStream;
}

namespace morix
{
// The longest text a string value holds, its terminator included.
constexpr int kSerializedStringLimit = 4096;

class BitStreamSerializer
{
public:
    BitStreamSerializer(peernet::BitStream& stream, bool reading);
    // Delta state when newState is not null; the caller owns the stream and both buffers.
    BitStreamSerializer(peernet::BitStream& stream, dynamic_array<uint8_t>* newState, const uint8_t* previousState, int32_t previousSize,
                        bool reading);

    bool IsReading() const { return m_Reading; }
    bool IsWriting() const { return !m_Reading; }
    // Writing: a value went into the stream as a new one.
    bool HasChanged() const { return m_Changed; }
    // Reading: no read ran out of bits.
    bool IsOk() const { return m_Ok; }

    void Serialize(bool& value);
    void Serialize(char& value);
    void Serialize(int16_t& value);
    void Serialize(int32_t& value);
    void Serialize(float& value, float maxDelta);
    void Serialize(Vector3f& value, float maxDelta);
    void Serialize(Quaternionf& value, float maxDelta);
    void Serialize(NetworkViewID& value);
    void Serialize(String& value);
    // The bytes unchanged, in memory order; only for packers without delta state.
    void Serialize(uint8_t* data, int32_t size);

private:
    template<class T>
    T ReadPrevious();
    String ReadPreviousString();
    void StoreNew(const void* bytes, size_t size);
    template<class T>
    void StoreNewValue(const T& value)
    {
        StoreNew(&value, sizeof(T));
    }
    void StoreNewString(const String& text);
    template<class T, class Write, class Read>
    void SerializeExact(T& value, Write write, Read read);

    peernet::BitStream& m_Stream;
    int64_t m_PreviousPosition = 0;
    const uint8_t* m_Previous = nullptr;
    int64_t m_PreviousSize = 0;
    dynamic_array<uint8_t>* m_NewState = nullptr;
    int64_t m_NewPosition = 0;
    bool m_Changed = false;
    bool m_Reading = false;
    bool m_Ok = true;
};
} // namespace morix
