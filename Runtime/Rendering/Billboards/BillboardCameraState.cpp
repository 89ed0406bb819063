/*
 * Turns a camera's matrix and position into the three vectors and the keyword that the billboard
 * shader reads. Camera set-up and BillboardShaderStateScope::Set go through the same function, so
 * both write the same layout. The scope copies the current state when constructed and its
 * destructor writes that copy back, but only after a Set.
 */
#include "Runtime/Rendering/Billboards/BillboardCameraState.h"

#include <cmath>

#include "Runtime/GfxDevice/Programs/ShaderKeywordBits.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"

namespace morix
{
namespace
{
constexpr float kBillboardTwoPi = 6.2831855f;

// Once per camera set-up: the registry's shared look-up is cheap enough here.
int FaceCameraPosKeyword() { return GetOrCreateShaderKeyword(kBillboardFaceCameraPosKeyword); }

void SetFaceCameraPosKeyword(ShaderKeywordBits& keywords, bool enabled)
{
    const int keyword = FaceCameraPosKeyword();
    if (enabled)
        keywords.Enable(keyword);
    else
        keywords.Disable(keyword);
}

void WriteBillboardVectors(BuiltinShaderParamValues& values, const Matrix4x4f& worldToCamera, const Vector3f& position)
{
    const BillboardCameraVectors vectors = ComputeBillboardCameraVectors(worldToCamera);
    values.vectors[kShaderVecBillboardTangent] = Vector4f(vectors.tangent.x, vectors.tangent.y, vectors.tangent.z, 0.0f);
    values.vectors[kShaderVecBillboardNormal] = Vector4f(vectors.normal.x, vectors.normal.y, vectors.normal.z, 0.0f);
    values.vectors[kShaderVecBillboardCameraParams] = Vector4f(position.x, position.y, position.z, vectors.angle);
    values.changed = true;
}
} // namespace

BillboardCameraVectors ComputeBillboardCameraVectors(const Matrix4x4f& worldToCamera)
{
    // The third row is the camera's z axis in world space. For the identity matrix it is (0, 0,
    // 1), which gives tangent (-1, 0, 0), normal (0, 0, 1) and angle pi/2.
    const Vector3f view(worldToCamera.Get(2, 0), worldToCamera.Get(2, 1), worldToCamera.Get(2, 2));
    const Vector3f up(0.0f, 1.0f, 0.0f);
    Vector3f tangent = Cross(view, up);
    const float lengthSquared = SqrMagnitude(tangent);
    // Near the vertical the cross product shrinks toward zero and dividing by its length would
    // blow up. With a unit row, 1e-6 squared means within about 0.001 radians of straight up or
    // down.
    if (lengthSquared <= 1e-6f)
        tangent = Vector3f(worldToCamera.Get(0, 0), worldToCamera.Get(0, 1), worldToCamera.Get(0, 2));
    else
        tangent = tangent / std::sqrt(lengthSquared);
    BillboardCameraVectors result;
    result.tangent = tangent;
    result.normal = Normalize(Cross(up, tangent));
    // atan2 gives -pi to pi, so the negative half is shifted up by a full turn: -pi/2 becomes
    // about 4.712.
    float angle = std::atan2(-tangent.x, tangent.z);
    if (angle < 0.0f)
        angle += kBillboardTwoPi;
    // A tiny negative angle rounds up to exactly 2*pi in float, one image past the end for a
    // shader that picks the image from the angle.
    result.angle = angle >= kBillboardTwoPi ? 0.0f : angle;
    return result;
}

void SetupBillboardCameraState(ShaderKeywordBits& keywords, BuiltinShaderParamValues& values, bool faceCameraPosition,
                               const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition)
{
    SetFaceCameraPosKeyword(keywords, faceCameraPosition);
    WriteBillboardVectors(values, worldToCamera, cameraPosition);
}

// The copy is taken here, not in Set, so the scope has to be constructed before anything it should
// undo. It keeps references, so keywords and values must outlive it.
BillboardShaderStateScope::BillboardShaderStateScope(ShaderKeywordBits& keywords, BuiltinShaderParamValues& values)
    : m_Keywords(keywords)
    , m_Values(values)
    , m_WasFacingPosition(keywords.IsEnabled(FaceCameraPosKeyword()))
    , m_Saved{values.vectors[kShaderVecBillboardTangent], values.vectors[kShaderVecBillboardNormal],
              values.vectors[kShaderVecBillboardCameraParams]}
{
}

BillboardShaderStateScope::~BillboardShaderStateScope()
{
    if (!m_Set)
        return;
    SetFaceCameraPosKeyword(m_Keywords, m_WasFacingPosition);
    m_Values.vectors[kShaderVecBillboardTangent] = m_Saved[0];
    m_Values.vectors[kShaderVecBillboardNormal] = m_Saved[1];
    m_Values.vectors[kShaderVecBillboardCameraParams] = m_Saved[2];
    m_Values.changed = true;
}

// May be called several times in one scope, for instance once per light: the saved copy is not
// retaken, so the destructor still returns to the state at construction.
void BillboardShaderStateScope::Set(bool faceCameraPosition, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition)
{
    SetupBillboardCameraState(m_Keywords, m_Values, faceCameraPosition, worldToCamera, cameraPosition);
    m_Set = true;
}
} // namespace morix
