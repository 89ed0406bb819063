// The legacy deferred light rules against values written out by hand: the world-to-light
// matrix of each light type, the point-shadow projection constants, the soft-shadow offsets,
// the stencil of the volume test and of the light draw, and the culling a light is drawn with.
#include "Runtime/Rendering/BuiltinLoop/LegacyDeferredLights.h"

#include <gtest/gtest.h>

#include "Runtime/Rendering/BuiltinLoop/LegacyDeferredPath.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The expected table is written row by row, as a matrix is on paper, and read through Get(row,
// column), so the storage order of the matrix plays no part.
void ExpectMatrix(const Matrix4x4f& actual, const float (&expected)[4][4], const char* what)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(actual.Get(row, column), expected[row][column], 1e-6f) << what << " row " << row << " column " << column;
}

TEST(LegacyDeferredLights, WorldToLightMatricesFollowTheLightType)
{
    Matrix4x4f shifted;
    shifted.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    const float point[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {0, 0, 0, 1}};
    // A point light gets the world matrix back unchanged; the size of 4, the cotangent of 2 and
    // the 10 have no effect on it.
    ExpectMatrix(DeferredWorldToLightMatrix(LightType::Point, shifted, 4.0f, 2.0f, 10.0f), point, "point: W");
    // T(0.5, 0.5, 0) S(1/4, 1/4, 0) W: x' = (x + 1) / 4 + 0.5, y' = (y + 2) / 4 + 0.5, z' = 0.
    const float directional[4][4] = {{0.25f, 0, 0, 0.75f}, {0, 0.25f, 0, 1.0f}, {0, 0, 0, 0}, {0, 0, 0, 1}};
    ExpectMatrix(DeferredWorldToLightMatrix(LightType::Directional, shifted, 4.0f, 2.0f, 10.0f), directional, "directional");
    // P of cotangent 2, near 0: rows (2 0 0 0) (0 2 0 0) (0 0 -1 0) (0 0 -1 0); S(-0.5, -0.5, 1)
    // halves and negates the first two; T adds half of the last row to them.
    const float spot[4][4] = {{-1, 0, -0.5f, 0}, {0, -1, -0.5f, 0}, {0, 0, -1, 0}, {0, 0, -1, 0}};
    for (LightType type : {LightType::Spot, LightType::Area})
        ExpectMatrix(DeferredWorldToLightMatrix(type, Matrix4x4f::Identity(), 4.0f, 2.0f, 10.0f), spot, "spot and area");
}

// The near plane is 1% of the range, capped at 0.1, and then raised to the light's own near plane
// if that is larger. The far plane is 1.01 times the range. For range 100, 1% would be 1, so the
// cap gives 0.1 and the far plane is 101.
TEST(LegacyDeferredLights, PointShadowProjectionParamsClampTheNearPlane)
{
    struct Case
    {
        float range, bias, nearPlane;
        float near, far;
    };
    const Case cases[] = {
        {10.0f, 0.05f, 0.2f, 0.2f, 10.1f},  // the light's near plane wins
        {5.0f, 0.01f, 0.01f, 0.05f, 5.05f}, // 1% of the range
        {100.0f, 0.0f, 0.0f, 0.1f, 101.0f}, // at most 0.1
    };
    for (const Case& c : cases)
    {
        const Vector4f params = PointShadowProjectionParams(c.range, c.bias, c.nearPlane);
        EXPECT_NEAR(params.x, c.far / (c.near - c.far), 1e-5f) << c.range;
        EXPECT_NEAR(params.y, c.near * c.far / (c.near - c.far), 1e-5f) << c.range;
        EXPECT_EQ(params.z, c.bias);
        EXPECT_EQ(params.w, 0.97f);
    }
}

TEST(LegacyDeferredLights, ShadowOffsetsAreHalfATexel)
{
    Vector4f offsets[4];
    ComputeShadowOffsets(512, 256, offsets);
    // Half a texel is 0.5 / 512 = 1/1024 across and 0.5 / 256 = 1/512 down. Both are powers of two
    // and exact in a float, so the offsets can be compared with EXPECT_EQ.
    const float h = 1.0f / 1024.0f, v = 1.0f / 512.0f;
    const Vector4f expected[4] = {{-h, -v, 0, 0}, {h, -v, 0, 0}, {-h, v, 0, 0}, {h, v, 0, 0}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(offsets[i], expected[i]) << i;
}

TEST(LegacyDeferredLights, ExcludedStencilBitsAreThoseOfTheLayersTheLightLeavesOut)
{
    // Layers 4 and 6 each get a stencil bit of their own. Leaving out layer 4 yields 8 and leaving
    // out both yields 12, so layer 6 has 4. A culling mask of -1 includes all layers and yields 0.
    const LightLayerStencilMap map = BuildLightLayerStencilMap((1 << 4) | (1 << 6));
    EXPECT_EQ(LightExcludedStencilBits(-1, map), 0);
    EXPECT_EQ(LightExcludedStencilBits(~(1 << 4), map), 8);
    EXPECT_EQ(LightExcludedStencilBits(~((1 << 4) | (1 << 6)), map), 12);
    EXPECT_EQ(LightExcludedStencilBits(~(1 << 7), map), 0) << "a layer no light excludes has no bit";
}

// Three conditions must hold together: the type is spot or point, the bake kind is 0 and neither
// plane flag is set. The rows break one condition at a time.
TEST(LegacyDeferredLights, OnlyEnclosedRealtimeSpotAndPointLightsTestTheirVolume)
{
    struct Case
    {
        LightType type;
        int32_t bakeKind;
        bool nearPlane, farPlane, volume;
    };
    const Case cases[] = {
        {LightType::Spot, 0, false, false, true},   {LightType::Point, 0, false, false, true},
        {LightType::Point, 0, true, false, false},  {LightType::Spot, 0, false, true, false},
        {LightType::Point, 1, false, false, false}, {LightType::Directional, 0, false, false, false},
        {LightType::Area, 0, false, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LightUsesStencilVolume(c.type, c.bakeKind, c.nearPlane, c.farPlane), c.volume)
            << static_cast<int>(c.type) << " bake " << c.bakeKind << " near " << c.nearPlane << " far " << c.farPlane;
}

// Front and back must hold the same state, since the volume is seen from both sides and a
// difference would make the result depend on a triangle's facing.
void ExpectFaces(const GfxStencilState& state, uint8_t compare, uint8_t pass, uint8_t fail, uint8_t depthFail, const char* what)
{
    for (const GfxStencilFaceState* face : {&state.front, &state.back})
    {
        EXPECT_EQ(face->compare, compare) << what;
        EXPECT_EQ(face->passOperation, pass) << what;
        EXPECT_EQ(face->failOperation, fail) << what;
        EXPECT_EQ(face->depthFailOperation, depthFail) << what;
    }
}

TEST(LegacyDeferredLights, TheVolumeTestWritesTheScratchBitAndTheLightDrawClearsIt)
{
    DeferredLightStencil volume = LightVolumeStencil(0);
    EXPECT_EQ(volume.reference, 192);
    EXPECT_EQ(volume.state.readMask, 255);
    EXPECT_EQ(volume.state.writeMask, 16);
    // Inverting on depth failure counts faces by parity. With both faces of a closed volume drawn,
    // a surface between them fails one depth test and ends with bit 16 flipped. A surface in front
    // of both fails twice and gets its old value back, and one behind both fails none.
    ExpectFaces(volume.state, kGfxCompareAlways, kGfxStencilKeep, kGfxStencilKeep, kGfxStencilInvert, "volume");
    volume = LightVolumeStencil(8 | 2);
    // The excluded bits are added to the base reference: 192 + 8 + 2 = 202.
    EXPECT_EQ(volume.reference, 202);
    ExpectFaces(volume.state, kGfxCompareNotEqual, kGfxStencilKeep, kGfxStencilKeep, kGfxStencilInvert, "volume of an excluding light");

    struct Case
    {
        const char* what;
        int32_t bakeKind, excluded;
        bool afterVolume;
        int32_t reference, readMask, writeMask;
        uint8_t operation;
    };
    // The reference holds the bits a pixel must have, and the read mask adds those it must not
    // have. In the last row the reference is 128 + 16 = 144 and the mask 128 + 16 + 8 = 152, so a
    // pixel of 152 with the excluded bit 8 set compares as 152 and is rejected. The write mask of
    // 16 limits the zeroing to the scratch bit.
    const Case cases[] = {
        {"realtime", 0, 0, false, 128, 128, 255, kGfxStencilKeep},
        {"mixed lights only unlightmapped pixels", 1, 4, false, 192, 196, 255, kGfxStencilKeep},
        {"after the volume test", 0, 8, true, 144, 152, 16, kGfxStencilZero},
    };
    for (const Case& c : cases)
    {
        const DeferredLightStencil draw = LightDrawStencil(c.bakeKind, c.excluded, c.afterVolume);
        EXPECT_EQ(draw.state.enabled, 1) << c.what;
        EXPECT_EQ(draw.reference, c.reference) << c.what;
        EXPECT_EQ(draw.state.readMask, c.readMask) << c.what;
        EXPECT_EQ(draw.state.writeMask, c.writeMask) << c.what;
        // The same operation is expected for pass, fail and depth fail. After a volume test the
        // scratch bit must also be zeroed on rejected pixels, or it would still be set when the
        // next light inverts it.
        ExpectFaces(draw.state, kGfxCompareEqual, c.operation, c.operation, c.operation, c.what);
    }
}

// When the near plane cuts a spot or point volume, its front faces may be clipped away, so the
// back faces are drawn where they lie behind the scene's surface. If the far plane cuts it too,
// the back faces may be missing as well, and the usual culling and depth test stay. A directional
// light keeps the usual state even with the near flag set.
TEST(LegacyDeferredLights, ALightAroundTheCameraDrawsItsFarFaces)
{
    struct Case
    {
        LightType type;
        bool nearPlane, farPlane;
        GfxCullMode cull;
        GfxCompareFunction depth;
    };
    const Case cases[] = {
        {LightType::Point, true, false, kGfxCullFront, kGfxCompareGreater},
        {LightType::Spot, true, false, kGfxCullFront, kGfxCompareGreater},
        {LightType::Point, true, true, kGfxCullBack, kGfxCompareLessEqual},
        {LightType::Point, false, false, kGfxCullBack, kGfxCompareLessEqual},
        {LightType::Directional, true, false, kGfxCullBack, kGfxCompareLessEqual},
    };
    for (const Case& c : cases)
    {
        const DeferredLightCulling culling = LightCulling(c.type, c.nearPlane, c.farPlane);
        EXPECT_EQ(culling.cull, c.cull) << static_cast<int>(c.type) << " near " << c.nearPlane << " far " << c.farPlane;
        EXPECT_EQ(culling.depthTest, c.depth) << static_cast<int>(c.type) << " near " << c.nearPlane << " far " << c.farPlane;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
