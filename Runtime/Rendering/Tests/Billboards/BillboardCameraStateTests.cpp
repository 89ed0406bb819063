// The camera's billboard vectors (tangent, normal, yaw) from its view matrix, and the scope the
// shadow passes change them in.
#include "Runtime/Rendering/Billboards/BillboardCameraState.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/GfxDevice/Programs/ShaderKeywordBits.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A view matrix written out from its rows: right, up and the direction back toward the viewer.
Matrix4x4f ViewFromRows(const Vector3f& right, const Vector3f& up, const Vector3f& back)
{
    Matrix4x4f view;
    view.SetIdentity();
    const Vector3f rows[3] = {right, up, back};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            view.Get(r, c) = rows[r][c];
    return view;
}

void ExpectNear(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-6f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-6f) << what;
}

TEST(BillboardCameraVectors, FollowTheCamerasYaw)
{
    // A camera turned by yaw about +y looks along (sin, 0, cos); its right is (cos, 0, -sin).
    // The tangent is its right, the normal points back at it, and the angle is
    // atan2(-t.x, t.z) taken into [0, 2 pi).
    struct Case
    {
        float yawDegrees;
        Vector3f tangent;
        Vector3f normal;
        float angle;
    };
    const float pi = 3.14159265f;
    const Case cases[] = {
        {0.0f, {1, 0, 0}, {0, 0, -1}, 1.5f * pi},
        {90.0f, {0, 0, -1}, {-1, 0, 0}, pi},
        {180.0f, {-1, 0, 0}, {0, 0, 1}, 0.5f * pi},
        {270.0f, {0, 0, 1}, {1, 0, 0}, 0.0f},
    };
    for (const Case& c : cases)
    {
        const float yaw = c.yawDegrees * pi / 180.0f;
        const Vector3f forward(std::sin(yaw), 0.0f, std::cos(yaw));
        const Vector3f right(std::cos(yaw), 0.0f, -std::sin(yaw));
        const BillboardCameraVectors vectors = ComputeBillboardCameraVectors(ViewFromRows(right, Vector3f(0, 1, 0), -forward));
        ExpectNear(vectors.tangent, c.tangent, "tangent");
        ExpectNear(vectors.normal, c.normal, "normal");
        EXPECT_NEAR(vectors.angle, c.angle, 1e-5f) << c.yawDegrees;
        EXPECT_GE(vectors.angle, 0.0f);
        EXPECT_LT(vectors.angle, 6.2831855f);
    }
}

TEST(BillboardCameraVectors, LookingStraightDownTakesTheFirstRowUnnormalised)
{
    // Looking down -y with up +z on screen; the first row scaled by 2 shows it is not normalised.
    const BillboardCameraVectors vectors =
        ComputeBillboardCameraVectors(ViewFromRows(Vector3f(2, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)));
    ExpectNear(vectors.tangent, Vector3f(2, 0, 0), "tangent");
    ExpectNear(vectors.normal, Vector3f(0, 0, -1), "normal");
    EXPECT_NEAR(vectors.angle, 4.712389f, 1e-5f);
}

TEST(BillboardCameraState, TheCameraWritesTheBuiltinVectorsAndTheKeyword)
{
    ShaderKeywordBits keywords;
    BuiltinShaderParamValues values;
    const int keyword = GetOrCreateShaderKeyword("BILLBOARD_FACE_CAMERA_POS");
    SetupBillboardCameraState(keywords, values, true, ViewFromRows(Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1)),
                              Vector3f(4, 5, 6));
    EXPECT_TRUE(keywords.IsEnabled(keyword));
    EXPECT_TRUE(values.changed);
    EXPECT_EQ(values.vectors[107], Vector4f(1, 0, 0, 0)) << "morix_BillboardTangent";
    EXPECT_EQ(values.vectors[106], Vector4f(0, 0, -1, 0)) << "morix_BillboardNormal";
    EXPECT_EQ(values.vectors[108].x, 4.0f) << "morix_BillboardCameraParams";
    EXPECT_EQ(values.vectors[108].z, 6.0f);
    EXPECT_NEAR(values.vectors[108].w, 4.712389f, 1e-5f);
    SetupBillboardCameraState(keywords, values, false, Matrix4x4f::Identity(), Vector3f(0, 0, 0));
    EXPECT_FALSE(keywords.IsEnabled(keyword));
}

TEST(BillboardShaderStateScope, APassThatSetsItsValuesGivesTheCamerasBack)
{
    ShaderKeywordBits keywords;
    BuiltinShaderParamValues values;
    const int keyword = GetOrCreateShaderKeyword("BILLBOARD_FACE_CAMERA_POS");
    const Matrix4x4f cameraView = ViewFromRows(Vector3f(0, 0, -1), Vector3f(0, 1, 0), Vector3f(-1, 0, 0));
    SetupBillboardCameraState(keywords, values, false, cameraView, Vector3f(1, 2, 3));
    const Vector4f camera[3] = {values.vectors[106], values.vectors[107], values.vectors[108]};
    {
        // A point light's cube face: toward the light's position.
        BillboardShaderStateScope scope(keywords, values);
        scope.Set(true, Matrix4x4f::Identity(), Vector3f(7, 8, 9));
        EXPECT_TRUE(keywords.IsEnabled(keyword));
        EXPECT_EQ(values.vectors[108].x, 7.0f);
        values.changed = false;
    }
    EXPECT_FALSE(keywords.IsEnabled(keyword));
    EXPECT_TRUE(values.changed) << "the restored vectors go to the programs again";
    EXPECT_EQ(values.vectors[106], camera[0]);
    EXPECT_EQ(values.vectors[107], camera[1]);
    EXPECT_EQ(values.vectors[108], camera[2]);

    {
        // Never set: the end leaves what was written meanwhile.
        BillboardShaderStateScope scope(keywords, values);
        values.vectors[108] = Vector4f(5, 5, 5, 5);
    }
    EXPECT_EQ(values.vectors[108], Vector4f(5, 5, 5, 5));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
