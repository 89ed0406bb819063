/*
 * Puts a sky on screen in stages: RenderSkybox swaps in matrices that follow the camera,
 * SetupSkyboxLighting writes the sun into the device's built-in values, and the material then
 * takes either the face path or the sphere path. Both paths can also be called alone; they fetch
 * the current device, let EnsureBuffers fill the shared s_Buffers, apply a pass and draw the
 * matching vertices. Matrices and lighting therefore have to be set before either path runs. A
 * missing device, sub-shader or buffer makes a path return without drawing. s_Buffers serves one
 * device at a time and has no lock.
 */
#include "Runtime/Rendering/BuiltinLoop/SkyboxDrawing.h"

#include <cstring>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"
#include "Runtime/Rendering/BuiltinLoop/PassStateOperations.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxGeometry.h"
#include "Runtime/Rendering/Culling/CameraView.h"
#include "Runtime/Rendering/Culling/LightCulling.h"
#include "Runtime/Rendering/Lighting/ForwardLights.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"

namespace morix
{
namespace
{
// The sphere's and the cube's corners stay this much inside the far clip.
constexpr float kSkyboxScaleOfFar = 10.0f;
// Multiplies the camera's near clip: 0.3 becomes 0.003, so the sky's near plane sits much closer
// to the eye than the scene's.
constexpr float kReducedNearFactor = 0.01f;
// The gap kept between the greatest depth and 1. Just below 1 a float steps by about 0.00000006,
// so this value survives the subtraction from 1; a far smaller one would be rounded away and the
// gap lost.
constexpr float kDepthEpsilon = 0.000001f;
// A vertex buffer that is written once.
constexpr int32_t kBufferTargetVertices = 1;
constexpr int32_t kBufferUsageStatic = 0;

// Keeps both meshes together with the device that made them. A null box or sphere means that it
// has not been made yet or that making it failed.
struct SkyboxBuffers
{
    GfxDevice* device = nullptr;
    GfxBuffer* box = nullptr;
    GfxBuffer* sphere = nullptr;
    uint32_t sphereVertexCount = 0;
    VertexDeclaration* boxDeclaration = nullptr;
    VertexDeclaration* sphereDeclaration = nullptr;
};
SkyboxBuffers s_Buffers;

// The offsets mirror SkyboxBoxVertex and SkyboxSphereVertex: three floats end at byte 12, four
// colour bytes at 16, and two or three texture floats at 24 or 28. A change to either struct has
// to be repeated here.
VertexDeclaration* MakeDeclaration(GfxDevice& device, int texCoordDimension)
{
    ChannelLayout channels;
    channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    channels[kShaderChannelColor] = ChannelInfo{0, 12, kVertexFormatUNorm8, 4};
    channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, kVertexFormatFloat, static_cast<uint8_t>(texCoordDimension)};
    VertexDeclarationKey key;
    // The key is made of the layout's raw bytes, so it depends on how ChannelLayout arranges its
    // channels in memory.
    std::memcpy(key.words, &channels, sizeof(key.words));
    return device.GetVertexDeclaration(key);
}

GfxBuffer* MakeStaticVertexBuffer(GfxDevice& device, const void* data, size_t size, int stride)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = kBufferTargetVertices;
    desc.usage = kBufferUsageStatic;
    desc.stride = stride;
    return device.CreateBuffer(desc, data);
}

// Made on the first sky drawn on a device.
bool EnsureBuffers(GfxDevice& device)
{
    // Buffers are deleted through the device that made them, so on a change of device the old one
    // must still exist here.
    if (s_Buffers.device != nullptr && s_Buffers.device != &device)
        ReleaseSkyboxBuffers();
    if (s_Buffers.box != nullptr && s_Buffers.sphere != nullptr)
        return true;
    // Stored before either mesh is made: if only one creation succeeds, ReleaseSkyboxBuffers still
    // has a device to delete it with.
    s_Buffers.device = &device;
    if (s_Buffers.box == nullptr)
    {
        SkyboxBoxVertex vertices[kSkyboxBoxVertexCount];
        BuildSkyboxBoxVertices(vertices);
        s_Buffers.box = MakeStaticVertexBuffer(device, vertices, sizeof(vertices), sizeof(SkyboxBoxVertex));
        s_Buffers.boxDeclaration = MakeDeclaration(device, 2);
    }
    if (s_Buffers.sphere == nullptr)
    {
        dynamic_array<SkyboxSphereVertex> vertices(kMemTempAlloc);
        BuildSkyboxSphereVertices(vertices);
        s_Buffers.sphere =
            MakeStaticVertexBuffer(device, vertices.data(), vertices.size() * sizeof(SkyboxSphereVertex), sizeof(SkyboxSphereVertex));
        // Kept because the vertex list is gone after this block; DrawSkyboxSphere needs it as its
        // draw count.
        s_Buffers.sphereVertexCount = static_cast<uint32_t>(vertices.size());
        s_Buffers.sphereDeclaration = MakeDeclaration(device, 3);
    }
    // A mesh that could not be made stays null, so the answer is false now and the next call tries
    // only that mesh again.
    return s_Buffers.box != nullptr && s_Buffers.sphere != nullptr;
}

// first and count are in vertices, three to a triangle, so one cube face is a count of 6.
void DrawRange(GfxDevice& device, GfxBuffer* buffer, int stride, VertexDeclaration* declaration, uint32_t first, uint32_t count)
{
    GfxBuffer* streams[1] = {buffer};
    const int strides[1] = {stride};
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.firstVertex = first;
    range.vertexCount = count;
    device.DrawBuffers(nullptr, streams, strides, 1, &range, 1, declaration, 1);
}

// The material's shader, or the error shader when it has none; its runtime's active sub-shader.
Shader* DrawingShader(const Material& material)
{
    Shader* shader = material.GetShader();
    return shader != nullptr ? shader : GetErrorShaderIfLoaded();
}

// Null stands for no shader, no runtime or a runtime without sub-shaders. The count is tested
// first because GetActiveSubShader's result is used as an object and could not report that there
// is none.
SubShader* ActiveSubShader(Shader* shader)
{
    const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return nullptr;
    return &runtime->GetActiveSubShader();
}

// Whether any sub-shader has a pass of a lit rendering path (vertex-lit, forward, legacy
// deferred): such a shader is drawn on the sphere even with six passes.
bool HasLightingPass(Shader* shader)
{
    const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    if (runtime == nullptr)
        return false;
    for (int32_t s = 0; s < runtime->GetSubShaderCount(); ++s)
    {
        const SubShader& subShader = runtime->GetSubShader(s);
        for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
        {
            const ShaderRenderPath path = GetLightModeRenderPath(subShader.GetPass(p)->GetLightMode());
            if (path == kShaderRenderPathVertexLit || path == kShaderRenderPathForward || path == kShaderRenderPathLegacyDeferred)
                return true;
        }
    }
    return false;
}

// passIndex has to be the index of pass in the active sub-shader, as both callers give it. A
// negative result from the material counts as failure; callers then skip the draw, so nothing is
// drawn with an earlier pass's state.
bool ApplyPass(Material& material, Shader* shader, ShaderPass* pass, int32_t passIndex)
{
    ShaderPassContext* global = GetGlobalShaderPassContext();
    if (global == nullptr)
        return false;
    return material.ApplyPass(pass, *global, shader, passIndex, true) >= 0;
}
} // namespace

SkyboxMatrices ComputeSkyboxMatrices(const Vector3f& cameraPosition, bool orthographic, float fieldOfView, float aspect, float nearClip,
                                     float farClip, float projectionEpsilonFactor)
{
    SkyboxMatrices result;
    // With a far clip of 1000 the unit sphere gets a radius of 10000. That is beyond the far
    // distance, so the mesh relies on the depth rows written below to escape far clipping.
    result.scale = kSkyboxScaleOfFar * farClip;
    // Centring on the camera cancels the view's translation, so the sky never comes closer as the
    // camera moves; the identity rotation keeps it aligned with the world's axes.
    result.world.SetTRS(cameraPosition, Quaternionf::identity(), Vector3f(result.scale, result.scale, result.scale));
    result.reducedNear = kReducedNearFactor * nearClip;
    if (orthographic)
        result.projection.SetIdentity();
    else
        result.projection.SetPerspective(fieldOfView, aspect, result.reducedNear, farClip);
    // Depth stays just inside the far clip whatever the distance.
    const float epsilon = kDepthEpsilon * projectionEpsilonFactor;
    // For a perspective camera, a point at view distance d gets depth (1 - epsilon) - (2 -
    // epsilon) * reducedNear / d. That is -1 at reducedNear and climbs towards 1 - epsilon without
    // reaching it: reducedNear 0.003 and d 10000 give about 0.9999984.
    result.projection.Get(2, 2) = epsilon - 1.0f;
    result.projection.Get(2, 3) = (epsilon - 2.0f) * result.reducedNear;
    // Makes w grow with the distance in front of the camera. These writes follow both branches, so
    // the orthographic identity gets them too; its last diagonal element stays 1, which makes its
    // w 1 + d.
    result.projection.Get(3, 2) = -1.0f;
    return result;
}

void SetupSkyboxLighting(GfxDevice& device)
{
    // These values stand when there are no render settings or no sun.
    Vector3f direction(0.0f, 0.0f, -1.0f);
    ColorRGBA color(0.0f, 0.0f, 0.0f, 0.0f);
    // What the sky sees of the sun: its rotation applied to (0, 0, -1), and its final colour.
    if (const Light* sun = GetRenderSettings() != nullptr ? FindSunLight() : nullptr)
    {
        const LightRenderData& data = sun->GetLightData();
        // The vector points towards the light, hence the minus: a sun shining along (0, -1, 0) is
        // written as (0, 1, 0). It is set during a probe's capture too; only the colour is held
        // back.
        direction = -data.GetForward();
        // A reflection probe's capture of the sky leaves the sun's light out.
        if (ReflectionProbeRenderDepth == 0)
            color = data.finalColor;
    }
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // A w of 0 marks a direction rather than a position.
    values.GetWritableVector(kShaderVecWorldSpaceLightPos0) = Vector4f(direction.x, direction.y, direction.z, 0.0f);
    values.GetWritableVector(kShaderVecLightColor) = Vector4f(color.r, color.g, color.b, color.a);
    // The vectors were written through references, so the change is flagged by hand.
    values.changed = true;

    ShaderPassContext* global = GetGlobalShaderPassContext();
    if (global != nullptr)
    {
        // RenderSkybox puts back matrices only, so the vertex lights and the keyword stay as set
        // here once the sky is done.
        SetupVertexLights(0, nullptr, *global);
        global->keywords.Disable(kShaderKeywordLightprobeSH);
    }
    // An all-zero ambient probe, written to the built-in vectors by index: a lookup of the
    // seven names was most of a sky's cost.
    WriteSHConstants(values, SphericalHarmonicsL2());
}

bool SkyboxDrawsFaces(const Material& material)
{
    // The cheap count comes first, so the search through the sub-shaders runs only for six-pass
    // materials.
    return material.GetPassCount() == kSkyboxFaceCount && !HasLightingPass(DrawingShader(material));
}

void DrawSkyboxFace(Material* material, int face)
{
    GfxDevice* device = CurrentGfxDevice();
    // EnsureBuffers is tested last, so a bad argument never causes the meshes to be built.
    if (material == nullptr || device == nullptr || face < 0 || face >= kSkyboxFaceCount || !EnsureBuffers(*device))
        return;
    Shader* shader = DrawingShader(*material);
    SubShader* subShader = ActiveSubShader(shader);
    // The face number doubles as the pass index, so it must also lie within the active sub-shader.
    if (subShader == nullptr || face >= subShader->GetPassCount())
        return;
    ShaderPass* pass = subShader->GetPass(face);
    if (pass == nullptr || pass->GetKind() != kShaderPassNormal || !ApplyPass(*material, shader, pass, face))
        return;
    // Faces follow the geometry's order, six vertices each: face 2 starts at vertex 12 and covers
    // 12 to 17.
    DrawRange(*device, s_Buffers.box, sizeof(SkyboxBoxVertex), s_Buffers.boxDeclaration, static_cast<uint32_t>(face * 6), 6);
}

void DrawSkyboxSphere(Material* material)
{
    GfxDevice* device = CurrentGfxDevice();
    if (material == nullptr || device == nullptr || !EnsureBuffers(*device))
        return;
    Shader* shader = DrawingShader(*material);
    SubShader* subShader = ActiveSubShader(shader);
    if (subShader == nullptr)
        return;
    const int32_t passCount = material->GetPassCount();
    for (int32_t i = 0; i < passCount && i < subShader->GetPassCount(); ++i)
    {
        ShaderPass* pass = subShader->GetPass(i);
        if (pass == nullptr || pass->GetKind() != kShaderPassNormal)
            continue;
        const int32_t lightMode = pass->GetLightMode();
        // Passes with another light mode are left out. A skipped or failed pass does not stop the
        // ones after it.
        if (lightMode != 0 && lightMode != 1 && lightMode != 4)
            continue;
        if (!ApplyPass(*material, shader, pass, i))
            continue;
        DrawRange(*device, s_Buffers.sphere, sizeof(SkyboxSphereVertex), s_Buffers.sphereDeclaration, 0, s_Buffers.sphereVertexCount);
    }
}

void RenderSkybox(Material* material, const CameraView& camera)
{
    GfxDevice* device = CurrentGfxDevice();
    if (material == nullptr || device == nullptr)
        return;
    // The view stays the camera's: only the projection and the world matrix are saved, and the
    // view-projection product is made again from the view already set (a full matrix backup
    // would invert the view and rebuild the clip planes twice a sky).
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    const Matrix4x4f savedProjection = device->GetProjectionMatrix();

    // No XR device: the sky always takes the single-view path.
    const SkyboxMatrices matrices =
        ComputeSkyboxMatrices(camera.position, camera.orthographic, camera.fieldOfView, camera.aspect, camera.nearClip, camera.farClip);
    // The product is made from the projection, so the update has to follow this call; the restore
    // below keeps the same order.
    device->SetProjectionMatrix(matrices.projection);
    device->UpdateViewProjectionMatrix();
    device->SetWorldMatrix(matrices.world);

    // There is no early return from here to the restore; adding one would leave the sky's matrices
    // on the device for later draws.
    SetupSkyboxLighting(*device);
    if (SkyboxDrawsFaces(*material))
    {
        for (int face = 0; face < kSkyboxFaceCount; ++face)
            DrawSkyboxFace(material, face);
    }
    else
        DrawSkyboxSphere(material);

    device->SetProjectionMatrix(savedProjection);
    device->UpdateViewProjectionMatrix();
    device->SetWorldMatrix(savedWorld);
}

void ReleaseSkyboxBuffers()
{
    // Without a device nothing was made. The reset below turns a second call into a no-op and lets
    // the next sky build the meshes again.
    if (s_Buffers.device != nullptr)
    {
        if (s_Buffers.box != nullptr)
            s_Buffers.device->DeleteBuffer(s_Buffers.box);
        if (s_Buffers.sphere != nullptr)
            s_Buffers.device->DeleteBuffer(s_Buffers.sphere);
    }
    // Declarations belong to the device.
    s_Buffers = SkyboxBuffers{};
}
} // namespace morix
