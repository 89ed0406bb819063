// The internal calls of "MorixEngine.Graphics" that queue draws for the cameras of this frame:
// the instanced mesh draw makes an instanced intermediate renderer, in the named camera's list
// or (without a camera) in the list every camera culls. A null or dead mesh or material throws
// "NullReferenceException" without a message. Main thread.

#include <cstdint>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/GraphicsBindings.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Culling/SceneNode.h"
#include "Runtime/Rendering/Renderers/IntermediateRenderer.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"

namespace morix
{
namespace
{
// The most instances one instanced draw of a script may take.
constexpr int32_t kMaxDrawMeshInstanceCount = 1023;

int32_t Graphics_Internal_GetMaxDrawMeshInstanceCount() { return kMaxDrawMeshInstanceCount; }

uint64_t SceneCullingMaskOf(const Camera* camera)
{
    const GameObject* gameObject = camera != nullptr ? camera->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->GetSceneCullingMask() : kSceneNodeDefaultSceneMask;
}

void Graphics_Internal_DrawMeshInstanced(MonoObject* mesh, int32_t subMeshIndex, MonoObject* material, MonoArray* matrices, int32_t count,
                                         MonoObject* properties, int32_t castShadows, bool receiveShadows, int32_t layer, MonoObject* camera)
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
    const auto* store = properties != nullptr ? static_cast<const ShaderPropertyStore*>(GetManagedObjectNativePointer(properties)) : nullptr;
    const Camera* nativeCamera = NativeOfManaged<Camera>(camera);
    const auto* matrixData = static_cast<const Matrix4x4f*>(ManagedArrayElementAddress(matrices, 0, sizeof(Matrix4x4f)));
    CreateInstancedMeshIntermediateRenderer(&nativeMesh, subMeshIndex, &nativeMaterial, static_cast<ShadowCastingMode>(castShadows & 3),
                                            receiveShadows, static_cast<uint32_t>(layer), SceneCullingMaskOf(nativeCamera),
                                            nativeCamera != nullptr ? nativeCamera->GetInstanceID() : 0, matrixData, count, store);
}

// clang-format off
#define MORIX_GRAPHICS_DRAW_CALLS(CALL) \
    CALL("Graphics", Internal_GetMaxDrawMeshInstanceCount, Graphics_Internal_GetMaxDrawMeshInstanceCount) \
    CALL("Graphics", Internal_DrawMeshInstanced, Graphics_Internal_DrawMeshInstanced)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kGraphicsDraw, MORIX_GRAPHICS_DRAW_CALLS)
} // namespace

void RegisterGraphicsDrawBindings() { RegisterInternalCallTable(kGraphicsDrawNames, kGraphicsDrawFunctions); }
} // namespace morix
