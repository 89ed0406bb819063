// MorixEngine.LightProbeProxyVolume from C# scripts (LightProbeProxyVolumeScripts.cs) on real
// Mono: each setter stores its value and raises the needs-update flag only when something
// changed, the world bounds read back, dead volumes throw, the feature needs a device that holds
// the volumes' textures, and every internal call of the class is registered once. (The rows
// with a device that can are in the GL tests.)
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class LightProbeProxyVolumeBindingsTest : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        gameObject = Make("Volume");
        volume = static_cast<LightProbeProxyVolume*>(AddComponent(*gameObject, LightProbeProxyVolume::GetStaticTypeRecord()));
        ASSERT_NE(volume, nullptr);
    }
    template<class... Arguments>
    static std::string Scripts(const char* method, Arguments... arguments)
    {
        void* list[] = {static_cast<void*>(arguments)..., nullptr};
        MonoObject* result = test::CallTestMethod("LightProbeProxyVolumeScripts", method, list, static_cast<int>(sizeof...(Arguments)));
        return result != nullptr ? test::ToStdString(reinterpret_cast<MonoString*>(result)) : std::string();
    }
    // Sets the setting to the value from a script with the flag cleared first; whether it rose.
    bool RaisesFlag(const char* setting, float value)
    {
        volume->ClearDirty();
        EXPECT_EQ(Scripts("Set", M(volume), S(setting), &value), "returned") << setting;
        return volume->IsDirty();
    }

    GameObject* gameObject = nullptr;
    LightProbeProxyVolume* volume = nullptr;
};

TEST_F(LightProbeProxyVolumeBindingsTest, SettersRaiseTheFlagOnlyWhenTheValueChanges)
{
    // The first value differs from the default, the second repeats it.
    struct Case
    {
        const char* setting;
        float value;
    };
    for (const Case& c : {Case{"boundingBoxMode", 2}, Case{"resolutionMode", 1}, Case{"refreshMode", 2}, Case{"probePositionMode", 1},
                          Case{"gridResolutionX", 8}, Case{"gridResolutionY", 4}, Case{"gridResolutionZ", 16}, Case{"probeDensity", 0.5f},
                          Case{"sizeCustom", 3}, Case{"originCustom", -2}})
    {
        EXPECT_TRUE(RaisesFlag(c.setting, c.value)) << c.setting << " changed";
        EXPECT_FALSE(RaisesFlag(c.setting, c.value)) << c.setting << " set to what it holds";
    }
    EXPECT_EQ(Scripts("Describe", M(volume)), "Custom Custom ViaScripting CellCenter 8 4 16 0.5 3 4 5 -2 -1 0");
    EXPECT_EQ(volume->GetCustomResolution(0), 8u);
    EXPECT_EQ(volume->GetCustomResolution(1), 4u);
    EXPECT_EQ(volume->GetCustomResolution(2), 16u);
    EXPECT_EQ(volume->GetBoundingBoxSize(), Vector3f(3, 4, 5));
    EXPECT_EQ(volume->GetBoundingBoxOrigin(), Vector3f(-2, -1, 0));

    // A vector with only its z changed still counts.
    EXPECT_TRUE(RaisesFlag("sizeZ", 9));
    EXPECT_EQ(volume->GetBoundingBoxSize(), Vector3f(3, 4, 9));
    EXPECT_FALSE(RaisesFlag("sizeZ", 9));
    EXPECT_TRUE(RaisesFlag("originZ", 7));
    EXPECT_EQ(volume->GetBoundingBoxOrigin(), Vector3f(-2, -1, 7));
    EXPECT_TRUE(RaisesFlag("Update", 0)) << "an explicit update always asks for a rebuild";
}

TEST_F(LightProbeProxyVolumeBindingsTest, BoundsGlobalAreTheLastWorldBounds)
{
    gameObject->QueryComponent<Transform>()->SetPosition(Vector3f(10, 0, 0));
    volume->SetBoundingBoxMode(kProxyBoxCustom);
    volume->SetBoundingBoxSize(Vector3f(2, 4, 6));
    volume->UpdateBounds();
    const AABB& world = volume->GetWorldBox();
    std::ostringstream expected;
    expected << world.GetCenter().x << " " << world.GetCenter().y << " " << world.GetCenter().z << " / " << world.GetExtent().x << " "
             << world.GetExtent().y << " " << world.GetExtent().z;
    EXPECT_EQ(world.GetCenter().x, 10.0f) << "the world box, not the local one";
    EXPECT_EQ(Scripts("BoundsGlobal", M(volume)), expected.str());
}

TEST_F(LightProbeProxyVolumeBindingsTest, WithoutADeviceThatHoldsTheTexturesTheFeatureIsOff)
{
    ASSERT_FALSE(IsLightProbeProxyVolumeSupported()) << "no drawing device here";
    TierGraphicsSettings& tier = GetGraphicsSettings().GetTierSettings(GraphicsCapabilitiesInstance().activeTier);
    const bool saved = tier.enableLPPV;
    for (bool enabled : {false, true})
    {
        tier.enableLPPV = enabled;
        EXPECT_EQ(Scripts("Supported"), "False") << enabled;
    }
    tier.enableLPPV = saved;
}

TEST_F(LightProbeProxyVolumeBindingsTest, EveryInstanceCallOnADestroyedVolumeThrowsWithoutAMessage)
{
    MonoObject* managed = M(volume);
    DestroyObjectImmediate(volume);
    float value = 1.0f;
    for (const char* setting : {"boundingBoxMode", "gridResolutionY", "probeDensity", "sizeCustom", "originZ", "Update"})
        EXPECT_EQ(Scripts("Set", managed, S(setting), &value), "System.NullReferenceException|") << setting;
}

TEST(LightProbeProxyVolumeBindings, EveryInternalCallOfTheClassIsRegisteredOnce)
{
    test::ExpectDeclaredCallsRegisteredOnce("LightProbeProxyVolume");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
