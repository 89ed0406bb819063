#pragma once
// Small transfer functions for the value types' Transfer members: one records the field
// names, the values and the order it is handed them; the other plays recorded values back
// into an object. Either can claim to swap byte order, as a transfer over a file of the
// other endianness would.

#include <bit>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace morix::test
{
struct TransferredField
{
    std::string name;
    std::string kind; // "float", "int", "unsigned int"
    double value;
    uint32_t bits; // raw bits as the transfer saw them (after its own swap, if any)
};

template<class T>
inline const char* TransferKindOf()
{
    if constexpr (std::is_same_v<T, float>)
        return "float";
    else if constexpr (std::is_same_v<T, uint32_t>)
        return "unsigned int";
    else
        return "int";
}

// Records only the names a Transfer visits, descending into values that transfer themselves.
struct NameRecordingTransfer
{
    std::vector<std::string> names;

    template<class T>
    void Transfer(T& value, const char* name)
    {
        names.push_back(name);
        if constexpr (std::is_class_v<T>)
            value.Transfer(*this);
    }
    // Meta flags describe the field for the type tree; the names are all this records.
    template<class T, class Flags>
    void Transfer(T& value, const char* name, Flags)
    {
        Transfer(value, name);
    }
};

class RecordingTransfer
{
public:
    explicit RecordingTransfer(bool swapsBytes = false) : m_SwapsBytes(swapsBytes) {}
    bool ConvertEndianess() const { return m_SwapsBytes; }
    // The version a value type declares for its stored form (0 when it declares none).
    void SetVersion(int declared) { version = declared; }

    template<class T>
    void Transfer(T& value, const char* name)
    {
        static_assert(sizeof(T) == 4, "the math value types transfer 32-bit leaves");
        uint32_t bits = std::bit_cast<uint32_t>(value);
        if (m_SwapsBytes)
            bits = __builtin_bswap32(bits);
        fields.push_back({name, TransferKindOf<T>(), static_cast<double>(value), bits});
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const TransferredField& field : fields)
            names.push_back(field.name);
        return names;
    }

    std::vector<TransferredField> fields;
    int version = 0;

private:
    bool m_SwapsBytes;
};

// Hands back the recorded file bits in order, undoing the byte swap as a reader would.
class PlaybackTransfer
{
public:
    PlaybackTransfer(const std::vector<TransferredField>& fields, bool swapsBytes) : m_Fields(fields), m_SwapsBytes(swapsBytes) {}
    bool ConvertEndianess() const { return m_SwapsBytes; }

    template<class T>
    void Transfer(T& value, const char* name)
    {
        if (m_Next >= m_Fields.size() || m_Fields[m_Next].name != name)
        {
            mismatch = true;
            return;
        }
        uint32_t bits = m_Fields[m_Next++].bits;
        if (m_SwapsBytes)
            bits = __builtin_bswap32(bits);
        value = std::bit_cast<T>(bits);
    }

    bool mismatch = false;

private:
    const std::vector<TransferredField>& m_Fields;
    bool m_SwapsBytes;
    size_t m_Next = 0;
};
} // namespace morix::test
