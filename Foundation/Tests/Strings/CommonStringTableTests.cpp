/*
 * Checks the table of common type and field names, one block of null-terminated texts at fixed
 * offsets, and the hash index that finds them. A lookup turns a text into its address inside the
 * block, which is why the lookup checks compare pointers and not characters. Tests of the
 * process-wide index use a fixture that builds it on demand. One test needs that index absent, and
 * another builds a private one to look into its buckets.
 */
#include "Foundation/Strings/CommonStringTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <set>
#include <string>

#include "Tools/TestSupport/MemoryProbes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Texts are packed with one null byte after each, so the next offset is this offset plus the
// length plus 1: "AABB" at 0 puts "AnimationClip" at 5, whose 13 characters put "AnimationCurve"
// at 19.
struct ListedName
{
    uint32_t offset;
    const char* text;
};

// The offsets that serialized type trees use, as the file format lists them.
const ListedName kListedNames[] = {
    {0, "AABB"},
    {5, "AnimationClip"},
    {19, "AnimationCurve"},
    {34, "AnimationState"},
    {49, "Array"},
    {55, "Base"},
    {60, "BitField"},
    {69, "bitset"},
    {76, "bool"},
    {81, "char"},
    {86, "ColorRGBA"},
    {96, "Component"},
    {106, "data"},
    {111, "deque"},
    {117, "double"},
    {124, "dynamic_array"},
    {138, "FastPropertyName"},
    {155, "first"},
    {161, "float"},
    {167, "Font"},
    {172, "GameObject"},
    {183, "Generic Mono"},
    {196, "GradientNEW"},
    {208, "GUID"},
    {213, "GUIStyle"},
    {222, "int"},
    {226, "list"},
    {231, "long long"},
    {241, "map"},
    {245, "Matrix4x4f"},
    {256, "MdFour"},
    {263, "MonoBehaviour"},
    {277, "MonoScript"},
    {288, "m_ByteSize"},
    {299, "m_Curve"},
    {307, "m_EditorClassIdentifier"},
    {331, "m_EditorHideFlags"},
    {349, "m_Enabled"},
    {359, "m_ExtensionPtr"},
    {374, "m_GameObject"},
    {387, "m_Index"},
    {395, "m_IsArray"},
    {405, "m_IsStatic"},
    {416, "m_MetaFlag"},
    {427, "m_Name"},
    {434, "m_ObjectHideFlags"},
    {452, "m_PrefabInternal"},
    {469, "m_PrefabParentObject"},
    {490, "m_Script"},
    {499, "m_StaticEditorFlags"},
    {519, "m_Type"},
    {526, "m_Version"},
    {536, "Object"},
    {543, "pair"},
    {548, "PPtr<Component>"},
    {564, "PPtr<GameObject>"},
    {581, "PPtr<Material>"},
    {596, "PPtr<MonoBehaviour>"},
    {616, "PPtr<MonoScript>"},
    {633, "PPtr<Object>"},
    {646, "PPtr<Prefab>"},
    {659, "PPtr<Sprite>"},
    {672, "PPtr<TextAsset>"},
    {688, "PPtr<Texture>"},
    {702, "PPtr<Texture2D>"},
    {718, "PPtr<Transform>"},
    {734, "Prefab"},
    {741, "Quaternionf"},
    {753, "Rectf"},
    {759, "RectInt"},
    {767, "RectOffset"},
    {778, "second"},
    {785, "set"},
    {789, "short"},
    {795, "size"},
    {800, "SInt16"},
    {807, "SInt32"},
    {814, "SInt64"},
    {821, "SInt8"},
    {827, "staticvector"},
    {840, "string"},
    {847, "TextAsset"},
    {857, "TextMesh"},
    {866, "Texture"},
    {874, "Texture2D"},
    {884, "Transform"},
    {894, "TypelessData"},
    {907, "UInt16"},
    {914, "UInt32"},
    {921, "UInt64"},
    {928, "UInt8"},
    {934, "unsigned int"},
    {947, "unsigned long long"},
    {966, "unsigned short"},
    {981, "vector"},
    {988, "Vector2f"},
    {997, "Vector3f"},
    {1006, "Vector4f"},
    {1015, "m_ScriptingClassIdentifier"},
    {1042, "Gradient"},
    {1051, "Type*"},
    {1057, "int2_storage"},
    {1070, "int3_storage"},
    {1083, "BoundsInt"},
};

// Runs the test with the process-wide index built, as after start-up.
class CommonStringTableWithIndex : public testing::Test
{
protected:
    void SetUp() override
    {
        // Has to be read before the call below, after which an index built here looks the same as
        // one that already existed.
        m_Created = GetCommonNameIndex() == nullptr;
        CreateCommonNameIndex();
    }
    // Destroys just what this fixture built. An index that was there before stays, and otherwise
    // the process is without one again, as LookupsBeforeTheIndexExistsGiveTheSameAnswers needs.
    void TearDown() override
    {
        if (m_Created)
            DestroyCommonNameIndex();
    }

private:
    bool m_Created = false;
};

TEST(CommonStringTable, EveryListedNameSitsAtItsOffset)
{
    // Fatal, because the loop reads both arrays up to kCommonStringCount.
    ASSERT_EQ(std::size(kListedNames), size_t(kCommonStringCount));
    for (uint32_t i = 0; i < kCommonStringCount; ++i)
    {
        SCOPED_TRACE(kListedNames[i].text);
        EXPECT_EQ(kCommonStringOffsets[i], kListedNames[i].offset);
        EXPECT_STREQ(kCommonStringTable + kListedNames[i].offset, kListedNames[i].text);
        EXPECT_EQ(kCommonStringTable[kListedNames[i].offset + std::strlen(kListedNames[i].text)], '\0');
    }
    // "BoundsInt" starts at 1083 and has 9 characters, so its null is at 1092. The empty entry is
    // the single null after it, at 1093, which makes the size 1094.
    EXPECT_EQ(kCommonStringTableSize, 1094u);
    EXPECT_EQ(kCommonStringTable[1092], '\0');
    EXPECT_EQ(kCommonStringTable[1093], '\0');
    EXPECT_EQ(kCommonStringEmpty, kCommonStringTable + 1093);
}

TEST(CommonStringTable, NamedConstantsPointIntoTheTable)
{
    const struct
    {
        const char* constant;
        uint32_t offset;
    } rows[] = {
        {kCommonString_AABB, 0},           {kCommonString_int, 222},          {kCommonString_m_Name, 427},
        {kCommonString_Generic_Mono, 183}, {kCommonString_long_long, 231},    {kCommonString_PPtr_Component, 548},
        {kCommonString_unsigned_int, 934}, {kCommonString_TypePointer, 1051}, {kCommonString_BoundsInt, 1083},
    };
    // Compares addresses, so an equal text elsewhere would not pass. Characters that an identifier
    // cannot hold are replaced in the constants' names: kCommonString_Generic_Mono is "Generic
    // Mono".
    for (const auto& row : rows)
        EXPECT_EQ(row.constant, kCommonStringTable + row.offset);
}

TEST(CommonStringTable, TableAddressesAreRecognisedToTheEndOfTheEmptyEntry)
{
    EXPECT_TRUE(IsInCommonStringTable(kCommonStringTable));
    EXPECT_TRUE(IsInCommonStringTable(kCommonStringEmpty));
    EXPECT_FALSE(IsInCommonStringTable(kCommonStringTable + kCommonStringTableSize));
    // The byte before the table, reached through its address: arithmetic on the array itself
    // may not leave it.
    EXPECT_FALSE(IsInCommonStringTable(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(kCommonStringTable) - 1)));
    // Membership goes by address: the same characters in another array do not count.
    const char copy[] = "AABB";
    EXPECT_FALSE(IsInCommonStringTable(copy));
}

TEST(CommonStringTable, HashIsFnv1aOverUnsignedBytes)
{
    // With no bytes to mix in, the result is the 32-bit FNV-1a starting value. One byte is XORed
    // in and the result multiplied by the prime, modulo 2^32: (0x811C9DC5 ^ 0x61) * 16777619 gives
    // 0xE40C292C for "a".
    EXPECT_EQ(HashCommonName(""), 0x811C9DC5u);
    EXPECT_EQ(HashCommonName("a"), 0xE40C292Cu);
    EXPECT_EQ(HashCommonName("foobar"), 0xBF9CF968u);
    // A byte above 127 is taken as unsigned: 0x811C9DC5 ^ 0xE9, times the prime.
    EXPECT_EQ(HashCommonName("\xE9"), (0x811C9DC5u ^ 0xE9u) * 16777619u);
}

TEST_F(CommonStringTableWithIndex, FindingAnyEntryByACopyGivesTheTableAddress)
{
    for (const ListedName& listed : kListedNames)
    {
        // The copy lies outside the table, so its address cannot answer and the text itself has to
        // be looked up.
        const std::string copy(listed.text);
        EXPECT_EQ(FindCommonString(copy.c_str()), kCommonStringTable + listed.offset) << listed.text;
    }
    EXPECT_EQ(FindCommonString(std::string().c_str()), kCommonStringEmpty);
}

TEST_F(CommonStringTableWithIndex, FindingOtherTextsGivesNull)
{
    // Each is close to an entry: other case, a trailing space, an extra character, a bare prefix
    // or a changed digit. A lookup that ignored case or compared prefixes would accept some of
    // them.
    const char* others[] = {"m_name", "int ", "AABBx", "PPtr<", "Vector5f", "Transform2"};
    for (const char* text : others)
        EXPECT_EQ(FindCommonString(text), nullptr) << text;
    EXPECT_EQ(FindCommonString(nullptr), nullptr);
}

TEST_F(CommonStringTableWithIndex, TableAddressesAreAnsweredUnchanged)
{
    // The tail of "m_Name" is a text inside the table, though not an entry of its own.
    const char* inside = kCommonString_m_Name + 2;
    // Offset 427 + 2 = 429 holds "Name". An address inside the table comes back as it is, so a
    // non-null result does not prove that the text is an entry.
    EXPECT_EQ(FindCommonString(inside), inside);
    EXPECT_EQ(FindCommonString(kCommonString_Transform), kCommonString_Transform);
}

// Texts whose FNV-1a hash equals that of an entry while their characters differ (found
// offline by an exhaustive search over seven lower-case letters).
TEST_F(CommonStringTableWithIndex, AMatchOfHashAloneIsNoMatch)
{
    const struct
    {
        const char* text;
        const char* entry;
    } rows[] = {{"nipnqaa", "m_IsStatic"}, {"wtfcnba", "size"}, {"oiatzba", "m_Version"}};
    for (const auto& row : rows)
    {
        // Fatal, because without a real collision the misses below would say nothing about the
        // comparison of characters.
        ASSERT_EQ(HashCommonName(row.text), HashCommonName(row.entry));
        EXPECT_EQ(FindCommonString(row.text), nullptr) << row.text;
        EXPECT_EQ(GetCommonNameIndex()->Find(row.text), nullptr) << row.text;
    }
}

TEST(CommonStringTable, LookupsBeforeTheIndexExistsGiveTheSameAnswers)
{
    // The fixture is left out here because it would build the index. If the index exists already,
    // the lookup without it cannot be reached, so the test skips.
    if (GetCommonNameIndex() != nullptr)
        GTEST_SKIP() << "the process-wide index is built";
    EXPECT_EQ(FindCommonString("m_Name"), kCommonString_m_Name);
    EXPECT_EQ(FindCommonString(""), kCommonStringEmpty);
    EXPECT_EQ(FindCommonString("nipnqaa"), nullptr);
    EXPECT_EQ(FindCommonString(nullptr), nullptr);
}

TEST(CommonStringTable, BuildingFillsTwentyExactBucketsInTableOrder)
{
    // Taken outside the block, so that the index and its buckets are destroyed before the count is
    // compared again.
    const int64_t before = test::LiveAllocationCount();
    {
        CommonNameIndex index(kMemTest);
        index.Build(kMemTest);
        EXPECT_EQ(index.GetLabel(), kMemTest);
        std::set<const char*> seen;
        size_t total = 0;
        for (uint32_t bucket = 0; bucket < CommonNameIndex::kBucketCount; ++bucket)
        {
            const dynamic_array<CommonNameIndex::Entry>& entries = index.GetBucket(bucket);
            EXPECT_EQ(entries.GetLabel(), kMemTest);
            // No spare capacity: the storage of a bucket fits its entries exactly.
            EXPECT_EQ(entries.capacity(), entries.size());
            // Starts over for each bucket, as the order holds within a bucket and not from one to
            // the next.
            const char* previous = nullptr;
            for (const CommonNameIndex::Entry& entry : entries)
            {
                EXPECT_TRUE(IsInCommonStringTable(entry.text));
                EXPECT_EQ(entry.hash, HashCommonName(entry.text));
                EXPECT_EQ(entry.hash % CommonNameIndex::kBucketCount, bucket);
                // Rising addresses mean table order, and the strict comparison also rules out a
                // repeat within the bucket.
                EXPECT_TRUE(previous == nullptr || previous < entry.text);
                previous = entry.text;
                seen.insert(entry.text);
            }
            total += entries.size();
        }
        // The total alone could hide one entry missing and another stored twice; the count of
        // distinct addresses rules that out.
        EXPECT_EQ(total, size_t(kCommonStringEntryCount));
        EXPECT_EQ(seen.size(), size_t(kCommonStringEntryCount));
        EXPECT_EQ(index.Find("Texture2D"), kCommonString_Texture2D);
    }
    EXPECT_EQ(test::LiveAllocationCount(), before);
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
