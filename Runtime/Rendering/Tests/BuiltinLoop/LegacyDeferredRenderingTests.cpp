// The light list of the deferred lighting passes: which visible lights it takes, the main
// light apart (drawn last), and a light with a map in the camera's cache taking that map rather
// than a prepared job.
#include <gtest/gtest.h>

#include "Runtime/Rendering/BuiltinLoop/ForwardShadowLights.h"
#include "Runtime/Rendering/BuiltinLoop/LegacyDeferredRendering.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Four lights in the list's runs: the main directional light (not flagged visible), a visible
// spot light, a point light without the visible flag and an off-screen point light.
class DeferredLightCollection : public testing::Test
{
protected:
    void SetUp() override
    {
        const LightType types[4] = {LightType::Directional, LightType::Spot, LightType::Point, LightType::Point};
        const bool visible[4] = {false, true, false, true};
        for (int i = 0; i < 4; ++i)
        {
            VisibleLight& light = m_Results.visibleLights.entries.emplace_back();
            light.lightData = LightRenderData::Create(kMemTempAlloc);
            light.lightData->type = types[i];
            light.lightData->ownerID = 100 + i;
            light.visible = visible[i];
        }
        VisibleLightList& list = m_Results.visibleLights;
        list.hasMainLight = true;
        list.directionalCount = 1;
        list.visibleSpotCount = 1;
        list.visiblePointCount = 1;
        list.offScreenPointCount = 1;
    }

    void TearDown() override { m_Lights.Release(); }

    CullResults m_Results;
    DeferredLightList m_Lights;
};

TEST_F(DeferredLightCollection, TakesTheVisibleOnScreenLightsAndKeepsTheMainOneApart)
{
    CollectDeferredLights(m_Lights, m_Results, nullptr, ShadowReceiverBounds::Empty(), nullptr);
    const dynamic_array<VisibleLight>& entries = m_Results.visibleLights.entries;
    ASSERT_EQ(m_Lights.entries.size(), 1u);
    EXPECT_EQ(m_Lights.entries[0].light, &entries[1]);
    EXPECT_EQ(m_Lights.mainLight.light, &entries[0]);
    // No light casts shadows this frame: no job is prepared.
    EXPECT_EQ(m_Lights.entries[0].shadowJob, nullptr);
    EXPECT_EQ(m_Lights.mainLight.shadowJob, nullptr);
}

TEST_F(DeferredLightCollection, WithoutAMainLightTheFirstDirectionalIsAnOrdinaryEntry)
{
    m_Results.visibleLights.hasMainLight = false;
    m_Results.visibleLights.entries[0].visible = true;
    CollectDeferredLights(m_Lights, m_Results, nullptr, ShadowReceiverBounds::Empty(), nullptr);
    ASSERT_EQ(m_Lights.entries.size(), 2u);
    EXPECT_EQ(m_Lights.entries[0].light, &m_Results.visibleLights.entries[0]);
    EXPECT_EQ(m_Lights.mainLight.light, nullptr);
}

TEST_F(DeferredLightCollection, ALightWithACachedMapTakesItAndTheListForgetsEverythingOnRelease)
{
    CameraShadowMapCache cache;
    CameraShadowMapEntry cached;
    cached.screenSpaceMask = true;
    ASSERT_TRUE(cache.Store(101, cached));
    m_Results.visibleLights.entries[1].shadowedLightIndex = 0;
    CollectDeferredLights(m_Lights, m_Results, &cache, ShadowReceiverBounds::Empty(), nullptr);
    ASSERT_EQ(m_Lights.entries.size(), 1u);
    EXPECT_EQ(m_Lights.entries[0].cachedShadows, cache.Find(101));
    EXPECT_EQ(m_Lights.entries[0].shadowJob, nullptr);
    EXPECT_EQ(m_Lights.mainLight.cachedShadows, nullptr);
    m_Lights.Release();
    EXPECT_TRUE(m_Lights.entries.empty());
    EXPECT_EQ(m_Lights.mainLight.light, nullptr);
    cache.Clear(nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
