// The internal calls of "MorixEngine.Graphics" that draw for scripts, and its active graphics
// tier (read from the graphics capabilities, set through the main device): the mesh, instanced
// and indirect mesh draws queue an intermediate renderer for the cameras of this frame, in the
// named camera's list or (without a camera) in the list every camera culls, and the blits copy a
// texture into a render texture (or the active target) through a shader now. A null or dead
// mesh or material of the instanced draws throws "NullReferenceException" without a message, a
// null arguments buffer of the indirect draw one with "GetRef"; a blit without its material
// throws "ArgumentException". Main thread.

#include <cstdint>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Compute/ComputeBuffer.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/GraphicsBindings.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/MeshRenderers/IntermediateRenderer.h"
#include "Runtime/Rendering/Renderers/SceneNode.h"

namespace morix
{
namespace
{
// The most instances one instanced draw of a script may take.
constexpr int32_t kMaxDrawMeshInstanceCount = 1023;

int32_t Graphics_Internal_GetMaxDrawMeshInstanceCount() { return kMaxDrawMeshInstanceCount; }

int32_t Graphics_get_activeTier() { return GraphicsCapabilitiesInstance().activeTier; }

void Graphics_set_activeTier(int32_t tier)
{
    if (GfxDevice* device = GetMainGfxDevice())
        device->SetActiveTier(tier);
}

uint64_t SceneCullingMaskOf(const Camera* camera)
{
    const GameObject* gameObject = camera != nullptr ? camera->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->GetSceneCullingMask() : kSceneNodeDefaultSceneMask;
}

void Graphics_Internal_DrawMeshInstanced(MonoObject* mesh, int32_t subMeshIndex, MonoObject* material, MonoArray* matrices, int32_t count,
                                         MonoObject* properties, int32_t castShadows, bool receiveShadows, int32_t layer,
                                         MonoObject* camera)
{
    Mesh& nativeMesh = RequiredNativeOf<Mesh>(mesh);
    Material& nativeMaterial = RequiredNativeOf<Material>(material);
    // The managed wrapper checks these too: the matrices are read in place, so never past the
    // array.
    if (matrices == nullptr)
        ThrowArgumentNullException("matrices");
    const int32_t length = ManagedArrayLength(matrices);
    if (count < 0 || count > length || count > kMaxDrawMeshInstanceCount)
    {
        MORIX_LOG_ERROR("Graphics.DrawMeshInstanced: %d instances asked of an array of %d matrices (at most %d)", count, length,
                        kMaxDrawMeshInstanceCount);
        return;
    }
    if (count == 0)
        return;
    const auto* store =
        properties != nullptr ? static_cast<const ShaderPropertyStore*>(GetManagedObjectNativePointer(properties)) : nullptr;
    const Camera* nativeCamera = NativeOfManaged<Camera>(camera);
    const auto* matrixData = static_cast<const Matrix4x4f*>(ManagedArrayElementAddress(matrices, 0, sizeof(Matrix4x4f)));
    CreateInstancedMeshIntermediateRenderer(&nativeMesh, subMeshIndex, &nativeMaterial, static_cast<ShadowCastingMode>(castShadows & 3),
                                            receiveShadows, static_cast<uint32_t>(layer), SceneCullingMaskOf(nativeCamera),
                                            nativeCamera != nullptr ? nativeCamera->GetInstanceID() : 0, matrixData, count, store);
}

// The arguments buffer is read by the device when the cameras draw: the renderer names it by
// its device id (0 when the buffer has no device side), so that one released before then draws
// nothing.
void Graphics_INTERNAL_CALL_Internal_DrawMeshInstancedIndirect(MonoObject* mesh, int32_t subMeshIndex, MonoObject* material,
                                                               const AABB* bounds, MonoObject* bufferWithArgs, int32_t argsOffset,
                                                               MonoObject* properties, int32_t castShadows, bool receiveShadows,
                                                               int32_t layer, MonoObject* camera)
{
    Mesh& nativeMesh = RequiredNativeOf<Mesh>(mesh);
    Material& nativeMaterial = RequiredNativeOf<Material>(material);
    const ComputeBuffer* arguments = NativeOfManaged<ComputeBuffer>(bufferWithArgs);
    if (arguments == nullptr)
        ThrowNullReferenceException("GetRef");
    if (bounds == nullptr)
        return;
    auto* store = properties != nullptr ? static_cast<ShaderPropertyStore*>(GetManagedObjectNativePointer(properties)) : nullptr;
    const Camera* nativeCamera = NativeOfManaged<Camera>(camera);
    CreateIndirectMeshIntermediateRenderer(&nativeMesh, subMeshIndex, &nativeMaterial, *bounds, store,
                                           static_cast<ShadowCastingMode>(castShadows & 3), receiveShadows, static_cast<uint32_t>(layer),
                                           SceneCullingMaskOf(nativeCamera), nativeCamera != nullptr ? nativeCamera->GetInstanceID() : 0,
                                           arguments->GetBufferId(), static_cast<uint32_t>(argsOffset));
}

// The managed record of a one-frame mesh draw, field for field.
struct DrawMeshMatrixArguments
{
    int32_t layer;
    int32_t subMeshIndex;
    Matrix4x4f matrix;
    int32_t castShadows;
    int32_t receiveShadows;
    int32_t probeAnchorInstanceID;
    uint8_t useLightProbes;
};

void Graphics_Internal_DrawMeshMatrix(const DrawMeshMatrixArguments* arguments, MonoObject* material, MonoObject* mesh, MonoObject* camera,
                                      MonoObject* properties)
{
    if (arguments == nullptr)
        return;
    Mesh& nativeMesh = RequiredNativeOf<Mesh>(mesh);
    const Material* nativeMaterial = NativeOfManaged<Material>(material);
    const Camera* nativeCamera = NativeOfManaged<Camera>(camera);
    MeshIntermediateRenderer* renderer = CreateMeshIntermediateRenderer(
        arguments->matrix, &nativeMesh, nativeMaterial != nullptr ? nativeMaterial->GetInstanceID() : 0,
        static_cast<uint32_t>(arguments->layer), static_cast<ShadowCastingMode>(arguments->castShadows & 3), arguments->receiveShadows != 0,
        arguments->subMeshIndex, SceneCullingMaskOf(nativeCamera), nativeCamera != nullptr ? nativeCamera->GetInstanceID() : 0);
    if (renderer == nullptr)
        return;
    if (arguments->probeAnchorInstanceID != 0)
        renderer->SetProbeAnchor(arguments->probeAnchorInstanceID);
    if (arguments->useLightProbes != 0)
        renderer->GetRenderData().SetLightProbeUsage(1);
    if (auto* store = properties != nullptr ? static_cast<ShaderPropertyStore*>(GetManagedObjectNativePointer(properties)) : nullptr)
    {
        store->ComputeHash();
        renderer->CopyPropertyBlock(*store);
    }
}

// A 2D array source is copied slice by slice (all slices), anything else from slice 0.
int32_t BlitSliceOf(const Texture* source) { return source != nullptr && source->GetDimension() == kTexDim2DArray ? -1 : 0; }

void Graphics_Blit(MonoObject* source, MonoObject* destination)
{
    if (ShaderPassContext* context = GetGlobalShaderPassContext())
        BlitTexture(*context, NativeOfManaged<Texture>(source), NativeOfManaged<RenderTexture>(destination));
}

void Graphics_INTERNAL_CALL_Blit(MonoObject* source, MonoObject* destination, const Vector2f* scale, const Vector2f* offset)
{
    ShaderPassContext* context = GetGlobalShaderPassContext();
    if (context == nullptr || scale == nullptr || offset == nullptr)
        return;
    BlitTexture(*context, NativeOfManaged<Texture>(source), NativeOfManaged<RenderTexture>(destination), 0, *scale, *offset);
}

void Graphics_INTERNAL_CALL_Internal_BlitMaterial(MonoObject* source, MonoObject* destination, MonoObject* material, int32_t pass,
                                                  bool bindDestination, const Vector2f* scale, const Vector2f* offset)
{
    Material* nativeMaterial = NativeOfManaged<Material>(material);
    if (nativeMaterial == nullptr)
        ThrowExceptionFromName("System", "ArgumentException", "material is null");
    ShaderPassContext* context = GetGlobalShaderPassContext();
    if (context == nullptr || scale == nullptr || offset == nullptr)
        return;
    Texture* nativeSource = NativeOfManaged<Texture>(source);
    BlitWithMaterialPass(*context, nativeSource, NativeOfManaged<RenderTexture>(destination), BlitSliceOf(nativeSource), *nativeMaterial,
                         pass, bindDestination ? kBlitBindDestination : BlitFlags{}, -1, *scale, *offset);
}

// clang-format off
#define MORIX_GRAPHICS_DRAW_CALLS(CALL) \
    CALL("Graphics", Blit, Graphics_Blit) \
    CALL("Graphics", INTERNAL_CALL_Blit, Graphics_INTERNAL_CALL_Blit) \
    CALL("Graphics", INTERNAL_CALL_Internal_BlitMaterial, Graphics_INTERNAL_CALL_Internal_BlitMaterial) \
    CALL("Graphics", Internal_GetMaxDrawMeshInstanceCount, Graphics_Internal_GetMaxDrawMeshInstanceCount) \
    CALL("Graphics", get_activeTier, Graphics_get_activeTier) \
    CALL("Graphics", set_activeTier, Graphics_set_activeTier) \
    CALL("Graphics", Internal_DrawMeshInstanced, Graphics_Internal_DrawMeshInstanced) \
    CALL("Graphics", INTERNAL_CALL_Internal_DrawMeshInstancedIndirect, Graphics_INTERNAL_CALL_Internal_DrawMeshInstancedIndirect) \
    CALL("Graphics", Internal_DrawMeshMatrix, Graphics_Internal_DrawMeshMatrix)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kGraphicsDraw, MORIX_GRAPHICS_DRAW_CALLS)
} // namespace

void RegisterGraphicsDrawBindings() { RegisterInternalCallTable(kGraphicsDrawNames, kGraphicsDrawFunctions); }
} // namespace morix
