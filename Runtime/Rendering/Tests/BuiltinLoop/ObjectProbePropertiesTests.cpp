// Per-object probe built-ins: the proxy-volume mapping (also for a flat or unused volume), the
// two reflection probes, probe occlusion sent only on a change, and the dimension check of
// the built-in texture slots.
#include "Runtime/Rendering/BuiltinLoop/ObjectProbeProperties.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsFormats/Formats/TextureDimension.h"
#include "Runtime/Rendering/Drawing/RenderNodeBatcher.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Sets per-object probe data through a RenderNodeBatcher and reads it back from the built-in
// parameter values of a null device. The fixture makes that device the main one before it
// initialises the batcher. Values show up in the device's storage as soon as they are set, while
// the batcher separately marks that properties are pending; the tests check the two apart. The
// occlusion test relies on this, since a skipped update shows only in the pending mark.
class ObjectProbeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetMainGfxDevice(&device);
        batcher.Init(queue, true, false);
    }
    // The device is a fixture member, so the global pointer must not outlive it.
    void TearDown() override { SetMainGfxDevice(nullptr); }
    BuiltinShaderParamValues& Values() { return device.GetBuiltinParamValues(); }
    Vector4f Vector(int32_t index) { return Values().GetVector(static_cast<BuiltinShaderVector>(index)); }

    NullGfxDevice device;
    RenderNodeQueue queue{kMemTempAlloc};
    RenderNodeBatcher batcher;
};

TEST_F(ObjectProbeTest, ProbeVolumeMappingAndDefaults)
{
    ProbeVolumeData volume;
    volume.shTexture = 41;
    volume.centre = Vector3f(1, 2, 3);
    volume.extent = Vector3f(2, 4, 0.5f);
    volume.value = 0.25f;
    volume.flag = 0;
    volume.worldToObject.Get(0, 3) = -1.0f;
    SetProbeVolumeProperties(batcher, volume, kNodeLightingAmbient, true);
    // The minimum is centre minus extent: (1 - 2, 2 - 4, 3 - 0.5).
    EXPECT_EQ(Vector(kProbeBuiltinVolumeMin), Vector4f(-1, -2, 2.5f, 0));
    // The extent is half the size, so each component is 1 / (2 * extent): 1 / 4, 1 / 8 and 1 / 1.
    EXPECT_EQ(Vector(kProbeBuiltinVolumeSizeInv), Vector4f(0.25f, 0.125f, 1.0f, 0));
    // In order: the last argument as 1 or 0, the volume's flag and its value. The fallback below,
    // passed with false, gives (0, 1, 1, 0).
    EXPECT_EQ(Vector(kProbeBuiltinVolumeParams), Vector4f(1, 0, 0.25f, 0));
    EXPECT_EQ(Values().GetMatrix(static_cast<BuiltinShaderMatrix>(kProbeBuiltinVolumeWorldToObjectMatrix)).Get(0, 3), -1.0f);
    EXPECT_EQ(Values().textures[kProbeBuiltinVolumeSHTexture].textureId, 41);
    EXPECT_EQ(Values().textures[kProbeBuiltinVolumeSHTexture].dimension, kTexDim3D);
    EXPECT_TRUE(batcher.HasPendingProperties());

    // A volume shrunk to a point would divide by zero; its inverse size is replaced by 1 on each
    // axis.
    volume.extent = Vector3f(0, 0, 0);
    SetProbeVolumeProperties(batcher, volume, kNodeLightingAmbient, true);
    EXPECT_EQ(Vector(kProbeBuiltinVolumeSizeInv), Vector4f(1, 1, 1, 0));

    const ProbeVolumeData fallback = ProbeVolumeData::MakeDefault(7);
    // The addresses are compared, since the function returns one of its inputs by reference. Index
    // -1 and an index equal to the count both lead to the fallback, so the caller has to keep the
    // fallback alive while it uses the result.
    EXPECT_EQ(&GetProbeVolumeData(&volume, 1, -1, fallback), &fallback);
    EXPECT_EQ(&GetProbeVolumeData(&volume, 1, 1, fallback), &fallback);
    EXPECT_EQ(&GetProbeVolumeData(&volume, 1, 0, fallback), &volume);
    EXPECT_EQ(fallback.shTexture, 7);
    EXPECT_EQ(fallback.secondTexture, 7);
    EXPECT_TRUE(std::isinf(fallback.extent.x));
    EXPECT_EQ(fallback.flag, 1);
    SetProbeVolumeProperties(batcher, fallback, kNodeLightingNone, false);
    // An infinite extent would give an inverse size of 0; it is replaced by 1 just as for a point.
    EXPECT_EQ(Vector(kProbeBuiltinVolumeSizeInv), Vector4f(1, 1, 1, 0));
    EXPECT_EQ(Vector(kProbeBuiltinVolumeParams), Vector4f(0, 1, 1, 0));
}

// The volume's realtime texture serves realtime-only lighting; the point-box test is on the
// extents' length, not axis by axis.
TEST_F(ObjectProbeTest, ProbeVolumeTextureFollowsLightingModeAndPointBoxRuleUsesLength)
{
    ProbeVolumeData volume;
    volume.shTexture = 41;
    volume.secondTexture = 42;
    volume.extent = Vector3f(1, 1, 1);
    const struct
    {
        NodeLightingMode mode;
        int32_t texture;
    } cases[] = {{kNodeLightingProbesRealtime, 42}, {kNodeLightingProbesBaked, 41}, {kNodeLightingProbes, 41}, {kNodeLightingNone, 41}};
    for (const auto& c : cases)
    {
        SetProbeVolumeProperties(batcher, volume, c.mode, true);
        EXPECT_EQ(Values().textures[kProbeBuiltinVolumeSHTexture].textureId, c.texture) << c.mode;
    }

    // Length 8e-6: within the 1e-5 rule although no axis alone is.
    volume.extent = Vector3f(4.6188e-6f, 4.6188e-6f, 4.6188e-6f);
    SetProbeVolumeProperties(batcher, volume, kNodeLightingProbes, true);
    EXPECT_EQ(Vector(kProbeBuiltinVolumeSizeInv), Vector4f(1, 1, 1, 0));
    // Length 2e-5 with two flat axes: outside the rule, each axis its own inverse.
    volume.extent = Vector3f(2e-5f, 0, 0);
    SetProbeVolumeProperties(batcher, volume, kNodeLightingProbes, true);
    // 1 / (2 * 2e-5) = 25000. The flat axes are not guarded one by one, so outside the point rule
    // they come out infinite.
    EXPECT_FLOAT_EQ(Vector(kProbeBuiltinVolumeSizeInv).x, 25000.0f);
    EXPECT_TRUE(std::isinf(Vector(kProbeBuiltinVolumeSizeInv).y));
}

TEST_F(ObjectProbeTest, ReflectionProbesWriteBoxesBlendAndCubes)
{
    ReflectionProbeData data;
    // Each probe is listed as centre, extent, cube texture, HDR vector and position vector.
    data.probes[0] = {Vector3f(0, 1, 0), Vector3f(1, 1, 1), 51, Vector4f(2, 1, 0, 0), Vector4f(0, 1, 0, 1)};
    data.probes[1] = {Vector3f(5, 0, 0), Vector3f(2, 2, 2), 52, Vector4f(3, 1, 0, 0), Vector4f(5, 0, 0, 0)};
    data.blendWeight = 0.75f;
    SetReflectionProbeProperties(batcher, data);
    // Boxes are centre minus and plus extent: (0, 1, 0) with extent 1 runs from (-1, 0, -1) to (1,
    // 2, 1). The blend weight travels in the w of the first probe's minimum, and the other three
    // corners have 1 there.
    EXPECT_EQ(Vector(kProbeBuiltinSpecCube0BoxMin), Vector4f(-1, 0, -1, 0.75f));
    EXPECT_EQ(Vector(kProbeBuiltinSpecCube0BoxMax), Vector4f(1, 2, 1, 1));
    EXPECT_EQ(Vector(kProbeBuiltinSpecCube1BoxMin), Vector4f(3, -2, -2, 1));
    EXPECT_EQ(Vector(kProbeBuiltinSpecCube1BoxMax), Vector4f(7, 2, 2, 1));
    EXPECT_EQ(Vector(kProbeBuiltinSpecCube0HDR), Vector4f(2, 1, 0, 0));
    EXPECT_EQ(Vector(kProbeBuiltinSpecCube1ProbePosition), Vector4f(5, 0, 0, 0));
    EXPECT_EQ(Values().textures[kProbeBuiltinSpecCube1Texture].textureId, 52);
    EXPECT_EQ(Values().textures[kProbeBuiltinSpecCube1Texture].dimension, kTexDimCube);
    ReflectionProbeData copy = data;
    EXPECT_TRUE(copy == data);
    // The weight takes part in the comparison, so two sets with equal probes but another blend are
    // different.
    copy.blendWeight = 0.5f;
    EXPECT_FALSE(copy == data);
}

TEST_F(ObjectProbeTest, TextureOfAnotherDimensionThanDeclaredIsLoggedAndStored)
{
    // Declares the slot as 2D, so the cube map assigned below does not fit it.
    Values().textures[kProbeBuiltinSpecCube0Texture].acceptedDimension = kTexDim2D;
    ReflectionProbeData data;
    data.probes[0].cubeTexture = 60;
    test::LogCapture log;
    SetReflectionProbeProperties(batcher, data);
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"Error assigning cubemap texture to 2D texture property 'morix_SpecCube0': Dimensions must match"});
    // The mismatch is only reported: the texture still ends up in the slot.
    EXPECT_EQ(Values().textures[kProbeBuiltinSpecCube0Texture].textureId, 60);
}

TEST_F(ObjectProbeTest, ProbeOcclusionIsSentOnlyBeyondTheTolerance)
{
    ProbeOcclusionCache cache;
    // Stale values that Start has to replace with zeros, so that later calls compare against a
    // known state.
    Values().GetWritableVector(static_cast<BuiltinShaderVector>(kProbeBuiltinProbesOcclusion)) = Vector4f(9, 9, 9, 9);
    cache.Start(batcher);
    EXPECT_EQ(Vector(kProbeBuiltinProbesOcclusion), Vector4f(0, 0, 0, 0));
    // Start may leave properties pending; applying them clears the mark, so the next check sees
    // only the effect of Set.
    batcher.ApplyPendingProperties();
    // A change of 5e-6 from zero is within the tolerance and must not mark anything pending, which
    // would cost an update for no visible difference.
    cache.Set(Vector4f(5e-6f, 0, 0, 0));
    EXPECT_FALSE(batcher.HasPendingProperties());
    cache.Set(Vector4f(1, 1, 1, 1));
    EXPECT_EQ(Vector(kProbeBuiltinProbesOcclusion), Vector4f(1, 1, 1, 1));
    EXPECT_TRUE(batcher.HasPendingProperties());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
