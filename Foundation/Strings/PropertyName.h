#pragma once
// A property name as scripts hold it: the 32-bit identifier of a name, not the name itself.
// Serialized under the type name "string" with the identifier as "id". Plain value copied by
// value, safe on any thread.

#include <cstdint>

namespace morix
{
struct PropertyName
{
    static constexpr const char* kTypeName = "string";

    int32_t id = 0;

    constexpr PropertyName() = default;
    constexpr explicit PropertyName(int32_t identifier) : id(identifier) {}

    constexpr bool operator==(const PropertyName& other) const { return id == other.id; }
    constexpr bool operator!=(const PropertyName& other) const { return id != other.id; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
    }
};
} // namespace morix
