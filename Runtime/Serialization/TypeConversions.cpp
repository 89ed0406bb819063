/*
 * Keeps a sorted array of conversion routines keyed by stored and field type name, and supplies
 * the routines for numbers and class IDs. Registration finds a pair's place by binary search and
 * inserts or replaces there; lookup runs the same search, so both depend on CompareKeys and on the
 * array staying sorted. A found routine pulls the value out of the transfer and writes the
 * converted bytes into the field.
 */
#include "Runtime/Serialization/TypeConversions.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

namespace morix
{
namespace
{
struct ConversionEntry
{
    const char* storedType;
    const char* fieldType;
    ConversionFunction conversion;
};

using ConversionMap = dynamic_array<ConversionEntry>;
// Null before creation and after shut-down; lookup, count and clearing accept that state.
ConversionMap* s_Conversions = nullptr;

RegisterRuntimeInitializeAndCleanup s_ConversionRegistryEntry([](void*) { CreateConversionRegistry(); },
                                                              [](void*) { DestroyConversionRegistry(); }, kRuntimeInitializeOrderDefault);

int CompareKeys(const ConversionEntry& entry, const char* storedType, const char* fieldType)
{
    const int stored = std::strcmp(entry.storedType, storedType);
    return stored != 0 ? stored : std::strcmp(entry.fieldType, fieldType);
}

// Gives the first position whose pair is not less than the one sought. That is map.size() when the
// pair sorts after the rest, so callers check the bound before reading the entry. With stored
// names "bool", "float" and "int", looking for "double" gives 1.
size_t LowerBound(const ConversionMap& map, const char* storedType, const char* fieldType)
{
    size_t low = 0;
    size_t high = map.size();
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        if (CompareKeys(map[middle], storedType, fieldType) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Stored "bool" is one byte, read as such and zero-extended.
template<class Stored>
using StoredBits = std::conditional_t<std::is_same_v<Stored, bool>, uint8_t, Stored>;

// Integers sign-extend from the signed stored types and zero-extend from the others, then
// truncate to the field's width; a bool field takes whether the value is non-zero.
template<class Stored, class Field>
bool ConvertNumber(void* field, TypeTreeReadTransfer& transfer)
{
    // The stored type's signedness decides the extension: "SInt8" -1 becomes 65535 in a uint16_t
    // field, while "UInt8" 255 stays 255 in an int32_t field.
    const StoredBits<Stored> value = transfer.ReadCurrentValue<StoredBits<Stored>>();
    Field converted;
    if constexpr (std::is_same_v<Field, bool>)
        converted = value != 0;
    else
        converted = static_cast<Field>(value);
    // The field is an untyped address, so the bytes are copied; it must have room for
    // sizeof(Field).
    std::memcpy(field, &converted, sizeof(Field));
    return true;
}

// A class ID; all one bits at the stored width is none, an unregistered ID a placeholder.
template<class Stored>
bool ConvertClassID(void* field, TypeTreeReadTransfer& transfer)
{
    using Unsigned = std::make_unsigned_t<Stored>;
    const Stored value = transfer.ReadCurrentValue<Stored>();
    const TypeRecord* type = nullptr;
    // Comparing at the stored width makes "SInt16" -1 and "UInt16" 65535 both mean no type; after
    // widening, 65535 would look like an ordinary ID. The cast around ~Unsigned(0) undoes the
    // promotion of 16-bit types to int.
    if (static_cast<Unsigned>(value) != static_cast<Unsigned>(~Unsigned(0)))
    {
        const int32_t classID = static_cast<int32_t>(value);
        type = FindTypeByClassID(classID);
        if (type == nullptr)
            type = FindOrCreateTypeByClassID(classID);
    }
    // The pointer itself is stored, so the field must be a TypeRecord pointer.
    std::memcpy(field, &type, sizeof(type));
    return true;
}

// The nine integer targets of every integer stored type.
template<class Stored>
void RegisterIntegerTargets(const char* storedType)
{
    struct Target
    {
        const char* fieldType;
        ConversionFunction conversion;
    };
    // The names are literals, so they live as long as the registry needs the pointers it keeps.
    static constexpr Target kTargets[] = {
        {"UInt64", &ConvertNumber<Stored, uint64_t>}, {"SInt64", &ConvertNumber<Stored, int64_t>},
        {"int", &ConvertNumber<Stored, int32_t>},     {"unsigned int", &ConvertNumber<Stored, uint32_t>},
        {"UInt16", &ConvertNumber<Stored, uint16_t>}, {"SInt16", &ConvertNumber<Stored, int16_t>},
        {"UInt8", &ConvertNumber<Stored, uint8_t>},   {"SInt8", &ConvertNumber<Stored, int8_t>},
        {"bool", &ConvertNumber<Stored, bool>},
    };
    for (const Target& target : kTargets)
        RegisterConversion(storedType, target.fieldType, target.conversion);
}
} // namespace

void CreateConversionRegistry()
{
    // A second call changes nothing, so the start-up entry and an early registration may come in
    // either order.
    if (s_Conversions == nullptr)
        s_Conversions = MORIX_NEW(ConversionMap, kMemSerialization, kMemSerialization);
}

void DestroyConversionRegistry()
{
    MORIX_DELETE(s_Conversions, kMemSerialization);
    // Reset so that a later lookup finds no registry and a later registration builds a new one.
    s_Conversions = nullptr;
}

void RegisterConversion(const char* storedType, const char* fieldType, ConversionFunction conversion)
{
    if (storedType == nullptr || fieldType == nullptr)
        return;
    CreateConversionRegistry();
    if (s_Conversions == nullptr)
        return;
    ConversionMap& map = *s_Conversions;
    const size_t position = LowerBound(map, storedType, fieldType);
    // The search may land on the next larger pair, so equality is tested before replacing; this
    // keeps pairs unique.
    if (position < map.size() && CompareKeys(map[position], storedType, fieldType) == 0)
    {
        map[position].conversion = conversion;
        return;
    }
    // Inserting at the lower bound keeps the order the binary search relies on.
    map.insert(map.begin() + position, ConversionEntry{storedType, fieldType, conversion});
}

ConversionFunction FindConversion(const char* storedType, const char* fieldType)
{
    if (s_Conversions == nullptr || storedType == nullptr || fieldType == nullptr)
        return nullptr;
    const ConversionMap& map = *s_Conversions;
    const size_t position = LowerBound(map, storedType, fieldType);
    if (position < map.size() && CompareKeys(map[position], storedType, fieldType) == 0)
        return map[position].conversion;
    return nullptr;
}

void ClearConversions()
{
    if (s_Conversions != nullptr)
        s_Conversions->clear();
}

size_t GetConversionCount() { return s_Conversions != nullptr ? s_Conversions->size() : 0; }

void RegisterTypeConversions()
{
    // Three floating-point pairs, eight integer sources times nine targets and four class ID pairs
    // make 3 + 72 + 4 = 79 distinct entries.
    RegisterConversion("float", "double", &ConvertNumber<float, double>);
    RegisterConversion("double", "float", &ConvertNumber<double, float>);
    RegisterConversion("int", "float", &ConvertNumber<int32_t, float>);

    // The template argument fixes the width read from the data, so it must agree with the stored
    // name beside it.
    RegisterIntegerTargets<int32_t>("int");
    RegisterIntegerTargets<uint32_t>("unsigned int");
    RegisterIntegerTargets<uint16_t>("UInt16");
    RegisterIntegerTargets<int16_t>("SInt16");
    RegisterIntegerTargets<uint64_t>("UInt64");
    RegisterIntegerTargets<uint8_t>("UInt8");
    RegisterIntegerTargets<int8_t>("SInt8");
    RegisterIntegerTargets<bool>("bool");

    RegisterConversion("int", "Type*", &ConvertClassID<int32_t>);
    RegisterConversion("unsigned int", "Type*", &ConvertClassID<uint32_t>);
    RegisterConversion("UInt16", "Type*", &ConvertClassID<uint16_t>);
    RegisterConversion("SInt16", "Type*", &ConvertClassID<int16_t>);
}
} // namespace morix
