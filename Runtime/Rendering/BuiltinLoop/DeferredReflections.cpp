/*
 * Gathers the scene's reflections in a texture of their own and then blends that texture into the
 * light buffer. RenderDeferredReflections clears the texture, lays down the default reflection,
 * and blends the visible probes over it from least to most important, each as a full-viewport quad
 * or as a box, depending on how it meets the clip planes. CompositeDeferredReflections takes the
 * returned texture and must run after it. Both share one material, whose pass 0 draws reflections
 * and whose pass 1 composites them, and both rewrite its blend factors. The camera target's depth
 * and stencil stay bound throughout, because bit 7 of the stencil limits where reflections land.
 */
#include "Runtime/Rendering/BuiltinLoop/DeferredReflections.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/DefaultTextures.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsFormats/Formats/RenderTextureFormat.h"
#include "Runtime/GraphicsFormats/Formats/TextureDimension.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinRenderCamera.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredShading.h"
#include "Runtime/Rendering/BuiltinLoop/LegacyDeferredRendering.h"
#include "Runtime/Rendering/BuiltinLoop/LightShapes.h"
#include "Runtime/Rendering/BuiltinLoop/PassStateOperations.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/MeshRenderers/MeshSubsetDrawing.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"

namespace morix
{
namespace
{
// The planes are pulled slightly into the view range, so that a quad drawn at the near distance is
// not lost to clipping by rounding. A near plane of 0.3 becomes 0.3003 and a far plane of 1000
// becomes 999.
constexpr float kReflectionsNearScale = 1.001f;
constexpr float kReflectionsFarScale = 0.999f;
// Lower limit of the blend distance handed to the shader, so a probe with a distance of 0 still
// sends a positive number.
constexpr float kMinimumBlendDistance = 0.001f;
constexpr float kViewAxisEpsilon = 0.00001f;
constexpr uint8_t kDeferredStencilBit = 0x80;
// Bit 7 (a deferred pixel) together with bit 4 (the mark of the volume pre-pass): 0x80 + 0x10.
constexpr uint8_t kProbeStencilMask = 0x90;
constexpr int32_t kReflectionsReadWriteLinear = 1;
constexpr int32_t kReflectionsCompositePass = 1;
// Blend factors of the probes' "_SrcBlend" and "_DstBlend".
constexpr float kBlendOne = 1.0f;
constexpr float kBlendZero = 0.0f;
constexpr float kBlendDestinationColor = 2.0f;
constexpr float kBlendSourceAlpha = 5.0f;
constexpr float kBlendOneMinusSourceAlpha = 10.0f;

// Writes straight into the device's built-in values, so the built-in state has to be marked dirty
// for later draws to pick the value up. A name that is not a built-in vector is skipped without a
// report.
void SetReflectionVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    int32_t index = -1;
    if (!FindBuiltinVectorParam(name, &index) || index < 0)
        return;
    device.GetBuiltinParamValues().GetWritableVector(static_cast<BuiltinShaderVector>(index)) = value;
    device.SetBuiltinStateDirty(true);
}

// "morix_SpecCube0" recorded as a cube; a texture of another dimension is reported by the
// binding and still bound.
void SetSpecCube(GfxDevice& device, int32_t textureId)
{
    int32_t slot = -1;
    if (!FindBuiltinTextureParam("morix_SpecCube0", &slot) || slot < 0)
        return;
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    BuiltinTextureBinding& binding = values.textures[slot];
    AssignTextureToBinding(binding.textureId, binding.dimension, binding.acceptedDimension, binding.xrUsage, binding.multisampled, textureId,
                           kTexDimCube, "morix_SpecCube0");
    values.changed = true;
    device.SetBuiltinStateDirty(true);
}

// The pass of the active sub-shader, or null for a missing shader, a shader without sub-shaders or
// an index out of range. The sub-shader count is tested first because the active sub-shader is
// then taken by reference.
ShaderPass* MaterialPassAt(Material& material, int32_t index)
{
    Shader* shader = material.GetShader();
    const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return nullptr;
    const SubShader& subShader = runtime->GetActiveSubShader();
    return index >= 0 && index < subShader.GetPassCount() ? subShader.GetPass(index) : nullptr;
}

// Answers the vertex channels the pass needs, or -1 without a pass. Callers have to test for a
// negative result before casting it to the unsigned channel mask of a draw.
int32_t ApplyReflectionPass(Material& material, int32_t index, ShaderPassContext& context)
{
    ShaderPass* pass = MaterialPassAt(material, index);
    return pass != nullptr ? material.ApplyPass(pass, context, material.GetShader(), index, true) : -1;
}

// Passes where the stencil and the reference agree in the bits of readMask. With mask and
// reference 0x80, a stencil of 0xC1 passes and 0x41 fails. With zeroOperations the bits of
// writeMask are cleared whatever the outcome of the stencil and depth tests; otherwise the stencil
// is left as it is.
const DeviceStencilState* MaskedEqualStencil(GfxDevice& device, uint8_t readMask, uint8_t writeMask, bool zeroOperations)
{
    GfxStencilState stencil;
    stencil.enabled = 1;
    stencil.readMask = readMask;
    stencil.writeMask = writeMask;
    for (GfxStencilFaceState* face : {&stencil.front, &stencil.back})
    {
        face->compare = kGfxCompareEqual;
        const uint8_t operation = zeroOperations ? kGfxStencilZero : kGfxStencilKeep;
        face->passOperation = operation;
        face->failOperation = operation;
        face->depthFailOperation = operation;
    }
    return device.CreateStencilState(stencil);
}

const DeviceStencilState* DisabledStencilState(GfxDevice& device)
{
    GfxStencilState off;
    off.enabled = 0;
    return device.CreateStencilState(off);
}

// Called after ApplyReflectionPass, so that these states are the ones in force at the draw. Depth
// writes are off because the bound depth belongs to the camera target, and a reflection shape must
// not change it.
void SetRasterAndDepth(GfxDevice& device, int32_t cull, uint8_t depthFunction)
{
    GfxRasterState raster;
    raster.cullMode = cull;
    device.SetRasterState(device.CreateRasterState(raster));
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunction = depthFunction;
    device.SetDepthState(device.CreateDepthState(depth));
}

struct SavedMatrices
{
    Matrix4x4f view;
    Matrix4x4f projection;
};

SavedMatrices SaveMatrices(GfxDevice& device) { return {device.GetViewMatrix(), device.GetProjectionMatrix()}; }

// The combined matrix is updated last, once both of its parts are back in place.
void RestoreMatrices(GfxDevice& device, const SavedMatrices& saved)
{
    device.SetViewMatrix(saved.view);
    device.SetProjectionMatrix(saved.projection);
    device.UpdateViewProjectionMatrix();
}

// Viewport units from 0 to 1, depth from 0 to the far plane.
void LoadViewportOrtho(GfxDevice& device, float farPlane)
{
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, farPlane);
    // With an identity view the quad's corners are viewport positions: (0, 0) is one corner of the
    // viewport and (1, 1) the opposite one.
    device.SetViewMatrix(Matrix4x4f::Identity());
    device.SetProjectionMatrix(ortho);
    device.UpdateViewProjectionMatrix();
}

// Null when the resource table or the mesh is missing. The type is checked before the cast, since
// the table hands out a plain Object.
Mesh* BuiltinCubeMesh()
{
    BuiltinResourceTable* table = GetBuiltinResourceTable();
    Object* mesh = table != nullptr ? table->GetResource(Mesh::GetStaticTypeRecord(), String("Cube.fbx", kMemTempAlloc)) : nullptr;
    return mesh != nullptr && mesh->IsDerivedFrom(Mesh::GetStaticTypeRecord()) ? static_cast<Mesh*>(mesh) : nullptr;
}

// Draws all sub-meshes under the given world matrix and puts the previous one back, so callers
// need to save the view and projection alone.
void DrawCube(GfxDevice& device, Mesh& cube, const Matrix4x4f& model, uint32_t channels)
{
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    device.SetWorldMatrixAndType(model, 0);
    for (uint32_t subMesh = 0; subMesh < cube.GetSubMeshCount(); ++subMesh)
    {
        MeshDrawSource source;
        PrepareMeshDrawSource(source, cube, nullptr);
        if (HasMeshVertexData(source))
            DrawMeshSubset(source, cube, channels, static_cast<int32_t>(subMesh));
        // Released on both paths, including the one where the mesh had no vertex data to draw.
        source.Release();
    }
    device.SetWorldMatrix(savedWorld);
}

void RunReflectionsEvent(const BuiltinLoopCamera& camera, int32_t event)
{
    if (camera.camera != nullptr && camera.steps.runCommandBuffers != nullptr)
        camera.steps.runCommandBuffers(*camera.camera, static_cast<BuiltinCameraEvent>(event));
}

void BindWithTargetDepth(const BuiltinLoopCamera& camera, RenderTexture& color)
{
    RenderTexture* target = camera.target.currentTarget;
    // The explicit depth surface comes before the target's own. Sharing this surface is what lets
    // the reflection draws test against the scene's depth and the stencil marks of the deferred
    // pixels.
    RenderSurfaceHandle depth = camera.target.explicitDepth != nullptr ? camera.target.explicitDepth
                                : target != nullptr                    ? target->GetDepthSurfaceHandle()
                                                                       : nullptr;
    RenderSurfaceHandle surface = color.GetColorSurfaceHandle();
    RenderTexture* textures[1] = {&color};
    RenderTexture::SetActiveMultiple(1, &surface, depth, 0, -1, 0, kActivateNone, textures);
}

constexpr int32_t kCameraEventBeforeReflections = 21;
constexpr int32_t kCameraEventAfterReflections = 22;
} // namespace

// Later probes are blended over earlier ones, so the more important, and among equals the smaller,
// end up on top. Probes of importance 1 with squared extents 100 and 4 and one of importance 2 are
// drawn in that order. Null counts as importance 1 with no size. Full ties answer false both ways,
// as std::sort requires.
bool ReflectionProbeLess(const DeferredReflectionProbe* a, const DeferredReflectionProbe* b)
{
    const int32_t importanceA = a != nullptr ? a->importance : 1;
    const int32_t importanceB = b != nullptr ? b->importance : 1;
    if (importanceA != importanceB)
        return importanceA < importanceB;
    const float sizeA = a != nullptr ? SqrMagnitude(a->bounds.GetExtent()) : 0.0f;
    const float sizeB = b != nullptr ? SqrMagnitude(b->bounds.GetExtent()) : 0.0f;
    return sizeA > sizeB;
}

// Tests the box's bounding sphere rather than the box: s is the centre's distance ahead of the
// camera, r the half diagonal. With an extent of (3, 4, 0), r is 5; a centre 10 ahead spans 5 to
// 15 and crosses neither plane at 0.3 and 1000, while a centre 4 ahead spans -1 to 9 and crosses
// the near one. The test errs towards crossing, and a box wholly behind the camera also counts as
// crossing the near plane.
ProbeClipCrossing ClassifyProbeBox(const Vector3f& viewDirection, float cameraDistance, const Vector3f& centre, const Vector3f& extended,
                                   float nearPlane, float farPlane)
{
    const float s = Dot(viewDirection, centre) - cameraDistance;
    const float r = Magnitude(extended);
    ProbeClipCrossing crossing;
    crossing.nearPlane = nearPlane >= s - r;
    crossing.farPlane = s + r >= farPlane;
    return crossing;
}

namespace
{
// The steps of RenderDeferredReflections.

// The default reflection's cube and constants, the black cube standing in when the scene has
// none; answers whether it was missing.
bool SetDefaultReflectionConstants(GfxDevice& device)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Stays true without a registry, so the caller then skips the default draw.
    bool defaultMissing = true;
    const Texture* defaultTexture = nullptr;
    Vector4f defaultDecode(1.0f, 1.0f, 0.0f, 0.0f);
    if (const ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
    {
        defaultTexture = registry->GetDefaultTexture(defaultMissing);
        defaultDecode = registry->GetDefaultDecodeValues();
    }
    if (defaultTexture == nullptr)
    {
        // A null texture counts as missing whatever the registry answered. The black cube is still
        // bound, so the shader has a valid cube to sample.
        defaultMissing = true;
        defaultTexture = GetBuiltinTexture(kBuiltinTextureBlackCube);
    }
    SetSpecCube(device, defaultTexture != nullptr ? static_cast<int32_t>(defaultTexture->GetTextureID()) : 0);
    SetReflectionVector(device, "morix_SpecCube0_HDR", defaultDecode);
    // An infinite box places no limit on the default reflection, which belongs to no position in
    // the scene.
    SetReflectionVector(device, "morix_SpecCube0_BoxMin", Vector4f(-inf, -inf, -inf, 1.0f));
    SetReflectionVector(device, "morix_SpecCube0_BoxMax", Vector4f(inf, inf, inf, 1.0f));
    SetReflectionVector(device, "morix_SpecCube0_ProbePosition", Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    // The fourth component carries the blend distance, as in SetProbeConstants; the default
    // reflection uses 1.
    SetReflectionVector(device, "morix_SpecCube1_ProbePosition", Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    return defaultMissing;
}

// The default reflection as a full-viewport quad over the deferred pixels.
void DrawDefaultReflection(GfxDevice& device, const CameraView& view, float nearPlane, Material& material, ShaderPassContext& context)
{
    const SavedMatrices saved = SaveMatrices(device);
    LoadViewportOrtho(device, view.farClip);
    const int32_t channels = ApplyReflectionPass(material, 0, context);
    if (channels >= 0)
    {
        SetRasterAndDepth(device, kGfxCullOff, kGfxCompareAlways);
        // Restricts the quad to pixels with bit 7 set, leaving the background at the cleared
        // value.
        device.SetStencilState(MaskedEqualStencil(device, kDeferredStencilBit, 0xFF, false), kDeferredStencilBit);
        DrawViewportQuadForPass(device, view, static_cast<uint32_t>(channels), Rectf(0.0f, 0.0f, 1.0f, 1.0f), nearPlane);
    }
    // Runs even when the pass could not be applied, since the orthographic matrices are already
    // loaded by then.
    RestoreMatrices(device, saved);
}

// The camera's visible probes, and their order: less important and larger first.
void CollectVisibleProbesInOrder(const BuiltinLoopState& state, dynamic_array<DeferredReflectionProbe>& probes,
                                 dynamic_array<const DeferredReflectionProbe*>& order)
{
    if (state.cullData != nullptr)
    {
        const ReflectionProbeDataSet& set = state.cullData->reflectionProbes;
        // Records and bounds are parallel arrays, and the loop stops at the shorter one.
        for (size_t i = 0; i < set.data.size() && i < set.bounds.size(); ++i)
            if (set.data[i].visible != 0)
                probes.push_back(DeferredReflectionProbe{&set.data[i], set.bounds[i], set.data[i].importance});
    }
    // Pointers are taken once the array is complete, because a push_back that reallocates would
    // leave earlier ones dangling. The probes array must stay unchanged for as long as the order
    // is in use.
    for (const DeferredReflectionProbe& probe : probes)
        order.push_back(&probe);
    std::sort(order.begin(), order.end(), ReflectionProbeLess);
}

// A probe's cube, decode values, box (grown by its blend distance), position and blend distance.
void SetProbeConstants(GfxDevice& device, const ReflectionProbeRecord& record, const Vector3f& c, const Vector3f& extended)
{
    // The probes share one set of built-in constants, so this has to run again before each probe's
    // draw. The fourth component of the probe position is a switch: 1 with box projection, 0
    // without.
    const float b = record.blendDistance;
    const Vector3f position = record.localToWorld.GetPosition();
    SetSpecCube(device, record.textureID);
    SetReflectionVector(device, "morix_SpecCube0_HDR", record.hdrDecode);
    SetReflectionVector(device, "morix_SpecCube0_BoxMin", Vector4f(c.x - extended.x, c.y - extended.y, c.z - extended.z, 1.0f));
    SetReflectionVector(device, "morix_SpecCube0_BoxMax", Vector4f(c.x + extended.x, c.y + extended.y, c.z + extended.z, 1.0f));
    SetReflectionVector(device, "morix_SpecCube0_ProbePosition",
                        Vector4f(position.x, position.y, position.z, record.boxProjection != 0 ? 1.0f : 0.0f));
    SetReflectionVector(device, "morix_SpecCube1_ProbePosition", Vector4f(0.0f, 0.0f, 0.0f, std::max(kMinimumBlendDistance, b)));
}

// A probe box that does not cover the whole view, drawn as the built-in cube: one that crosses
// neither clip plane after a stencil pre-pass that marks where it encloses the depth buffer, one
// that crosses the near plane by its back faces.
void DrawProbeBox(GfxDevice& device, Mesh& cube, const Vector3f& c, const Vector3f& extended, const ProbeClipCrossing& crossing,
                  Material& material, ShaderPassContext& context)
{
    Matrix4x4f model;
    // The extent is half a side, hence the doubling: a half size of 3 with a blend distance of 1
    // gives a box 8 units wide.
    model.SetTRS(c, Quaternionf::identity(), extended * 2.0f);
    if (!crossing.nearPlane && !crossing.farPlane)
    {
        // The stencil pre-pass marks bit 4 where the box encloses the depth buffer.
        if (Material* stencilWrite = GetDeferredStencilWriteMaterial())
        {
            const int32_t prepassChannels = ApplyReflectionPass(*stencilWrite, 0, context);
            if (prepassChannels >= 0)
            {
                const VolumeStencilPrepassStates prepass = MakeVolumeStencilPrepassStates(0, kDeferredStencilBit);
                SetVolumeStencilPrepassStates(device, prepass);
                DrawCube(device, cube, model, static_cast<uint32_t>(prepassChannels));
            }
        }
        // Applied after the pre-pass, which used a different material; the stencil state comes
        // after this call so that it is the one in force.
        const int32_t channels = ApplyReflectionPass(material, 0, context);
        if (channels >= 0)
        {
            // A pixel must be both deferred and marked: 0x90 passes, 0x80 lies outside the box and
            // fails. Writing zero through bit 4 alone turns 0x90 back into 0x80 as the box is
            // drawn, so the next probe does not find this one's marks.
            device.SetStencilState(MaskedEqualStencil(device, kProbeStencilMask, kVolumeStencilPrepassBit, true), kProbeStencilMask);
            DrawCube(device, cube, model, static_cast<uint32_t>(channels));
        }
    }
    else
    {
        const int32_t channels = ApplyReflectionPass(material, 0, context);
        if (channels >= 0)
        {
            // The near plane may cut away the front faces, or the camera may be inside the box, so
            // back faces are drawn instead. The greater test keeps the pixels whose surface lies
            // in front of the box's far side.
            if (crossing.nearPlane)
                SetRasterAndDepth(device, kGfxCullFront, kGfxCompareGreater);
            device.SetStencilState(MaskedEqualStencil(device, kDeferredStencilBit, 0xFF, false), kDeferredStencilBit);
            DrawCube(device, cube, model, static_cast<uint32_t>(channels));
        }
    }
}
} // namespace

// Returns the filled texture for CompositeDeferredReflections, or null when the device, the camera
// or the target cannot be had. The null returns come before the target is bound, so device state
// is untouched in those cases.
RenderTexture* RenderDeferredReflections(DeferredShadingData& data, BuiltinLoopState& state, Material& material, ShaderPassContext& context)
{
    GfxDevice* device = CurrentGfxDevice();
    const BuiltinLoopCamera* camera = state.loopCamera;
    if (device == nullptr || camera == nullptr || camera->camera == nullptr || camera->steps.getBuiltinTarget == nullptr)
        return nullptr;
    // 1.
    const int32_t format = camera->target.hdr ? kRTFormatDefaultHDR : kRTFormatARGB32;
    const TempRenderTextureRequestFlags requestFlags = DeferredTargetRequestFlags(camera->target.currentTarget, GraphicsCapabilitiesInstance().hasDynamicResolution);
    RenderTexture* reflections =
        camera->steps.getBuiltinTarget(*camera->camera, kDeferredReflectionsBuiltinType, format, kReflectionsReadWriteLinear, requestFlags);
    if (reflections == nullptr)
        return nullptr;
    reflections->SetName("Deferred Reflections");
    reflections->SetFilterMode(kTexFilterNearest);
    if (!reflections->IsCreated() && !reflections->Create())
        return nullptr;
    // 2.
    BindWithTargetDepth(*camera, *reflections);
    // Clears colour alone. The depth and stencil are the camera target's, and the draws below
    // depend on both.
    device->Clear(kGfxClearColor, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    device->SetInvertCulling(false);
    // 3.
    RunReflectionsEvent(*camera, kCameraEventBeforeReflections);
    // 4.
    const CameraView& view = camera->view;
    const float nearPlane = view.nearClip * kReflectionsNearScale;
    const float farPlane = view.farClip * kReflectionsFarScale;
    // The third column of cameraToWorld points backwards from the camera, so it is negated to get
    // the viewing direction.
    Vector3f viewDirection = -Vector3f(view.cameraToWorld.Get(0, 2), view.cameraToWorld.Get(1, 2), view.cameraToWorld.Get(2, 2));
    const float length = Magnitude(viewDirection);
    // A degenerate axis becomes zero instead of being divided by almost nothing. Both dot products
    // are then 0, and ClassifyProbeBox reports boxes as crossing the near plane.
    viewDirection = length < kViewAxisEpsilon ? Vector3f(0.0f, 0.0f, 0.0f) : viewDirection / length;
    const float cameraDistance = Dot(viewDirection, state.cameraPosition);
    // 5.
    const DeviceStencilState* stencilOff = DisabledStencilState(*device);
    device->SetStencilState(stencilOff, 0);
    // 6. The cube mesh, looked up when the first box probe needs it.
    Mesh* cube = nullptr;
    // Remembers that the lookup was made, so that a missing cube mesh is not searched for again
    // with every probe.
    bool cubeLooked = false;

    // 7. The default reflection, the black cube standing in when the scene has none.
    const bool defaultMissing = SetDefaultReflectionConstants(*device);
    const int32_t lightAsQuad = ShaderPropertyNameToID("_LightAsQuad");
    // 1 announces a full-viewport quad to the shader and 0 a box. The probe loop switches between
    // them, so each kind of draw sets its own value.
    context.properties.SetFloat(lightAsQuad, kShaderPropertyFlagsNone, 1.0f);
    // One and zero make the default reflection replace the cleared colour rather than mix with it.
    material.SetFloat(FastPropertyName("_SrcBlend"), kBlendOne);
    material.SetFloat(FastPropertyName("_DstBlend"), kBlendZero);
    SetAmbientProbeConstants(device->GetBuiltinParamValues(), context, data.probes.ambient, true);
    // 8.
    if (!defaultMissing)
        DrawDefaultReflection(*device, view, nearPlane, material, context);

    // 9. The camera's visible probes, less important and larger first.
    dynamic_array<DeferredReflectionProbe> probes(kMemTempAlloc);
    dynamic_array<const DeferredReflectionProbe*> order(kMemTempAlloc);
    CollectVisibleProbesInOrder(state, probes, order);
    // Changed once the default reflection is drawn, as both use the same material. Probes fade in
    // by their alpha: 0.8 at alpha 0.25 over 0.4 gives 0.8 * 0.25 + 0.4 * 0.75 = 0.5.
    material.SetFloat(FastPropertyName("_SrcBlend"), kBlendSourceAlpha);
    material.SetFloat(FastPropertyName("_DstBlend"), kBlendOneMinusSourceAlpha);

    // 10.
    for (const DeferredReflectionProbe* probe : order)
    {
        const ReflectionProbeRecord& record = *probe->record;
        const Vector3f c = probe->bounds.GetCenter();
        const Vector3f e = probe->bounds.GetExtent();
        const float b = record.blendDistance;
        const Vector3f extended = e + Vector3f(b, b, b);
        SetProbeConstants(*device, record, c, extended);
        // Saved per probe because the quad branch swaps in the orthographic matrices, and a later
        // box needs the camera's own again.
        const SavedMatrices saved = SaveMatrices(*device);
        const ProbeClipCrossing crossing = ClassifyProbeBox(viewDirection, cameraDistance, c, extended, nearPlane, farPlane);
        // The probe's sphere reaches past both ends of the view range, so neither side of a box
        // could be relied on to survive clipping. A quad over the viewport stands in for it.
        if (crossing.nearPlane && crossing.farPlane)
        {
            LoadViewportOrtho(*device, view.farClip);
            context.properties.SetFloat(lightAsQuad, kShaderPropertyFlagsNone, 1.0f);
            const int32_t channels = ApplyReflectionPass(material, 0, context);
            if (channels >= 0)
            {
                SetRasterAndDepth(*device, kGfxCullOff, kGfxCompareAlways);
                DrawViewportQuadForPass(*device, view, static_cast<uint32_t>(channels), Rectf(0.0f, 0.0f, 1.0f, 1.0f), nearPlane);
            }
        }
        else if ((cubeLooked ? cube : (cubeLooked = true, cube = BuiltinCubeMesh())) != nullptr)
        {
            context.properties.SetFloat(lightAsQuad, kShaderPropertyFlagsNone, 0.0f);
            DrawProbeBox(*device, *cube, c, extended, crossing, material, context);
        }
        RestoreMatrices(*device, saved);
    }
    // 11.
    device->SetStencilState(stencilOff, 0);
    RunReflectionsEvent(*camera, kCameraEventAfterReflections);
    return reflections;
}

// Without the composite pass it returns early and the light buffer keeps its contents, with no
// reflections added.
void CompositeDeferredReflections(BuiltinLoopState& state, Material& material, RenderTexture& reflections, RenderTexture& lightBuffer,
                                  ShaderPassContext& context)
{
    GfxDevice* device = CurrentGfxDevice();
    const BuiltinLoopCamera* camera = state.loopCamera;
    // 1.
    if (device == nullptr || camera == nullptr || MaterialPassAt(material, kReflectionsCompositePass) == nullptr)
        return;
    // 2.
    const bool hdr = camera->target.hdr;
    // Follows the convention of DeferredLightBlend: reflections are added to an HDR light buffer
    // and multiplied into an LDR one. These factors replace those the probes left in the material.
    material.SetFloat(FastPropertyName("_SrcBlend"), hdr ? kBlendOne : kBlendDestinationColor);
    material.SetFloat(FastPropertyName("_DstBlend"), hdr ? kBlendOne : kBlendZero);
    context.properties.SetTextureByNameId(ShaderPropertyNameToID("_CameraReflectionsTexture"), &reflections);
    context.properties.SetFloat(ShaderPropertyNameToID("_LightAsQuad"), kShaderPropertyFlagsNone, 1.0f);
    // 3.
    BindWithTargetDepth(*camera, lightBuffer);
    const SavedMatrices saved = SaveMatrices(*device);
    LoadViewportOrtho(*device, camera->view.farClip);
    const int32_t channels = ApplyReflectionPass(material, kReflectionsCompositePass, context);
    if (channels >= 0)
    {
        SetRasterAndDepth(*device, kGfxCullOff, kGfxCompareAlways);
        // The stencil test is off here, so the quad covers the whole viewport and not just the
        // deferred pixels.
        device->SetStencilState(DisabledStencilState(*device), 0);
        DrawViewportQuadForPass(*device, camera->view, static_cast<uint32_t>(channels), Rectf(0.0f, 0.0f, 1.0f, 1.0f),
                                camera->view.nearClip * kReflectionsNearScale);
    }
    // Gives the camera's matrices back to the passes that follow, whether or not the quad was
    // drawn.
    RestoreMatrices(*device, saved);
}
} // namespace morix
