// MorixEngine.OcclusionArea and MorixEngine.OcclusionPortal from C# scripts
// (OcclusionComponentScripts.cs) on real Mono: the area's centre and size as stored, the
// portal's "open" set through the portal's own setter (a baked portal's bit follows), and dead
// components throwing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Rendering/OcclusionData/OcclusionArea.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingInterface.h"
#include "Runtime/Rendering/OcclusionData/OcclusionPortal.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Holds the index and state of each call to the replaced SetPortalState. It sits outside the
// fixture because the callback captures nothing and cannot reach a member; SetUp clears it, as it
// outlives each test.
std::vector<std::pair<uint32_t, bool>> s_Pushed;

// Puts an area and a portal on one game object and swaps the global occlusion interface for one
// that records portal changes, so a test can tell a state that was merely stored from one that was
// also pushed.
class OcclusionComponentBindingsTest : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        GameObject* gameObject = Make("Doorway");
        area = static_cast<OcclusionArea*>(AddComponent(*gameObject, OcclusionArea::GetStaticTypeRecord()));
        portal = static_cast<OcclusionPortal*>(AddComponent(*gameObject, OcclusionPortal::GetStaticTypeRecord()));
        ASSERT_NE(area, nullptr);
        ASSERT_NE(portal, nullptr);
        s_Pushed.clear();
        m_Interface.SetPortalState = [](const OcclusionBakedData*, PortalStates*, uint32_t index, bool open) {
            s_Pushed.emplace_back(index, open);
        };
        // The current interface has to be read before the next line replaces it, or TearDown would
        // have nothing to put back.
        m_Saved = GetOcclusionCullingInterface();
        SetOcclusionCullingInterface(&m_Interface);
    }
    void TearDown() override
    {
        // Restored first, because m_Interface is a member and the global pointer must not outlive
        // the fixture.
        SetOcclusionCullingInterface(m_Saved);
        for (size_t i = m_Made.size(); i-- > 0;)
            if (Object* gameObject = FindInInstanceIDMap(m_Made[i], false))
                DestroyObjectImmediate(gameObject);
        m_Made.clear();
    }
    template<class... Arguments>
    static std::string Scripts(const char* method, Arguments... arguments)
    {
        void* list[] = {static_cast<void*>(arguments)..., nullptr};
        MonoObject* result = test::CallTestMethod("OcclusionComponentScripts", method, list, static_cast<int>(sizeof...(Arguments)));
        // A script method without a result gives null, which becomes an empty string so that
        // setters can share this helper.
        return result != nullptr ? test::ToStdString(reinterpret_cast<MonoString*>(result)) : std::string();
    }

    OcclusionArea* area = nullptr;
    OcclusionPortal* portal = nullptr;
    OcclusionCullingInterface m_Interface;
    const OcclusionCullingInterface* m_Saved = nullptr;
};

TEST_F(OcclusionComponentBindingsTest, AreaCentreAndSizeAreReadAndWrittenAsStored)
{
    area->SetCenter(Vector3f(1.5f, -2.0f, 3.0f));
    area->SetSize(Vector3f(4.0f, 5.0f, 6.25f));
    EXPECT_EQ(Scripts("DescribeArea", M(area)), "1.5 -2 3 / 4 5 6.25");
    float x = 7.0f, y = 8.0f, z = 9.5f;
    Scripts("SetArea", M(area), &x, &y, &z);
    EXPECT_EQ(area->GetCenter(), Vector3f(7.0f, 8.0f, 9.5f));
    // The script writes the size with the components reversed, so 7, 8, 9.5 arrives as 9.5, 8, 7
    // and a mix-up of centre and size would show.
    EXPECT_EQ(area->GetSize(), Vector3f(9.5f, 8.0f, 7.0f));
}

TEST_F(OcclusionComponentBindingsTest, PortalOpenGoesThroughThePortalsSetter)
{
    EXPECT_EQ(Scripts("Open", M(portal)), "open");
    int closed = 0;
    Scripts("SetOpen", M(portal), &closed);
    EXPECT_FALSE(portal->GetOpen());
    EXPECT_EQ(Scripts("Open", M(portal)), "closed");
    EXPECT_TRUE(s_Pushed.empty()) << "a portal outside the baked data only stores its state";

    // With an index set, the same script call must also reach the interface, exactly once and with
    // this index.
    portal->SetPortalIndex(4);
    int open = 1;
    Scripts("SetOpen", M(portal), &open);
    EXPECT_EQ(s_Pushed, (std::vector<std::pair<uint32_t, bool>>{{4, true}}));
    // Gives the index up before TearDown destroys the portal with the saved interface back in
    // place.
    portal->SetPortalIndex(-1);
}

TEST_F(OcclusionComponentBindingsTest, EveryCallOnADestroyedComponentThrowsWithoutAMessage)
{
    // Both wrappers are fetched while the components are alive, because M needs a live native
    // object.
    MonoObject* managedArea = M(area);
    MonoObject* managedPortal = M(portal);
    DestroyObjectImmediate(area);
    DestroyObjectImmediate(portal);
    for (const char* call : {"get_center", "set_center", "get_size", "set_size"})
        EXPECT_EQ(Scripts("Call", managedArea, S(call)), "System.NullReferenceException|") << call;
    for (const char* call : {"get_open", "set_open"})
        EXPECT_EQ(Scripts("Call", managedPortal, S(call)), "System.NullReferenceException|") << call;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
