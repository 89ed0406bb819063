/*
 * Checks how a named object keeps its name in memory, in its binary form and in its type tree. A
 * minimal concrete class is registered with the type registry through a static registration
 * object, because the fixture produces its instances by type. Each test sets a name on one
 * instance and, for the stored forms, writes its bytes and reads them into a second instance. The
 * fixture records the instances it makes and deletes them after the test.
 */
#include "Runtime/SceneContent/GameObjects/NamedObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The smallest concrete named asset.
class TestNamedAsset : public NamedObject
{
public:
    explicit TestNamedAsset(MemoryLabel label) : NamedObject(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};

void RegisterTestNamedAsset()
{
    // Names NamedObject's record as the base and supplies the factory and the size, so the
    // registry can produce the class like a built-in one.
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&TestNamedAsset::s_TypeRecord, &NamedObject::s_TypeRecord, "TestNamedAsset", 771004,
                                                       &ProduceObjectOfClass<TestNamedAsset>, sizeof(TestNamedAsset), false));
}
test::TestClassRegistration s_Registration(&RegisterTestNamedAsset);

class NamedObjectTest : public testing::Test
{
protected:
    TestNamedAsset* Make()
    {
        TestNamedAsset* asset = test::ProduceForTest<TestNamedAsset>();
        m_Made.push_back(asset);
        return asset;
    }
    void TearDown() override
    {
        for (Object* object : m_Made)
            Object::Delete(object);
    }

    std::vector<Object*> m_Made;
};

TEST_F(NamedObjectTest, StartsEmptyAndKeepsTheHandleForAnEqualName)
{
    TestNamedAsset* asset = Make();
    EXPECT_STREQ(asset->GetName(), "");
    asset->SetName("Uncommon asset name 42");
    EXPECT_STREQ(asset->GetName(), "Uncommon asset name 42");
    EXPECT_EQ(asset->GetInternedName().GetHeapLabel(), asset->GetMemoryLabel());
    const char* before = asset->GetInternedName().c_str();
    asset->SetName("Uncommon asset name 42");
    // Compares addresses, not characters, unlike EXPECT_STREQ: setting an equal name must leave
    // the existing string storage in place.
    EXPECT_EQ(asset->GetInternedName().c_str(), before);
    // A null name is accepted and reads back as an empty string, not as null.
    asset->SetName(nullptr);
    EXPECT_STREQ(asset->GetName(), "");
}

TEST_F(NamedObjectTest, BinaryFormIsCountBytesAndAlignment)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> expected;
    };
    // The count is 4 bytes, low byte first, and does not include the padding: "abc" is 4 + 3 + 1 =
    // 8 bytes, while "abcd" fills 8 without any.
    const Case cases[] = {
        {"", {0, 0, 0, 0}},
        {"abc", {3, 0, 0, 0, 'a', 'b', 'c', 0}},
        {"abcd", {4, 0, 0, 0, 'a', 'b', 'c', 'd'}},
        {"a name longer than fifteen", {}},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        TestNamedAsset* source = Make();
        source->SetName(entry.name);
        const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*source);
        // An empty list means the bytes are not spelled out. The long name is still checked for
        // size and round trip: 4 + 26 = 30, padded to 32.
        if (!entry.expected.empty())
        {
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), entry.expected);
        }
        EXPECT_EQ(bytes.size() % 4, 0u);
        TestNamedAsset* copy = Make();
        // The earlier name shows that reading replaces it, which matters most for the empty name,
        // where a skipped read would otherwise go unnoticed.
        copy->SetName("previous");
        EXPECT_EQ(test::ReadObjectBytes(bytes, *copy), bytes.size());
        EXPECT_STREQ(copy->GetName(), entry.name);
    }
}

TEST_F(NamedObjectTest, TypeTreeDescribesTheNameAsStringAndReadsBackByName)
{
    TestNamedAsset* source = Make();
    source->SetName("stored name");
    TypeTree tree;
    test::BuildObjectTypeTree(*source, tree);
    const TypeTreeCursor root = tree.Root();
    EXPECT_STREQ(root.FieldName(), "Base");
    EXPECT_STREQ(root.TypeName(), "TestNamedAsset");
    // The name is the only stored field of the class.
    ASSERT_EQ(root.ChildCount(), 1);
    const TypeTreeCursor name = root.FirstChild();
    EXPECT_STREQ(name.FieldName(), "m_Name");
    EXPECT_STREQ(name.TypeName(), "string");
    EXPECT_NE(name.Node().metaFlags & kMetaFlagHiddenPart, 0u);
    ASSERT_EQ(name.ChildCount(), 1);
    EXPECT_STREQ(name.FirstChild().FieldName(), "Array");
    // ArrayData goes from the string through its Array node straight to the element description.
    const TypeTreeCursor data = name.ArrayData();
    EXPECT_STREQ(data.FieldName(), "data");
    EXPECT_STREQ(data.TypeName(), "char");

    // The data holds 16 bytes here: 4 for the count, 11 characters and 1 of padding.
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*source);
    TestNamedAsset* copy = Make();
    // The count and the eleven characters; the padding after the last field is not read.
    EXPECT_EQ(test::ReadObjectWithStoredTree(tree, bytes, *copy), 15u);
    EXPECT_STREQ(copy->GetName(), "stored name");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
