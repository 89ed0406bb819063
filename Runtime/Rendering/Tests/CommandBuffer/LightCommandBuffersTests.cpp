// A light's command-buffer lists with the command buffers' records installed: the references
// each entry holds, removal of every occurrence, events outside 0 to 5 refused, and which
// buffers a light event runs for a pass mask (each buffer's plug-in event counts its runs on a
// spy device).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/Rendering/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/Rendering/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Lighting/LightCommandBufferHooks.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"
#include "Runtime/Rendering/Tests/Fixtures/CommandBufferEventHooks.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
int s_Runs[4];
void CountRun(int eventId) { ++s_Runs[eventId]; }

class LightCommandBuffers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device.SetExpectOwnerThread(false);
        m_SavedDevice = CurrentGfxDevice();
        SetCurrentGfxDevice(&device);
        m_Hooks.emplace();
        light = LightRenderData::Create(kMemTempAlloc);
        for (int i = 0; i < 4; ++i)
        {
            s_Runs[i] = 0;
            buffers[i] = RenderingCommandBuffer::Create(kMemRenderer);
            buffers[i]->AddIssuePluginEvent(reinterpret_cast<void*>(&CountRun), i);
        }
    }
    void TearDown() override
    {
        light->Release();
        for (RenderingCommandBuffer* buffer : buffers)
            buffer->Release();
        m_Hooks.reset();
        SetCurrentGfxDevice(m_SavedDevice);
    }

    test::SpyGfxDevice device;
    ShaderPassContext context{kMemTempAlloc};
    LightRenderData* light = nullptr;
    RenderingCommandBuffer* buffers[4] = {};

    std::optional<test::ScopedCommandBufferEventHooks> m_Hooks;

private:
    GfxDevice* m_SavedDevice = nullptr;
};

TEST_F(LightCommandBuffers, EntriesHoldReferencesAndRemovalDropsEveryOccurrence)
{
    EXPECT_TRUE(light->AddCommandBuffer(4, buffers[0], 0x40));
    EXPECT_TRUE(light->AddCommandBuffer(4, buffers[0], 0x80));
    EXPECT_TRUE(light->AddCommandBuffer(0, buffers[1], -1));
    EXPECT_EQ(buffers[0]->GetRefCount(), 3);
    EXPECT_EQ(light->GetCommandBufferCount(4), 2);
    EXPECT_EQ(light->GetTotalCommandBufferCount(), 3);

    light->RemoveCommandBuffer(4, buffers[0]);
    EXPECT_EQ(light->GetCommandBufferCount(4), 0);
    EXPECT_TRUE(light->commandBufferMasks[4].empty());
    EXPECT_EQ(buffers[0]->GetRefCount(), 1);

    // The last holder of a light's data lets its buffers go.
    light->Release();
    light = LightRenderData::Create(kMemTempAlloc);
    EXPECT_EQ(buffers[1]->GetRefCount(), 1);
}

TEST_F(LightCommandBuffers, EventsOutsideTheLightsAreRefused)
{
    for (int32_t event : {-1, 6, 25})
    {
        test::LogCapture log;
        EXPECT_FALSE(light->AddCommandBuffer(event, buffers[0], -1));
        ASSERT_EQ(log.Messages().size(), 1u) << event;
        EXPECT_EQ(log.Messages()[0], "Light.AddCommandBuffer: light event " + std::to_string(event) + " is outside 0 to 5");
        EXPECT_EQ(light->GetCommandBufferCount(event), 0);
    }
    EXPECT_EQ(light->GetTotalCommandBufferCount(), 0);
    EXPECT_EQ(buffers[0]->GetRefCount(), 1);
}

TEST_F(LightCommandBuffers, AnEventRunsTheBuffersWhoseMaskMeetsThePassMask)
{
    // Cascade 0 only; cascade 1; every pass; none.
    light->AddCommandBuffer(kLightEventBeforeShadowMapPass, buffers[0], 0x40);
    light->AddCommandBuffer(kLightEventBeforeShadowMapPass, buffers[1], 0x80);
    light->AddCommandBuffer(kLightEventBeforeShadowMapPass, buffers[2], -1);
    light->AddCommandBuffer(kLightEventBeforeShadowMapPass, buffers[3], 0);
    light->AddCommandBuffer(kLightEventBeforeScreenspaceMask, buffers[3], 0);
    struct Case
    {
        int32_t event;
        int32_t passMask;
        int expected[4];
    };
    const Case cases[] = {
        {kLightEventBeforeShadowMapPass, 0x40, {1, 0, 1, 0}},
        {kLightEventBeforeShadowMapPass, 0x80, {0, 1, 1, 0}},
        {kLightEventBeforeShadowMapPass, 0x3C0, {1, 1, 1, 0}},
        // A point light's face: no cascade bit.
        {kLightEventBeforeShadowMapPass, 0x1, {0, 0, 1, 0}},
        // Mask 0 never runs, even at the screen-space mask's event.
        {kLightEventBeforeScreenspaceMask, -1, {0, 0, 0, 0}},
        {kLightEventAfterShadowMapPass, -1, {0, 0, 0, 0}},
        {-1, -1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        for (int& runs : s_Runs)
            runs = 0;
        RunLightCommandBuffers(*light, c.event, c.passMask, context);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(s_Runs[i], c.expected[i]) << "event " << c.event << " mask " << c.passMask << " buffer " << i;
    }
}

// The shadow passes reach the lists through the function the scripting layer installs.
TEST_F(LightCommandBuffers, TheShadowPassesRunTheLightsEventsOnceInstalled)
{
    light->AddCommandBuffer(kLightEventAfterShadowMap, buffers[0], 0x400);
    RunShadowLightEvent(*light, kLightEventAfterShadowMap, GetShadowLightPassMask(LightType::Spot), context);
    EXPECT_EQ(s_Runs[0], 1);
    m_Hooks->Remove();
    RunShadowLightEvent(*light, kLightEventAfterShadowMap, 0x400, context);
    EXPECT_EQ(s_Runs[0], 1);
    test::ScopedCommandBufferEventHooks::Install();
}

// A light that makes its shared data its own keeps its buffers; the other holder's lists keep
// snapshots, which play what the buffer held when the light was copied.
TEST_F(LightCommandBuffers, TheDataLeftBehindKeepsSnapshotsOfTheBuffers)
{
    light->AddCommandBuffer(kLightEventBeforeShadowMap, buffers[0], -1);
    LightRenderData* own = LightRenderData::CreateCopy(*light, kMemTempAlloc);
    light->ReplaceCommandBuffersWithSnapshots();
    ASSERT_EQ(own->commandBuffers[0].size(), 1u);
    EXPECT_EQ(own->commandBuffers[0][0], buffers[0]);
    ASSERT_EQ(light->commandBuffers[0].size(), 1u);
    RenderingCommandBuffer* snapshot = light->commandBuffers[0][0];
    EXPECT_NE(snapshot, buffers[0]);
    EXPECT_EQ(snapshot->GetRefCount(), 1);
    EXPECT_EQ(buffers[0]->GetRefCount(), 2);

    buffers[0]->Clear();
    RunLightCommandBuffers(*light, kLightEventBeforeShadowMap, -1, context);
    EXPECT_EQ(s_Runs[0], 1) << "the snapshot still holds the plug-in event";
    RunLightCommandBuffers(*own, kLightEventBeforeShadowMap, -1, context);
    EXPECT_EQ(s_Runs[0], 1) << "the light's own buffer was cleared";
    own->Release();
    EXPECT_EQ(buffers[0]->GetRefCount(), 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
