// LightProbeProxyVolume.isFeatureSupported from a script (LightProbeProxyVolumeScripts.cs) on the
// OpenGL core device, which holds the volumes' float 3D textures: the answer then follows the
// active graphics tier's enableLPPV.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class LightProbeProxyVolumeScriptsGLTest : public test::GLSceneTest
{
protected:
    LightProbeProxyVolumeScriptsGLTest() : GLSceneTest(64, 64) {}
};

TEST_F(LightProbeProxyVolumeScriptsGLTest, TheFeatureFollowsTheActiveTiersSwitchOnADeviceThatHoldsTheTextures)
{
    ASSERT_TRUE(IsLightProbeProxyVolumeSupported()) << "the core profile holds float 3D textures";
    TierGraphicsSettings& tier = GetGraphicsSettings().GetTierSettings(GraphicsCapabilitiesInstance().activeTier);
    const bool saved = tier.enableLPPV;
    for (bool enabled : {false, true})
    {
        tier.enableLPPV = enabled;
        EXPECT_EQ(test::CallForString("LightProbeProxyVolumeScripts", "Supported"), enabled ? "True" : "False");
    }
    tier.enableLPPV = saved;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
