/*
 * Picks the geometry that covers a light on screen and draws it through the device. A light
 * becomes either a viewport quad just beyond the near plane or a pyramid or sphere mesh placed in
 * the world at the light's range. DrawLightShape ties the steps together: it chooses the shape,
 * then emits the quad directly or looks up the mesh, builds its model matrix and draws its
 * sub-meshes. The mesh ids live in one file-wide record that the drawing code only reads, so
 * LoadLightVolumeMeshes has to fill it before volumes can be drawn.
 */
#include "Runtime/Rendering/BuiltinLoop/LightShapes.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/Culling/CameraView.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"
#include "Runtime/Rendering/MeshRenderers/MeshSubsetDrawing.h"

namespace morix
{
namespace
{
// A factor on the near clip distance: with a near plane at 0.3 the quad's world points lie at
// 0.3003, just past the plane rather than on it.
constexpr float kQuadDepthOverNear = 1.001f;
// Lights taller than this part of the view get the finer sphere.
constexpr float kIcosphereAboveHeight = 0.25f;

// Holds instance ids rather than pointers, so each use looks the mesh up again and a destroyed
// mesh is never reached through a stale pointer.
constinit LightVolumeMeshes s_Meshes;
// Which meshes were already reported missing, so that a game without them logs once each.
constinit bool s_ReportedMissing[3] = {};

// Resolves an id to a mesh, loading the object when it is not in memory. An id of 0, a failed load
// or an object of another type gives null.
Mesh* LiveMesh(InstanceID id)
{
    if (id == 0)
        return nullptr;
    Object* object = FindInInstanceIDMap(id, false);
    if (object == nullptr)
        object = LoadObjectByInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(Mesh::GetStaticTypeRecord()) ? static_cast<Mesh*>(object) : nullptr;
}

void KeepOrLoad(InstanceID& id, const char* name)
{
    if (LiveMesh(id) != nullptr)
        return;
    // Cleared before the lookup, so a missing table or resource leaves 0 and a later call tries
    // again.
    id = 0;
    BuiltinResourceTable* table = GetBuiltinResourceTable();
    if (table == nullptr)
        return;
    if (Object* mesh = table->GetResource(Mesh::GetStaticTypeRecord(), String(name, kMemTempAlloc)))
        id = mesh->GetInstanceID();
}

// The slot indexes s_ReportedMissing, so a new mesh shape needs a slot of its own and a larger
// array. Shapes without a mesh give slot -1, which callers must not use as an index.
Mesh* MeshOfShape(LightShape shape, int32_t& slot, const char*& name)
{
    switch (shape)
    {
        case LightShape::Pyramid: slot = 0, name = "pyramid.fbx"; return LiveMesh(s_Meshes.pyramid);
        case LightShape::Icosphere: slot = 1, name = "icosphere.fbx"; return LiveMesh(s_Meshes.icosphere);
        case LightShape::Icosahedron: slot = 2, name = "icosahedron.fbx"; return LiveMesh(s_Meshes.icosahedron);
        case LightShape::Quad: break;
    }
    slot = -1;
    name = "";
    return nullptr;
}
} // namespace

LightVolumeMeshes& GetLightVolumeMeshes()
{
    // An id of 0 means not fetched yet; the name is looked up on the first call.
    if (s_Meshes.lightTexture0PropertyID == 0)
        s_Meshes.lightTexture0PropertyID = ShaderPropertyNameToID("_LightTexture0");
    return s_Meshes;
}

void LoadLightVolumeMeshes()
{
    LightVolumeMeshes& meshes = GetLightVolumeMeshes();
    KeepOrLoad(meshes.icosahedron, "icosahedron.fbx");
    KeepOrLoad(meshes.icosphere, "icosphere.fbx");
    KeepOrLoad(meshes.pyramid, "pyramid.fbx");
}

LightShape ChooseLightShape(LightType type, bool drawAsQuad, float screenHeight)
{
    if (drawAsQuad || (type != LightType::Point && type != LightType::Spot))
        return LightShape::Quad;
    if (type == LightType::Spot)
        return LightShape::Pyramid;
    // The comparison is strict: a point light of height 0.3 gets the icosphere, one of exactly
    // 0.25 the icosahedron.
    return screenHeight > kIcosphereAboveHeight ? LightShape::Icosphere : LightShape::Icosahedron;
}

Matrix4x4f LightShapeModelMatrix(LightShape shape, const Matrix4x4f& lightToWorld, const Vector3f& position, float range,
                                 float spotCotangent)
{
    Matrix4x4f model = Matrix4x4f::Identity();
    if (shape == LightShape::Pyramid)
    {
        model = lightToWorld;
        // Dividing by the cotangent multiplies by the tangent: range 10 and cotangent 2 give sides
        // of 5 and a depth of 10. A zero cotangent falls back to the range instead of dividing by
        // zero.
        const float side = spotCotangent != 0.0f ? range / spotCotangent : range;
        model.Scale(Vector3f(side, side, range));
    }
    else if (shape == LightShape::Icosphere || shape == LightShape::Icosahedron)
    {
        model.SetTranslate(position);
        // Writing the diagonal sets the scale only because the matrix holds no rotation here; the
        // light's own rotation is not used for spheres.
        model.Get(0, 0) = range;
        model.Get(1, 1) = range;
        model.Get(2, 2) = range;
    }
    return model;
}

// Finds the world point under viewport position (x, y), where 0 to 1 spans the view. Depth is
// measured along the view direction from the camera position, not along the ray, so equal depths
// lie on one plane parallel to the near plane. A matrix that cannot be inverted yields the camera
// position.
Vector3f ViewportPointAtDistance(const CameraView& view, float x, float y, float depth)
{
    Matrix4x4f clipToWorld;
    if (!view.worldToClip.InvertFull(clipToWorld))
        return view.position;
    const float ndcX = x * 2.0f - 1.0f;
    const float ndcY = y * 2.0f - 1.0f;
    Vector3f nearPoint, farPoint, centreNear, centreFar;
    clipToWorld.PerspectiveMultiplyPoint3(Vector3f(ndcX, ndcY, -1.0f), nearPoint);
    clipToWorld.PerspectiveMultiplyPoint3(Vector3f(ndcX, ndcY, 1.0f), farPoint);
    // The view direction from the centre ray, whatever handedness the camera space has.
    clipToWorld.PerspectiveMultiplyPoint3(Vector3f(0.0f, 0.0f, -1.0f), centreNear);
    clipToWorld.PerspectiveMultiplyPoint3(Vector3f(0.0f, 0.0f, 1.0f), centreFar);
    const Vector3f forward = Normalize(centreFar - centreNear);
    const Vector3f along = farPoint - nearPoint;
    const float step = Dot(along, forward);
    if (step == 0.0f)
        return nearPoint;
    // With the near point 0.3 ahead of the camera, a step of 100 and a depth of 10.3, t is 0.1. It
    // is not clamped, so depths outside the clip range extrapolate along the ray.
    const float t = (depth - Dot(nearPoint - view.position, forward)) / step;
    return nearPoint + along * t;
}

void DrawViewportQuad(GfxDevice& device, const CameraView& view, uint32_t passChannels, const Rectf& rect, StereoscopicEye eye, float depth)
{
    (void)eye;
    const float cornersX[4] = {rect.x, rect.x, rect.x + rect.width, rect.x + rect.width};
    const float cornersY[4] = {rect.y, rect.y + rect.height, rect.y + rect.height, rect.y};
    Vector3f world[4];
    for (int corner = 0; corner < 4; ++corner)
        world[corner] = ViewportPointAtDistance(view, cornersX[corner], cornersY[corner], depth);
    device.ImmediateBegin(kPrimitiveQuads, passChannels);
    for (int corner = 0; corner < 4; ++corner)
    {
        // The normal channel carries the corner's world position, not a unit direction, while the
        // vertex stays in viewport coordinates. The normal has to be set first, because
        // ImmediateVertex completes the corner.
        device.ImmediateNormal(world[corner].x, world[corner].y, world[corner].z);
        device.ImmediateVertex(cornersX[corner], cornersY[corner], 0.0f);
    }
    device.ImmediateEnd();
}

void DrawViewportQuadForPass(GfxDevice& device, const CameraView& view, uint32_t passChannels, const Rectf& rect, float depth)
{
    DrawViewportQuad(device, view, passChannels, rect, kStereoscopicEyeBoth, depth);
}

// Returns false only when the shape's mesh cannot be resolved, in which case nothing was drawn and
// no device state was changed.
bool DrawLightShape(GfxDevice& device, const CameraView& view, const VisibleLight& light, const Vector3f& lightPosition,
                    const Matrix4x4f& lightToWorld, bool drawAsQuad, uint32_t passChannels)
{
    const LightRenderData* data = light.lightData;
    const LightType type = data != nullptr ? data->type : static_cast<LightType>(light.lightType);
    // The rectangle's w component is its height, as rectOf below reads it; the first rectangle
    // decides the shape even in stereo.
    const LightShape shape = ChooseLightShape(type, drawAsQuad, light.screenRects[0].w);
    if (shape == LightShape::Quad)
    {
        const float depth = kQuadDepthOverNear * view.nearClip;
        const auto rectOf = [&](int index) {
            const Vector4f& r = light.screenRects[index];
            return Rectf(r.x, r.y, r.z, r.w);
        };
        // Side-by-side stereo needs one quad per eye, since the light covers a different rectangle
        // in each half.
        if (device.GetSinglePassStereo() == kSinglePassStereoSideBySide)
        {
            DrawViewportQuad(device, view, passChannels, rectOf(0), kStereoscopicEyeLeft, depth);
            DrawViewportQuad(device, view, passChannels, rectOf(1), kStereoscopicEyeRight, depth);
        }
        else
            DrawViewportQuad(device, view, passChannels, rectOf(0), kStereoscopicEyeLeft, depth);
        return true;
    }
    int32_t slot = -1;
    const char* name = "";
    Mesh* mesh = MeshOfShape(shape, slot, name);
    if (mesh == nullptr)
    {
        // The shape routine cannot draw a volume without its mesh: the light is left out.
        if (slot >= 0 && !s_ReportedMissing[slot])
        {
            s_ReportedMissing[slot] = true;
            MORIX_LOG_ERROR("The light volume mesh %s is missing: lights drawn with it are skipped.", name);
        }
        return false;
    }
    const float range = data != nullptr ? data->GetEffectiveRange() : light.range;
    // Without light data the cotangent of 1 makes a pyramid's sides equal to its range.
    const float cotangent = data != nullptr ? data->spotCotangent : 1.0f;
    const Matrix4x4f model = LightShapeModelMatrix(shape, lightToWorld, lightPosition, range, cotangent);
    // The world matrix is shared device state, so it is saved here and put back after the last
    // sub-mesh for whatever draws next.
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    device.SetWorldMatrixAndType(model, 0);
    for (uint32_t subMesh = 0; subMesh < mesh->GetSubMeshCount(); ++subMesh)
    {
        MeshDrawSource source;
        PrepareMeshDrawSource(source, *mesh, nullptr);
        if (HasMeshVertexData(source))
            DrawMeshSubset(source, *mesh, passChannels, static_cast<int32_t>(subMesh));
        // Each prepared source is released in its own iteration, including when it had no vertex
        // data and nothing was drawn.
        source.Release();
    }
    device.SetWorldMatrix(savedWorld);
    return true;
}
} // namespace morix
