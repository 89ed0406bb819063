/*
 * Checks the asset list and the dependency list of PreloadData, both through its setters and
 * getters and through a round trip over serialized bytes. Objects come from Make, which records
 * them so that TearDown can delete them; Assets and Dependencies turn the contents into standard
 * vectors that can be compared in one step.
 */
#include "Runtime/SceneContent/GameManagers/PreloadData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class PreloadDataTest : public testing::Test
{
protected:
    PreloadData* Make()
    {
        PreloadData* preload = test::ProduceForTest<PreloadData>();
        m_Made.push_back(preload);
        return preload;
    }
    void TearDown() override
    {
        for (Object* object : m_Made)
            Object::Delete(object);
    }

    static std::vector<InstanceID> Assets(const PreloadData& preload)
    {
        dynamic_array<InstanceID> ids(kMemTempAlloc);
        preload.GetAssets(ids);
        return std::vector<InstanceID>(ids.begin(), ids.end());
    }
    static std::vector<std::string> Dependencies(const PreloadData& preload)
    {
        std::vector<std::string> names;
        for (const InternedString& name : preload.GetDependencies())
            names.push_back(name.c_str());
        return names;
    }

    std::vector<Object*> m_Made;
};

TEST_F(PreloadDataTest, EmptyListsAreStoredAsTwoZeroCountsAfterTheName)
{
    PreloadData* preload = Make();
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*preload);
    // An empty name and two empty lists are three four-byte zeros, 12 bytes in all.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), std::vector<uint8_t>(12, 0));
}

TEST_F(PreloadDataTest, GetAssetsReplacesTheDestinationInListOrder)
{
    PreloadData* preload = Make();
    const InstanceID listed[] = {40, -12, 8};
    preload->SetAssets(listed, 3);
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    // Five old values against three listed ones: appending would leave eight entries, and
    // overwriting in place would leave 4 and 5 at the end.
    for (InstanceID stale : {1, 2, 3, 4, 5})
        ids.push_back(stale);
    preload->GetAssets(ids);
    EXPECT_EQ(std::vector<InstanceID>(ids.begin(), ids.end()), (std::vector<InstanceID>{40, -12, 8}));
    // A null pointer is accepted together with a count of 0 and empties the list.
    preload->SetAssets(nullptr, 0);
    preload->GetAssetInstanceIDs(ids);
    EXPECT_TRUE(ids.empty());
}

TEST_F(PreloadDataTest, ListsSurviveTheBinaryAndTheTolerantRead)
{
    PreloadData* source = Make();
    source->SetName("preload");
    const InstanceID listed[] = {40, -12};
    source->SetAssets(listed, 2);
    source->AddDependency("characters");
    source->AddDependency("a bundle name longer than fifteen");
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*source);

    PreloadData* binary = Make();
    // The read must replace this entry; if it added to the list, the comparison at the end would
    // find three names.
    binary->AddDependency("stale");
    // Reading has to use up exactly the bytes written, so a field that is skipped or read twice
    // shows even when the values look right.
    EXPECT_EQ(test::ReadObjectBytes(bytes, *binary), bytes.size());

    TypeTree tree;
    test::BuildObjectTypeTree(*source, tree);
    EXPECT_STREQ(tree.Root().FindByPath("m_Assets.Array.data").TypeName(), "PPtr<Object>");
    EXPECT_STREQ(tree.Root().FindByPath("m_Dependencies.Array.data").TypeName(), "string");
    PreloadData* tolerant = Make();
    // This read is guided by the stored type tree instead of relying on the current layout. The
    // value with all bits set is the failure result.
    EXPECT_NE(test::ReadObjectWithStoredTree(tree, bytes, *tolerant), ~uint64_t(0));

    for (const PreloadData* copy : {binary, tolerant})
    {
        EXPECT_STREQ(copy->GetName(), "preload");
        EXPECT_EQ(Assets(*copy), (std::vector<InstanceID>{40, -12}));
        EXPECT_EQ(Dependencies(*copy), (std::vector<std::string>{"characters", "a bundle name longer than fifteen"}));
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
