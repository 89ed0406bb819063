/*
 * Checks the table of conversion routines, which is looked up by a stored type name and a field
 * type name, and the routines it holds. ExpectedPairs lists the table by hand as names and byte
 * widths; one test compares the registered set with that list, and another runs the routine of
 * each listed pair on a one-field stream in both byte orders. The table is shared by the whole
 * program, so the tests clear it before filling it, and the fixture's TearDown puts the engine's
 * set back after each one.
 */
#include "Runtime/Serialization/TypeConversions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/Tests/Fixtures/SingleStoredField.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct NamedType
{
    const char* name;
    int width;
};

// Widths are in bytes and decide how much of the guarded buffer a routine may change, so a wrong
// width here fails the width test even when the routine is right.
constexpr NamedType kIntegerTargets[] = {
    // clang-format off
    {"UInt64", 8}, {"SInt64", 8}, {"int", 4}, {"unsigned int", 4}, {"UInt16", 2}, {"SInt16", 2}, {"UInt8", 1}, {"SInt8", 1}, {"bool", 1},
    // clang-format on
};

struct ExpectedPair
{
    const char* stored;
    int storedWidth;
    const char* field;
    int fieldWidth;
};

// The registry the engine must hold, written out from its description: integer stored
// types into the nine integer targets, the reals both ways, int into float, and four
// stored types into "Type*".
std::vector<ExpectedPair> ExpectedPairs()
{
    std::vector<ExpectedPair> pairs = {
        {"float", 4, "double", 8},
        {"double", 8, "float", 4},
        {"int", 4, "float", 4},
        {"int", 4, "Type*", static_cast<int>(sizeof(void*))},
        {"unsigned int", 4, "Type*", static_cast<int>(sizeof(void*))},
        {"UInt16", 2, "Type*", static_cast<int>(sizeof(void*))},
        {"SInt16", 2, "Type*", static_cast<int>(sizeof(void*))},
    };
    // SInt64 is a target but not a stored type, which is why the absent list can contain SInt64 ->
    // int. The eight stored types times nine targets give 72 pairs, including same-type ones such
    // as int -> int; with the seven pairs above that makes 79.
    const NamedType integerStored[] = {{"int", 4},
                                       {"unsigned int", 4},
                                       {"UInt16", 2},
                                       {"SInt16", 2},
                                       // clang-format off
                                       {"UInt64", 8}, {"UInt8", 1},        {"SInt8", 1},  {"bool", 1}};
    // clang-format on
    for (const NamedType& stored : integerStored)
        for (const NamedType& target : kIntegerTargets)
            pairs.push_back({stored.name, stored.width, target.name, target.width});
    return pairs;
}

class TypeConversionsTest : public testing::Test
{
protected:
    // Leaves the engine's routines registered for the other tests of the program.
    void TearDown() override
    {
        // Clearing comes first because registering only adds or replaces: without it, pairs a test
        // made up, such as Stored -> A, would stay in the table.
        ClearConversions();
        RegisterTypeConversions();
    }
};

TEST_F(TypeConversionsTest, RegistersExactlyTheEnginesPairs)
{
    ClearConversions();
    EXPECT_EQ(GetConversionCount(), 0u);
    RegisterTypeConversions();
    const std::vector<ExpectedPair> pairs = ExpectedPairs();
    EXPECT_EQ(GetConversionCount(), pairs.size());
    // The literal guards the list itself: a row dropped from ExpectedPairs and from the engine
    // together would still pass the size comparison above.
    EXPECT_EQ(pairs.size(), 79u);
    for (const ExpectedPair& pair : pairs)
        EXPECT_NE(FindConversion(pair.stored, pair.field), nullptr) << pair.stored << " -> " << pair.field;
    struct Absent
    {
        const char* stored;
        const char* field;
    };
    // These are near misses of real pairs: float -> float is missing although int -> int exists,
    // and int -> double is missing although int -> float exists. The last two show that a null
    // name on either side finds nothing instead of being dereferenced.
    for (const Absent& absent : {Absent{"SInt64", "int"}, Absent{"float", "int"}, Absent{"float", "float"}, Absent{"UInt64", "Type*"},
                                 Absent{"UInt8", "Type*"}, Absent{"bool", "float"}, Absent{"unsigned int", "float"},
                                 Absent{"int", "double"}, Absent{"int", nullptr}, Absent{nullptr, "int"}})
        EXPECT_EQ(FindConversion(absent.stored, absent.field), nullptr)
            << (absent.stored ? absent.stored : "(null)") << " -> " << (absent.field ? absent.field : "(null)");
    // Registering again replaces, it does not add.
    RegisterTypeConversions();
    EXPECT_EQ(GetConversionCount(), 79u);
}

// These two are only compared by address and never called, so neither touches its arguments.
bool FirstRoutine(void*, TypeTreeReadTransfer&) { return true; }
bool SecondRoutine(void*, TypeTreeReadTransfer&) { return false; }

TEST_F(TypeConversionsTest, PairsAreKeyedByBothNamesAndReplacedInPlace)
{
    ClearConversions();
    // Literal copies, so equal names are found by their characters.
    const std::string stored = "Stored";
    // B goes in before A, so the lookups below must work whatever the order of registration. Each
    // name also appears in two pairs or shares its partner, so matching on one name alone would
    // return the wrong routine.
    RegisterConversion("Stored", "B", &FirstRoutine);
    RegisterConversion("Stored", "A", &SecondRoutine);
    RegisterConversion("Other", "A", &FirstRoutine);
    EXPECT_EQ(GetConversionCount(), 3u);
    EXPECT_EQ(FindConversion(stored.c_str(), "A"), &SecondRoutine);
    EXPECT_EQ(FindConversion(stored.c_str(), "B"), &FirstRoutine);
    EXPECT_EQ(FindConversion("Other", "A"), &FirstRoutine);
    EXPECT_EQ(FindConversion("Other", "B"), nullptr);
    // Stored -> A held SecondRoutine until now; the count staying at 3 while the lookup changes
    // shows that the entry was overwritten.
    RegisterConversion("Stored", "A", &FirstRoutine);
    EXPECT_EQ(GetConversionCount(), 3u);
    EXPECT_EQ(FindConversion("Stored", "A"), &FirstRoutine);
}

// Every routine reads its stored width and writes exactly its field's width: a stored 1 in
// both byte orders, the field inside guard bytes.
TEST_F(TypeConversionsTest, EveryRoutineReadsItsStoredWidthAndWritesItsFieldWidth)
{
    ClearConversions();
    RegisterTypeConversions();
    // The stored value 1 is read as a class ID by the routines that fill a Type*, so the record
    // for ID 1 is obtained up front to compare pointers with.
    const TypeRecord* classOne = FindOrCreateTypeByClassID(1);
    ASSERT_NE(classOne, nullptr);
    for (const ExpectedPair& pair : ExpectedPairs())
    {
        for (const bool bigEndian : {false, true})
        {
            SCOPED_TRACE(std::string(pair.stored) + " -> " + pair.field + (bigEndian ? " big-endian" : ""));
            // Every stored type holds the value one. For integers that is the bit pattern 1, while
            // float and double need the IEEE 754 pattern of 1.0, so each result below can be
            // compared with one.
            uint64_t bits = 1;
            if (std::strcmp(pair.stored, "float") == 0)
                bits = 0x3F800000;
            else if (std::strcmp(pair.stored, "double") == 0)
                bits = 0x3FF0000000000000ull;
            const test::SingleStoredField stored(pair.stored, pair.storedWidth, bits, bigEndian);
            MemoryStreamCacheReader cache(stored.bytes);
            TypeTreeReadTransfer transfer(stored.tree.Root(), 0, stored.bytes.size(),
                                          bigEndian ? kTransferOptionSwapEndianess : kTransferOptionNone, kMemDefault);
            // The transfer reads through its own cache reader, so that reader is attached to the
            // fixture's bytes before the routine consumes them.
            transfer.GetCacheReader().InitRead(cache, 0, stored.bytes.size());
            ASSERT_NE(transfer.BeginTransfer("Base", "Probe", nullptr, true), 0);
            // The routine runs while m_Value is the open field. Base and m_Value are both open by
            // then, hence the two EndTransfer calls after it.
            ASSERT_NE(transfer.BeginTransfer("m_Value", pair.field, nullptr, true), 0);
            const ConversionFunction routine = FindConversion(pair.stored, pair.field);
            ASSERT_NE(routine, nullptr);
            // The field starts at byte 8, aligned for the widest target. An 8-byte field fills
            // bytes 8 to 15 and leaves 16 guard bytes behind it; a bool fills only byte 8, so a
            // write that is too wide shows up at byte 9.
            alignas(8) uint8_t buffer[32];
            std::memset(buffer, 0xCC, sizeof(buffer));
            EXPECT_TRUE(routine(buffer + 8, transfer));
            transfer.EndTransfer();
            transfer.EndTransfer();
            // The end position equals the bytes consumed, so reading a UInt16 as four bytes would
            // give 4 here instead of 2.
            EXPECT_EQ(transfer.GetCacheReader().EndReading(), static_cast<uint64_t>(pair.storedWidth));
            EXPECT_FALSE(transfer.GetCacheReader().IsOutOfBounds());
            for (size_t i = 0; i < sizeof(buffer); ++i)
            {
                if (i < 8 || i >= 8 + static_cast<size_t>(pair.fieldWidth))
                {
                    ASSERT_EQ(buffer[i], 0xCC) << "byte " << i << " outside the field was written";
                }
            }
            const uint8_t* field = buffer + 8;
            if (std::strcmp(pair.field, "Type*") == 0)
            {
                const TypeRecord* type = nullptr;
                std::memcpy(&type, field, sizeof(type));
                EXPECT_EQ(type, classOne);
            }
            else if (std::strcmp(pair.field, "float") == 0)
            {
                float value = 0;
                std::memcpy(&value, field, sizeof(value));
                EXPECT_EQ(value, 1.0f);
            }
            else if (std::strcmp(pair.field, "double") == 0)
            {
                double value = 0;
                std::memcpy(&value, field, sizeof(value));
                EXPECT_EQ(value, 1.0);
            }
            else
            {
                uint64_t value = 0;
                // Only the field's own bytes are copied over a zeroed 64-bit value, so guard bytes
                // cannot leak in. The narrow bytes land in the low end on a little-endian host: 01
                // 00 from a 16-bit field reads as 1.
                std::memcpy(&value, field, static_cast<size_t>(pair.fieldWidth));
                EXPECT_EQ(value, 1u);
            }
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
