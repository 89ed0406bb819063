#pragma once
// Where billboards turn: the billboard shader reads the camera's tangent, normal, position and
// yaw from three built-in vectors and, under "BILLBOARD_FACE_CAMERA_POS", turns each billboard
// toward the camera position rather than against the view direction. The camera writes them
// whenever it sets its matrices; a shadow pass changes them for its casters inside a
// BillboardShaderStateScope, which puts back what the camera had set:
//
//     BillboardShaderStateScope scope(context.keywords, device.GetBuiltinParamValues());
//     scope.Set(true, Matrix4x4f::Identity(), lightPosition);
//     ... draw the casters ...
//     // the destructor restores the keyword and the three vectors
//
// Threads: the thread that drives the device (the main thread for cameras and shadow passes).

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"

namespace morix
{
class ShaderKeywordBits;
struct BuiltinShaderParamValues;

constexpr char kBillboardFaceCameraPosKeyword[] = "BILLBOARD_FACE_CAMERA_POS";

struct BillboardCameraVectors
{
    Vector3f tangent{1.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, 1.0f};
    // The camera's turn about the vertical axis, in [0, 2*pi).
    float angle = 0.0f;
};

// From the world-to-camera matrix: the tangent lies in the horizontal plane (the first row of
// the matrix when the camera looks straight up or down), the normal is up x tangent.
BillboardCameraVectors ComputeBillboardCameraVectors(const Matrix4x4f& worldToCamera);

// Sets the keyword in keywords by faceCameraPosition and writes "morix_BillboardTangent",
// "morix_BillboardNormal" and "morix_BillboardCameraParams" (position, angle).
void SetupBillboardCameraState(ShaderKeywordBits& keywords, BuiltinShaderParamValues& values, bool faceCameraPosition,
                               const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition);

class BillboardShaderStateScope
{
public:
    BillboardShaderStateScope(ShaderKeywordBits& keywords, BuiltinShaderParamValues& values);
    ~BillboardShaderStateScope();
    BillboardShaderStateScope(const BillboardShaderStateScope&) = delete;
    BillboardShaderStateScope& operator=(const BillboardShaderStateScope&) = delete;

    void Set(bool faceCameraPosition, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition);

private:
    ShaderKeywordBits& m_Keywords;
    BuiltinShaderParamValues& m_Values;
    bool m_WasFacingPosition = false;
    Vector4f m_Saved[3];
    bool m_Set = false;
};
} // namespace morix
