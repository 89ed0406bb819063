// OcclusionPortal: its saved form against bytes written by hand, the state it pushes to the
// renderable scene's portal bits (only while it is part of the baked data), its effective state
// while inactive, its place in the global portal list, and the scene resetting every index when
// it drops its occlusion state.
#include "Runtime/Rendering/OcclusionData/OcclusionPortal.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingInterface.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs portals against a stand-alone culling interface whose SetPortalState notes each index and
// state in this list instead of setting portal bits. The lambda captures nothing, so the list
// lives outside the fixture and SetUp must empty it for each test. Tests change a portal and
// compare the list with the pushes they expect. They give portals their index by hand, so no baked
// data is needed.
std::vector<std::pair<uint32_t, bool>> s_PushedStates;

class OcclusionPortalTest : public test::RendererTestWorld
{
protected:
    void SetUp() override
    {
        test::RendererTestWorld::SetUp();
        s_PushedStates.clear();
        m_Interface.SetPortalState = [](const OcclusionBakedData*, PortalStates*, uint32_t index, bool open) {
            s_PushedStates.emplace_back(index, open);
        };
        m_Saved = GetOcclusionCullingInterface();
        SetOcclusionCullingInterface(&m_Interface);
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Portals)
            DestroyObjectImmediate(gameObject);
        m_Portals.clear();
        // The saved interface must come back in every case: m_Interface dies with the fixture, and
        // the global pointer would be left dangling.
        SetOcclusionCullingInterface(m_Saved);
        test::RendererTestWorld::TearDown();
    }

    OcclusionPortal& MakePortal(const char* name = "Door")
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", "OcclusionPortal", nullptr);
        m_Portals.push_back(gameObject);
        return *gameObject->QueryComponent<OcclusionPortal>();
    }

    // Walks the global list from its first node to its end marker, comparing addresses, so it
    // tells whether this very portal is linked in.
    static bool Listed(const OcclusionPortal& portal)
    {
        OcclusionPortalList& list = GetOcclusionPortalList();
        for (OcclusionPortalListNode* walk = list.First(); walk != list.End(); walk = walk->next)
        {
            if (walk->portal == &portal)
                return true;
        }
        return false;
    }

    OcclusionCullingInterface m_Interface;
    const OcclusionCullingInterface* m_Saved = nullptr;
    std::vector<GameObject*> m_Portals;
};

TEST_F(OcclusionPortalTest, TheBinaryFormIsOpenAlignedThenCentreAndSize)
{
    test::HandWrittenBytes bytes;
    // One flag byte, then padding so that the floats start aligned. Centre comes before size here,
    // the reverse of the area's form: 1, 2, 3 are the centre and 4, 5, 6 the size. The flag is 0
    // because a new portal is open.
    bytes.UInt8(0).Align().Float(1.0f).Float(2.0f).Float(3.0f).Float(4.0f).Float(5.0f).Float(6.0f);
    OcclusionPortal& portal = MakePortal();
    EXPECT_TRUE(portal.GetOpen()) << "a new portal is open";
    EXPECT_EQ(portal.GetSize(), Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(test::ReadObjectBytes(bytes.ToArray(), portal, kTransferOptionNoComponentLinks), bytes.Size());
    EXPECT_FALSE(portal.GetOpen());
    EXPECT_EQ(portal.GetCenter(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(portal.GetSize(), Vector3f(4.0f, 5.0f, 6.0f));
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(portal, kTransferOptionNoComponentLinks);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), bytes.Get());
}

TEST_F(OcclusionPortalTest, APortalOutsideTheBakedDataOnlyStoresItsState)
{
    OcclusionPortal& portal = MakePortal();
    EXPECT_EQ(portal.GetPortalIndex(), -1);
    // With index -1 there is no bit to set, so the setter must not reach the interface at all.
    portal.SetPortalOpen(false);
    EXPECT_FALSE(portal.GetOpen());
    EXPECT_TRUE(s_PushedStates.empty());
}

TEST_F(OcclusionPortalTest, ABakedPortalPushesItsEffectiveState)
{
    OcclusionPortal& portal = MakePortal();
    portal.SetPortalIndex(3);
    portal.SetPortalOpen(false);
    portal.SetPortalOpen(true);
    // Comparing the whole list also fixes the order and the number of pushes: one per call, and
    // none from SetPortalIndex.
    EXPECT_EQ(s_PushedStates, (std::vector<std::pair<uint32_t, bool>>{{3, false}, {3, true}}));
}

TEST_F(OcclusionPortalTest, DeactivatingAClosedPortalOpensItsBitAndLeavesTheList)
{
    OcclusionPortal& portal = MakePortal();
    EXPECT_TRUE(Listed(portal)) << "an awake portal of an active object is listed";
    portal.SetPortalIndex(2);
    portal.SetPortalOpen(false);
    // Drops the push made by closing the portal, so that only the one caused by deactivation is
    // left.
    s_PushedStates.clear();

    portal.GetGameObject().SetActive(false);
    EXPECT_EQ(s_PushedStates, (std::vector<std::pair<uint32_t, bool>>{{2, true}}));
    EXPECT_FALSE(Listed(portal));
    EXPECT_FALSE(portal.GetOpen()) << "the stored state is kept";
    // The effective state is open when the portal is stored as open or is inactive. Here it is
    // stored closed but inactive, so the result is true.
    EXPECT_TRUE(portal.GetEffectivePortalState());
    // Closing it while inactive still leaves the opening unblocked.
    s_PushedStates.clear();
    portal.SetPortalOpen(false);
    // The setter was given false but pushes true, because it sends the effective state and not its
    // argument.
    EXPECT_EQ(s_PushedStates, (std::vector<std::pair<uint32_t, bool>>{{2, true}}));

    s_PushedStates.clear();
    portal.GetGameObject().SetActive(true);
    EXPECT_TRUE(Listed(portal));
    EXPECT_EQ(s_PushedStates, (std::vector<std::pair<uint32_t, bool>>{{2, false}})) << "awake pushes the stored state again";
}

TEST_F(OcclusionPortalTest, DroppingTheOcclusionStateResetsEveryPortalIndex)
{
    OcclusionPortal& first = MakePortal("First");
    OcclusionPortal& second = MakePortal("Second");
    first.SetPortalIndex(0);
    second.SetPortalIndex(1);
    // No data is attached and the indices were set by hand, yet the detach must still reach both
    // portals and reset them. An index left behind would make a portal push to a bit it no longer
    // owns.
    GetRenderableScene().DetachOcclusionData();
    EXPECT_EQ(first.GetPortalIndex(), -1);
    EXPECT_EQ(second.GetPortalIndex(), -1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
