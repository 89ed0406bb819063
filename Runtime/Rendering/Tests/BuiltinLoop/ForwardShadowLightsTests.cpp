// Forward shadow lights: texture records, the camera's shadow-map cache, gathering receivers
// per light, the light-block fade and the shadow constants of one light.
#include "Runtime/Rendering/BuiltinLoop/ForwardShadowLights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/BuiltinLoop/PassStateOperations.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Indices are plain numbers shared between the name table and the code that writes the values. The
// constants test below casts 42, 43, 45, 48, 51 and 52 to vectors and 6 to a matrix, so a shifted
// table would make it read a different parameter. Checking the names here shows such a shift
// directly.
TEST(BuiltinLoopIndices, BuiltinValueIndicesNameTheirValues)
{
    const std::pair<int32_t, const char*> vectors[] = {
        {37, "morix_WorldTransformParams"},
        {42, "_LightPositionRange"},
        {43, "_LightProjectionParams"},
        {45, "morix_LightmapFade"},
        {48, "_ShadowOffsets0"},
        {52, "_LightShadowData"},
        {65, "morix_LightmapST"},
        {66, "morix_DynamicLightmapST"},
        {67, "morix_SHAr"},
        {73, "morix_SHC"},
        {64, "morix_LODFade"},
    };
    for (const auto& [index, name] : vectors)
        EXPECT_STREQ(GetBuiltinVectorParamName(index), name);
    // The constant has to agree with the row {67, "morix_SHAr"} above; moving one without the
    // other breaks the match between index and name.
    EXPECT_EQ(kBuiltinVectorSHAr, 67);
    EXPECT_STREQ(GetBuiltinMatrixParamName(kBuiltinMatrixLightmap), "morix_LightmapMatrix");
    EXPECT_STREQ(GetBuiltinMatrixParamName(6), "morix_WorldToShadow0");
}

class LightTextureInfoTest : public test::TextureTest
{
};

TEST_F(LightTextureInfoTest, NullSetsOnlyTheIdAndATextureFillsEverything)
{
    LightTextureInfo info;
    // Nonzero values are set first so that a write can be told from an untouched field: after the
    // null call the id has become 0 while the width is still 33.
    info.textureId = 9;
    info.width = 33;
    FillLightTextureInfo(info, nullptr);
    EXPECT_EQ(info.textureId, 0);
    EXPECT_EQ(info.width, 33);

    // The same record is filled again, so the stale width of 33 must be overwritten. The size is 8
    // by 4, with unequal sides, so that swapped axes would show in the texel sizes 1/8 and 1/4.
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->InitTexture(8, 4, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
    FillLightTextureInfo(info, texture);
    EXPECT_EQ(info.textureId, static_cast<int32_t>(texture->GetTextureID()));
    EXPECT_NE(info.textureId, 0);
    EXPECT_EQ(info.dimension, kTexDim2D);
    EXPECT_EQ(info.width, 8);
    EXPECT_EQ(info.height, 4);
    EXPECT_FLOAT_EQ(info.texelSizeX, 1.0f / 8.0f);
    EXPECT_FLOAT_EQ(info.texelSizeY, 1.0f / 4.0f);
    EXPECT_EQ(info.secondValue, 0);
    EXPECT_EQ(info.thirdValue, 0);
}

TEST(CameraShadowMapCache, StoreKeepsTheFirstEntryAndClearReleasesEveryMap)
{
    CameraShadowMapCache cache;
    // These addresses are made up and point to no object. The test works because the maps are
    // merely stored, compared and handed to the callback; a cache that dereferenced them in Store,
    // Find or Clear would crash here.
    auto* first = reinterpret_cast<RenderTexture*>(0x1000);
    auto* second = reinterpret_cast<RenderTexture*>(0x2000);
    CameraShadowMapEntry entry;
    entry.shadowMap = first;
    entry.data.cascadeCount = 2;
    EXPECT_TRUE(cache.Store(5, entry));
    entry.shadowMap = second;
    entry.data.cascadeCount = 4;
    // Key 5 is taken, so Store returns false and the entry keeps the first map and its cascade
    // count of 2. Key 6 is new and accepts the very same entry.
    EXPECT_FALSE(cache.Store(5, entry));
    EXPECT_TRUE(cache.Store(6, entry));
    ASSERT_NE(cache.Find(5), nullptr);
    EXPECT_EQ(cache.Find(5)->shadowMap, first);
    EXPECT_EQ(cache.Find(5)->data.cascadeCount, 2);
    EXPECT_EQ(cache.Find(7), nullptr);

    // A static local can be used in the lambda without a capture. It keeps its contents when the
    // test is repeated in one process, hence the clear before use.
    static std::vector<RenderTexture*> released;
    released.clear();
    cache.Clear([](RenderTexture* texture) { released.push_back(texture); });
    // The second map appears once, for key 6. The rejected store under key 5 left nothing behind
    // to release.
    EXPECT_EQ(released, (std::vector<RenderTexture*>{first, second}));
    EXPECT_EQ(cache.GetCount(), 0u);
}

class ShadowReceiverTest : public ::testing::Test
{
protected:
    // The returned light holds a bare pointer to the data, while the fixture keeps the reference
    // in m_Data and releases it in its destructor. Lights made here therefore stay valid for the
    // whole test body, even after later calls.
    VisibleLight MakeLight(LightType type, const Vector3f& position, float range)
    {
        LightRenderData* data = LightRenderData::Create(kMemTempAlloc);
        data->type = type;
        data->range = range;
        data->localToWorld.SetPosition(position);
        m_Data.push_back(data);
        VisibleLight light;
        light.lightData = data;
        return light;
    }
    ~ShadowReceiverTest() override
    {
        for (LightRenderData* data : m_Data)
            data->Release();
    }
    Matrix4x4f camera = Matrix4x4f::Identity(); // at the origin, looking down -z
    dynamic_array<ForwardShadowLight> lights{kMemTempAlloc};

private:
    std::vector<LightRenderData*> m_Data;
};

// A point or spot light is dropped when its depth in front of the camera minus its range exceeds
// the distance of 20. At z -25 with range 5 this gives exactly 20, which still counts; the spot at
// -26 gives 21 and is dropped. A directional light is kept at any of these depths, and a light
// behind the camera has a negative depth and passes.
TEST_F(ShadowReceiverTest, LightsBeyondTheShadowDistanceAreNotGathered)
{
    const AABB bounds(Vector3f(0, 0, -5), Vector3f(1, 1, 1));
    struct Row
    {
        LightType type;
        float z;
        float range;
        bool added;
    };
    const Row rows[] = {
        {LightType::Point, -24.0f, 5.0f, true},  // 19 in front of the camera
        {LightType::Point, -25.0f, 5.0f, true},  // exactly at the distance
        {LightType::Point, -30.0f, 5.0f, false}, // its range begins at 25
        {LightType::Spot, -26.0f, 5.0f, false},  {LightType::Directional, -500.0f, 1.0f, true},
        {LightType::Point, 40.0f, 5.0f, true}, // behind the camera
    };
    for (const Row& row : rows)
    {
        // The list collects over calls, so it is emptied for each row; otherwise the size check
        // would count lights of earlier rows.
        lights.clear();
        const VisibleLight light = MakeLight(row.type, Vector3f(0, 0, row.z), row.range);
        EXPECT_EQ(AddShadowReceiver(bounds, light, camera, lights, 20.0f), row.added) << "z " << row.z;
        EXPECT_EQ(lights.size(), row.added ? 1u : 0u);
    }
}

TEST_F(ShadowReceiverTest, ReceiversGrowTheLightsBoundsAndPreparationAddsAMargin)
{
    const VisibleLight sun = MakeLight(LightType::Directional, Vector3f(0, 0, 0), 1.0f);
    const VisibleLight lamp = MakeLight(LightType::Point, Vector3f(0, 0, -3), 4.0f);
    AddShadowReceiver(AABB(Vector3f(0, 0, -5), Vector3f(1, 1, 1)), sun, camera, lights, 50.0f);
    AddShadowReceiver(AABB(Vector3f(4, 0, -5), Vector3f(1, 2, 1)), lamp, camera, lights, 50.0f);
    // The sun already has an entry, so this call grows it and adds none, which leaves two entries
    // in the order of first use. The sun's x range goes from -1..1 to -1..5 and its y range from
    // -1..1 to -2..2.
    AddShadowReceiver(AABB(Vector3f(4, 0, -5), Vector3f(1, 2, 1)), sun, camera, lights, 50.0f);
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[0].receiverMin, Vector3f(-1, -2, -6));
    EXPECT_EQ(lights[0].receiverMax, Vector3f(5, 2, -4));
    EXPECT_EQ(lights[1].receiverMin, Vector3f(3, -2, -6));
    // The margin is 0.01 on each side: the minimum x of -1 becomes -1.01 and the maximum z of -4
    // becomes -3.99.
    const AABB prepared = GetShadowPreparationBounds(lights[0]);
    EXPECT_NEAR(prepared.GetMin().x, -1.01f, 1e-5f);
    EXPECT_NEAR(prepared.GetMax().z, -3.99f, 1e-5f);
}

// The first flag forces 1 whatever the rest says. Otherwise both the second flag and a nonzero
// third argument are needed, or the result is 0. The fade is one minus the clamped ramp: at 15 the
// ramp is 15 * 0.1 - 1 = 0.5, at 5 it is -0.5 and at 50 it is 4.
TEST(ForwardLightBlockFade, ProxyVolumeShadowMaskOrNothing)
{
    EXPECT_EQ(ComputeLightBlockFade(true, false, 0, 100.0f, 0.1f, -1.0f), 1.0f);
    EXPECT_EQ(ComputeLightBlockFade(true, true, 1, 100.0f, 0.1f, -1.0f), 1.0f);
    EXPECT_FLOAT_EQ(ComputeLightBlockFade(false, true, 1, 15.0f, 0.1f, -1.0f), 0.5f);
    EXPECT_EQ(ComputeLightBlockFade(false, true, 1, 5.0f, 0.1f, -1.0f), 1.0f);  // clamped at 0
    EXPECT_EQ(ComputeLightBlockFade(false, true, 1, 50.0f, 0.1f, -1.0f), 0.0f); // clamped at 1
    EXPECT_EQ(ComputeLightBlockFade(false, true, 0, 15.0f, 0.1f, -1.0f), 0.0f);
    EXPECT_EQ(ComputeLightBlockFade(false, false, 1, 15.0f, 0.1f, -1.0f), 0.0f);
}

TEST(ForwardShadowConstants, PointLightProjectionFadeAndOffsets)
{
    LightRenderData* light = LightRenderData::Create(kMemTempAlloc);
    light->type = LightType::Point;
    light->range = 5.0f;
    light->shadows.m_NearPlane = 0.2f;
    light->shadows.m_Bias = 0.05f;
    light->shadows.m_Strength = 0.75f;
    light->localToWorld.SetPosition(Vector3f(1, 2, 3));
    LightTextureInfo map;
    map.textureId = 77;
    map.dimension = kTexDimCube;
    // Width and height differ so that the shadow offsets further down show which side each axis
    // was divided by.
    map.width = 256;
    map.height = 128;
    Matrix4x4f worldToShadow = Matrix4x4f::Identity();
    // A single odd number in an identity matrix marks it, so finding 9 at the same place in matrix
    // 6 shows that this matrix arrived there.
    worldToShadow.Get(0, 3) = 9.0f;
    ShaderPassContext context{kMemTempAlloc};
    BuiltinShaderParamValues values;

    EXPECT_TRUE(SetForwardLightShadowConstants({50.0f, 10.0f, 100.0f}, *light, map, worldToShadow, context, values));
    EXPECT_EQ(values.GetMatrix(static_cast<BuiltinShaderMatrix>(6)).Get(0, 3), 9.0f);
    const auto vector = [&](int32_t index) { return values.GetVector(static_cast<BuiltinShaderVector>(index)); };
    EXPECT_EQ(vector(42), Vector4f(1, 2, 3, 0.2f));
    const float f = 5.05f;
    // The 0.05 is 1% of the range of 5. The light's own near plane of 0.2 is larger and wins, so x
    // is about 5.05 / -4.85 = -1.041 and y about 1.01 / -4.85 = -0.208.
    const float n = 0.2f; // max(min(0.1, 0.05), 0.2)
    EXPECT_NEAR(vector(43).x, f / (n - f), 1e-5f);
    EXPECT_NEAR(vector(43).y, n * f / (n - f), 1e-5f);
    EXPECT_EQ(vector(43).z, 0.05f);
    EXPECT_EQ(vector(43).w, 0.97f);
    // Fade: band 0.2 * 50 = 10.
    EXPECT_NEAR(vector(52).x, 0.25f, 1e-6f);
    EXPECT_NEAR(vector(52).y, 2.0f, 1e-6f);
    EXPECT_NEAR(vector(52).z, 0.1f, 1e-6f);
    EXPECT_NEAR(vector(52).w, 0.0f, 1e-6f);
    // The lightmap fade carries the same four numbers as the shadow data; x is one minus the
    // strength, 1 - 0.75 = 0.25.
    EXPECT_EQ(vector(45), vector(52));
    EXPECT_EQ(vector(48), Vector4f(-0.5f / 256, -0.5f / 128, 0, 0));
    // Offsets 48 to 51 are the four corners half a texel away; the first has both signs negative
    // and the last both positive.
    EXPECT_EQ(vector(51), Vector4f(0.5f / 256, 0.5f / 128, 0, 0));
    // The map itself goes into the pass context's properties and not into the builtin values, so
    // it is looked up by name and type. An index of 0 or more means it was found.
    const int32_t entry = context.properties.FindEntry(FastPropertyName("_ShadowMapTexture").GetId(), kShaderPropertyTexture);
    EXPECT_GE(entry, 0);

    // Zero as the second setting is accepted input: y becomes infinity, z is 0 and w is 1, so no
    // NaN reaches these components.
    const Vector4f noFade = ComputeShadowFadeVector(0.75f, {50.0f, 0.0f, 100.0f});
    EXPECT_NEAR(noFade.x, 0.25f, 1e-6f);
    EXPECT_EQ(noFade.y, std::numeric_limits<float>::infinity());
    EXPECT_EQ(noFade.z, 0.0f);
    EXPECT_EQ(noFade.w, 1.0f);
    // The reference is released by hand. An ASSERT that failed above this line would return early
    // and leak the light, which is why the checks in this test are EXPECTs.
    light->Release();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
