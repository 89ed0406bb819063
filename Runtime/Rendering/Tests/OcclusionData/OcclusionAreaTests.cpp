// OcclusionArea: Reset's defaults and its version-2 saved form against bytes written by hand.
#include "Runtime/Rendering/OcclusionData/OcclusionArea.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Tests the area component on a real game object. Both tests take one from MakeArea, which records
// its owner so that TearDown can destroy it. One test overwrites the three fields and expects
// Reset to restore them. The other reads hand-written bytes into an area, writes it back and
// compares the two, then checks the version in the type tree.
class OcclusionAreaTest : public test::RendererTestWorld
{
protected:
    void TearDown() override
    {
        // The objects go before the base TearDown, while the world they were created in is still
        // up.
        for (GameObject* gameObject : m_Areas)
            DestroyObjectImmediate(gameObject);
        m_Areas.clear();
        test::RendererTestWorld::TearDown();
    }

    OcclusionArea& MakeArea(const char* name = "Area")
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", "OcclusionArea", nullptr);
        m_Areas.push_back(gameObject);
        return *gameObject->QueryComponent<OcclusionArea>();
    }

    std::vector<GameObject*> m_Areas;
};

TEST_F(OcclusionAreaTest, ResetGivesAUnitViewVolumeAtTheOrigin)
{
    OcclusionArea& area = MakeArea();
    // Each field is moved off its default first, so a Reset that skipped one would fail.
    area.SetIsViewVolume(false);
    area.SetCenter(Vector3f(4.0f, 5.0f, 6.0f));
    area.SetSize(Vector3f(7.0f, 8.0f, 9.0f));
    area.Reset();
    EXPECT_TRUE(area.GetIsViewVolume());
    EXPECT_EQ(area.GetCenter(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(area.GetSize(), Vector3f(1.0f, 1.0f, 1.0f));
}

TEST_F(OcclusionAreaTest, VersionTwoDataKeepsItsThreeFields)
{
    test::HandWrittenBytes bytes;
    // Size is stored before centre: 2, 3, 4 are the size and -1, 0.5, 8 the centre. The flag is 0
    // because Reset gives true.
    bytes.Float(2.0f).Float(3.0f).Float(4.0f).Float(-1.0f).Float(0.5f).Float(8.0f).UInt8(0).Align();
    OcclusionArea& area = MakeArea();
    EXPECT_EQ(test::ReadObjectBytes(bytes.ToArray(), area, kTransferOptionNoComponentLinks), bytes.Size());
    EXPECT_EQ(area.GetSize(), Vector3f(2.0f, 3.0f, 4.0f));
    EXPECT_EQ(area.GetCenter(), Vector3f(-1.0f, 0.5f, 8.0f));
    EXPECT_FALSE(area.GetIsViewVolume());
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(area, kTransferOptionNoComponentLinks);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), bytes.Get());

    TypeTree tree;
    GenerateTypeTree(area, tree, kTransferOptionNone);
    EXPECT_STREQ(tree.Root().TypeName(), "OcclusionArea");
    EXPECT_EQ(tree.Root().Node().version, 2);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
