// The internal calls of the scriptable pipeline classes of "MorixEngine.Experimental.Rendering":
// the render context's commands, culling and the cull results' queries, the visible lights'
// and probes' object lookups, pass names and sort settings (one table, registrar
// "CullResults"); render passes (registrar "ScriptableRenderContext") and RenderPassAttachment
// (registrar "RenderPassAttachment"), one call per name.
//
// A context address from a script is taken only while a context lives at it, and a cull
// results address only while it is a live cull's; anything else throws "ArgumentException"
// before anything is recorded. Value types cross by reference and are read in place; no
// pointer into managed memory is kept. Main thread.

#include <cstddef>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Compute/ComputeBuffer.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedLists.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Rendering/ScriptablePipeline/CullResultsQueries.h"
#include "Runtime/Rendering/ScriptablePipeline/RenderPassAttachment.h"
#include "Runtime/Rendering/ScriptablePipeline/ScriptableCulling.h"
#include "Runtime/Rendering/ScriptablePipeline/ScriptableRenderContext.h"
#include "Runtime/Rendering/ScriptablePipeline/ShadowMatrices.h"

namespace morix
{
// The managed values as they lie in script memory.
struct ManagedRenderContext
{
    // Held by the script as a bare address, so it may outlive the context. Go through ContextOf,
    // which tests it before it is dereferenced.
    ScriptableRenderContext* context;
};
struct ManagedCullResults
{
    // This list and the next two belong to the script; a successful cull refills them in place
    // through FillManagedList and does not replace the references.
    MonoObject* visibleLights;
    MonoObject* visibleOffscreenVertexLights;
    MonoObject* visibleReflectionProbes;
    // Written by the cull and tested for liveness on each later use, since a script can keep this
    // struct longer than the results exist.
    CullResults* cullResults;
    // Receives the same address as cullResults; the calls here do not read it back.
    CullResults* cullResultsCopy;
};
// Five pointers of 8 bytes make 40, and the three list references before cullResults make its
// offset 24. Both asserts therefore hold on 64-bit targets only.
static_assert(sizeof(ManagedCullResults) == 40);
static_assert(offsetof(ManagedCullResults, cullResults) == 24);

// The byte offsets the managed side declares for the fields it exposes of the large records.
static_assert(offsetof(ScriptableCullingParameters, isOrthographic) == 4);
// A native field that moved would make scripts read or write its neighbour with no error at run
// time, so these offsets are fixed at compile time. Change one only together with the managed
// declaration.
static_assert(offsetof(ScriptableCullingParameters, cullingPlaneCount) == 192);
static_assert(offsetof(ScriptableCullingParameters, cullingMask) == 196);
static_assert(offsetof(ScriptableCullingParameters, shadowDistance) == 416);
static_assert(offsetof(ScriptableCullingParameters, cullingFlags) == 420);
static_assert(offsetof(ScriptableCullingParameters, probeSortMode) == 424);
// The total size matters too: GetCullingParameters_Internal fills the script's own record through
// a reference, so a larger native record could write past its end.
static_assert(sizeof(ScriptableCullingParameters) == 1552);
// Offset 76 follows a 64-byte matrix and a 12-byte position, the same place as the zero field of
// SortSettingsBlock.
static_assert(offsetof(DrawRendererSettings, sortFlags) == 76);
// Also the size of SortSettingsBlock: the pass names begin right where the sort settings end, and
// take 276 - 212 = 64 bytes up to perObjectData.
static_assert(offsetof(DrawRendererSettings, shaderPassNames) == 212);
static_assert(offsetof(DrawRendererSettings, perObjectData) == 276);
static_assert(offsetof(DrawRendererSettings, flags) == 280);
static_assert(offsetof(DrawRendererSettings, overrideMaterial) == 284);
static_assert(offsetof(DrawRendererSettings, overridePassIndex) == 288);
static_assert(offsetof(DrawShadowsSettings, lightIndex) == 8);
static_assert(offsetof(DrawShadowsSettings, splitData) == 12);
// This is the stride of the state map array handed to DrawRenderers: element 2 begins at byte 224.
static_assert(sizeof(DrawRenderersStateOverride) == 112);
static_assert(offsetof(RenderPassTargetIdentifier, surface) == 16);

namespace
{
constexpr const char* kNamespace = "System";

// The message goes through "%s", so a percent sign in it is not read as a format. Being noreturn
// lets callers use the tested value straight after the check.
[[noreturn]] void ThrowArgument(const char* message) { ThrowExceptionFromName(kNamespace, "ArgumentException", "%s", message); }

// Turns an address from a script into a context. The commands come through ContextOf with a
// struct; the render pass calls pass their integer address directly.
ScriptableRenderContext& ContextAt(void* address)
{
    // Only the address is looked at until this test has passed; the cast and dereference come
    // after it, so a stale address is not read through.
    if (!ScriptableRenderContext::IsLiveContext(address))
        ThrowArgument("The ScriptableRenderContext is not valid: use the one passed to the render pipeline during its call");
    return *static_cast<ScriptableRenderContext*>(address);
}

// A null struct becomes a null address and so meets the same liveness test and the same exception.
ScriptableRenderContext& ContextOf(const ManagedRenderContext* self) { return ContextAt(self != nullptr ? self->context : nullptr); }

// Null when the address is not a live cull's (the command refuses it at playback).
CullResults* LiveResultsOrNull(CullResults* results) { return IsLiveScriptableCullResults(results) ? results : nullptr; }

// For queries, which need the results at once. Recorded draw commands use LiveResultsOrNull
// instead and pass null on.
CullResults& LiveResultsOrThrow(CullResults* results)
{
    if (!IsLiveScriptableCullResults(results))
        ThrowArgument("The CullResults are not valid: use the results of a cull made during this render pipeline call");
    return *results;
}

// Reads the address without testing it; callers pass the outcome to LiveResultsOrNull.
CullResults* ResultsOf(const ManagedCullResults* results) { return results != nullptr ? results->cullResults : nullptr; }

Camera& CameraOrThrow(MonoObject* camera) { return RequiredNativeOf<Camera>(camera); }

RenderingCommandBuffer& CommandBufferOrThrow(MonoObject* buffer)
{
    auto* native = NativeOfManaged<RenderingCommandBuffer>(buffer);
    // A null buffer object and one whose native buffer is gone both end here.
    if (native == nullptr)
        ThrowNullReferenceException("GetRef");
    return *native;
}

// An object already in memory; never loaded.
MonoObject* LoadedObjectOfType(InstanceID id, const TypeRecord* type)
{
    // ID 0 stands for no object and is not looked up.
    Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
    // The type test turns an ID that now belongs to an object of another type into null, while
    // objects of derived types pass.
    return object != nullptr && object->IsDerivedFrom(type) ? GetOrCreateManagedObject(object) : nullptr;
}

// Replaces the contents of a managed list with raw copies of the items. Element must have the
// exact layout of the managed struct and hold no managed references, because the copy runs without
// the collector's write barrier. That is why lights and probes reach their objects by ID, through
// calls such as VisibleLight_GetLightObject.
template<class Element>
void FillManagedList(MonoObject* list, const dynamic_array<Element>& items)
{
    ManagedListLayout layout;
    if (!GetManagedListLayout(list, layout))
        return;
    const int32_t count = static_cast<int32_t>(items.size());
    MonoArray* array = EnsureManagedListItems(list, layout, count);
    // A null array is accepted for zero items: the loop does not run, and the count is still set
    // to 0.
    if (array == nullptr && count != 0)
        return;
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(ManagedArrayElementAddress(array, i, sizeof(Element)), &items[size_t(i)], sizeof(Element));
    // Set after the elements are in place, and not reached by the early returns above. The array
    // may be longer than the count, so this is what cuts a shorter result to size.
    SetManagedListCount(list, layout, count);
}

// ---- Context commands.
void ScriptableRenderContext_Submit_Internal(ManagedRenderContext* self) { ContextOf(self).Submit(); }

void ScriptableRenderContext_INTERNAL_CALL_DrawRenderers_Internal(ManagedRenderContext* self, ManagedCullResults* results,
                                                                  const DrawRendererSettings* settings, const DrawRenderersFilter* filter)
{
    // A context that is not live throws here, before the call below records anything. Cull results
    // that are not live do not throw.
    ScriptableRenderContext& context = ContextOf(self);
    context.DrawRenderers(LiveResultsOrNull(ResultsOf(results)), *settings, *filter);
}

void ScriptableRenderContext_INTERNAL_CALL_DrawRenderers_StateBlock_Internal(ManagedRenderContext* self, ManagedCullResults* results,
                                                                             const DrawRendererSettings* settings,
                                                                             const DrawRenderersFilter* filter,
                                                                             const DrawRenderersStateBlock* stateBlock)
{
    ScriptableRenderContext& context = ContextOf(self);
    // The reference to one state block selects this overload; the state map call below passes a
    // pointer and a count instead.
    context.DrawRenderers(LiveResultsOrNull(ResultsOf(results)), *settings, *filter, *stateBlock);
}

// Draws with several state overrides taken from a managed array. The script gives the number in
// use, which may be less than the array's length.
void ScriptableRenderContext_INTERNAL_CALL_DrawRenderers_StateMap_Internal(ManagedRenderContext* self, ManagedCullResults* results,
                                                                           const DrawRendererSettings* settings,
                                                                           const DrawRenderersFilter* filter, MonoArray* stateMap,
                                                                           int32_t count)
{
    ScriptableRenderContext& context = ContextOf(self);
    const int32_t length = stateMap != nullptr ? ManagedArrayLength(stateMap) : 0;
    // An array of 3 accepts counts 0 to 3; -1 and 4 throw. A null array has length 0, so it passes
    // only with count 0.
    if (count < 0 || count > length)
        ThrowArgument("The state map count must lie between 0 and the length of the state map array");
    // The address of element 0 is formed only when there is such an element; for count 0 the
    // context receives null.
    const auto* first =
        count > 0 ? static_cast<const DrawRenderersStateOverride*>(ManagedArrayElementAddress(stateMap, 0, sizeof(DrawRenderersStateOverride)))
                  : nullptr;
    // The pointer leads into the managed array and is meant for the length of this call, so a
    // command recorded for later must not rely on it.
    context.DrawRenderers(LiveResultsOrNull(ResultsOf(results)), *settings, *filter, first, count);
}

void ScriptableRenderContext_DrawShadows_Internal(ManagedRenderContext* self, const DrawShadowsSettings* settings)
{
    ScriptableRenderContext& context = ContextOf(self);
    // The results address is replaced in a copy, so the script's own settings keep the value it
    // stored even when that value is no longer live.
    DrawShadowsSettings copy = *settings;
    copy.cullResults = LiveResultsOrNull(copy.cullResults);
    context.DrawShadows(copy);
}

void ScriptableRenderContext_ExecuteCommandBuffer_Internal(ManagedRenderContext* self, MonoObject* buffer)
{
    // The context is resolved in its own statement ahead of the buffer, so when both are bad the
    // context's ArgumentException is the one thrown. The camera commands below keep the same
    // order.
    ScriptableRenderContext& context = ContextOf(self);
    context.ExecuteCommandBuffer(CommandBufferOrThrow(buffer));
}

void ScriptableRenderContext_ExecuteCommandBufferAsync_Internal(ManagedRenderContext* self, MonoObject* buffer, int32_t queueType)
{
    ScriptableRenderContext& context = ContextOf(self);
    context.ExecuteCommandBufferAsync(CommandBufferOrThrow(buffer), queueType);
}

void ScriptableRenderContext_SetupCameraProperties_Internal(ManagedRenderContext* self, MonoObject* camera, bool stereo)
{
    ScriptableRenderContext& context = ContextOf(self);
    // The camera must exist now, but the context receives its instance ID, not a pointer, so no
    // pointer is left dangling if the camera is destroyed before playback. The stereo and skybox
    // commands do the same.
    context.SetupCameraProperties(CameraOrThrow(camera).GetInstanceID(), stereo);
}

void ScriptableRenderContext_StereoEndRender_Internal(ManagedRenderContext* self, MonoObject* camera)
{
    ScriptableRenderContext& context = ContextOf(self);
    context.StereoEndRender(CameraOrThrow(camera).GetInstanceID());
}

void ScriptableRenderContext_StartMultiEye_Internal(ManagedRenderContext* self, MonoObject* camera)
{
    ScriptableRenderContext& context = ContextOf(self);
    context.StartMultiEye(CameraOrThrow(camera).GetInstanceID());
}

void ScriptableRenderContext_StopMultiEye_Internal(ManagedRenderContext* self, MonoObject* camera)
{
    ScriptableRenderContext& context = ContextOf(self);
    context.StopMultiEye(CameraOrThrow(camera).GetInstanceID());
}

void ScriptableRenderContext_DrawSkybox_Internal(ManagedRenderContext* self, MonoObject* camera)
{
    ScriptableRenderContext& context = ContextOf(self);
    context.DrawSkybox(CameraOrThrow(camera).GetInstanceID());
}

// ---- Culling and the results' queries.
void CullResults_INTERNAL_CALL_Internal_Cull(const ScriptableCullingParameters* parameters, ManagedRenderContext* renderContext,
                                             ManagedCullResults* result)
{
    // Checked before the cull, so a bad context throws with the result struct untouched and no
    // cull results made.
    ScriptableRenderContext& context = ContextOf(renderContext);
    CullResults* made = ScriptableCull(context.GetCullCallback(), *parameters);
    // Both addresses are written even when the cull gave null, so a reused struct does not keep
    // the address of an earlier cull.
    result->cullResults = made;
    result->cullResultsCopy = made;
    // After a failed cull the three lists keep their earlier contents; a caller has to go by the
    // null address, not by the lists.
    if (made == nullptr)
        return;
    dynamic_array<ScriptVisibleLight> lights(kMemTempAlloc);
    // The flag selects which lights are gathered: false for the visible list, true for the
    // offscreen vertex lights below.
    CollectVisibleLights(*made, false, lights);
    FillManagedList(result->visibleLights, lights);
    // One buffer serves both lists; it is emptied so that the first list's lights cannot turn up
    // in the second.
    lights.clear();
    CollectVisibleLights(*made, true, lights);
    FillManagedList(result->visibleOffscreenVertexLights, lights);
    dynamic_array<ScriptVisibleReflectionProbe> probes(kMemTempAlloc);
    // The sort mode comes from the script's own culling parameters, so the probe list's order is
    // chosen per cull.
    CollectVisibleReflectionProbes(static_cast<ReflectionProbeSortMode>(parameters->probeSortMode), *made, probes);
    FillManagedList(result->visibleReflectionProbes, probes);
    // Reached only with non-null results, after the lists have been read from them. Nothing here
    // frees them, so dropping this call would leave the context without any record of them.
    context.AddCullResults(made);
}

bool CullResults_GetCullingParameters_Internal(MonoObject* camera, bool stereoAware, ScriptableCullingParameters* parameters)
{
    Camera& native = CameraOrThrow(camera);
    // Fills the script's record in place and passes the callee's success value back unchanged.
    return GetCameraCullingParameters(native, stereoAware, *parameters);
}

bool CullResults_GetShadowCasterBounds(CullResults* results, int32_t lightIndex, AABB* bounds)
{
    // This query and those below take the bare results address, not the struct, so the liveness
    // test stands in front of every use of it.
    return GetShadowCasterBounds(LiveResultsOrThrow(results), lightIndex, *bounds);
}

int32_t CullResults_GetLightIndicesCount(CullResults* results) { return GetLightIndicesCount(LiveResultsOrThrow(results)); }

void CullResults_FillLightIndices(CullResults* results, MonoObject* buffer)
{
    CullResults& live = LiveResultsOrThrow(results);
    // A null or dead buffer does not throw here but is handed on as null; only the results are
    // required to be live.
    FillLightIndices(live, NativeOfManaged<ComputeBuffer>(buffer));
}

// Returns a fresh array with a copy of the map, so a script that edits it changes nothing until it
// passes the array to SetLightIndexMap.
MonoArray* CullResults_GetLightIndexMap(CullResults* results)
{
    CullResults& live = LiveResultsOrThrow(results);
    // The map is gathered in temporary native memory first, because its size must be known before
    // the managed array can be made.
    dynamic_array<int32_t> map(kMemTempAlloc);
    GetLightIndexMap(live, map);
    MonoArray* array = NewManagedArray(g_ScriptingRuntime.mono_get_int32_class(), sizeof(int32_t), map.size());
    // An empty map yields a zero-length array, whose element 0 does not exist and is not
    // addressed. A null array is returned as it is.
    if (array != nullptr && !map.empty())
        std::memcpy(ManagedArrayElementAddress(array, 0, sizeof(int32_t)), map.data(), map.size() * sizeof(int32_t));
    return array;
}

void CullResults_SetLightIndexMap(CullResults* results, MonoArray* map)
{
    CullResults& live = LiveResultsOrThrow(results);
    const int32_t length = map != nullptr ? ManagedArrayLength(map) : 0;
    // A null or empty array becomes a null pointer with length 0. Otherwise the pointer leads into
    // the managed array and is meant for this call only.
    SetLightIndexMap(live, length > 0 ? static_cast<const int32_t*>(ManagedArrayElementAddress(map, 0, sizeof(int32_t))) : nullptr, length);
}

bool CullResults_ComputeSpotShadowMatricesAndCullingPrimitives(CullResults* results, int32_t lightIndex, Matrix4x4f* view,
                                                              Matrix4x4f* projection, ShadowSplitData* split)
{
    // The results are tested while the arguments are evaluated, so an address that is refused
    // throws with view, projection and split untouched. The point and directional forms below work
    // the same way.
    return ComputeSpotShadowMatricesAndCullingPrimitives(LiveResultsOrThrow(results), lightIndex, *view, *projection, *split);
}

bool CullResults_ComputePointShadowMatricesAndCullingPrimitives(CullResults* results, int32_t lightIndex, int32_t cubeFace,
                                                               float fieldOfViewBias, Matrix4x4f* view, Matrix4x4f* projection,
                                                               ShadowSplitData* split)
{
    return ComputePointShadowMatricesAndCullingPrimitives(LiveResultsOrThrow(results), lightIndex, cubeFace, fieldOfViewBias, *view,
                                                          *projection, *split);
}

bool CullResults_INTERNAL_CALL_ComputeDirectionalShadowMatricesAndCullingPrimitives(CullResults* results, int32_t lightIndex,
                                                                                   int32_t splitIndex, int32_t splitCount,
                                                                                   const Vector3f* splitRatio, int32_t resolution,
                                                                                   float nearPlaneOffset, Matrix4x4f* view,
                                                                                   Matrix4x4f* projection, ShadowSplitData* split)
{
    // The split ratio is a struct and crosses by reference, unlike the plain numbers around it; it
    // is only read.
    return ComputeDirectionalShadowMatricesAndCullingPrimitives(LiveResultsOrThrow(results), lightIndex, splitIndex, splitCount,
                                                                *splitRatio, resolution, nearPlaneOffset, *view, *projection, *split);
}

// The ID is looked up at each call, so a light destroyed since the cull gives null and not a stale
// object.
MonoObject* VisibleLight_GetLightObject(int32_t id) { return LoadedObjectOfType(id, Light::GetStaticTypeRecord()); }
MonoObject* VisibleReflectionProbe_GetReflectionProbeObject(int32_t id) { return LoadedObjectOfType(id, ReflectionProbe::GetStaticTypeRecord()); }
// The test is against the base type Texture, so a texture of any derived class is accepted.
MonoObject* VisibleReflectionProbe_GetTextureObject(int32_t id) { return LoadedObjectOfType(id, Texture::GetStaticTypeRecord()); }

int32_t ShaderPassName_Init(MonoString* name)
{
    // A null name gives 0 without a tag lookup.
    if (name == nullptr)
        return 0;
    const String text = ManagedStringToEngineString(name);
    return ShaderTagToID(text);
}

// The sort settings at the start of DrawRendererSettings: world-to-camera, position and a 0,
// the orthographic-sorting value, the stored view-projection, the device view-projection.
struct SortSettingsBlock
{
    // The fields begin at 0, 64, 76, 80, 84 and 148 and end at 212, where shaderPassNames follows
    // in DrawRendererSettings. Initialising the block therefore leaves the rest of the settings as
    // the script set them.
    Matrix4x4f worldToCamera;
    Vector3f cameraPosition;
    // Lies at offset 76, where DrawRendererSettings has sortFlags, so initialising the sort
    // settings also clears the sort flags.
    int32_t zero;
    // A 32-bit integer holding 0 or 1; a one-byte bool would not fill the four bytes reserved
    // here.
    int32_t sortOrthographic;
    Matrix4x4f viewProjection;
    Matrix4x4f deviceViewProjection;
};
// 64 + 12 + 4 + 4 + 64 + 64 = 212, with no padding between the fields.
static_assert(sizeof(SortSettingsBlock) == 212);

// Takes the camera's state as it is now: later moves of the camera do not reach settings that are
// already initialised.
void DrawRendererSettings_InitializeSortSettings(MonoObject* camera, SortSettingsBlock* out)
{
    Camera& native = CameraOrThrow(camera);
    out->worldToCamera = native.GetWorldToCameraMatrix();
    out->cameraPosition = native.GetPosition();
    out->zero = 0;
    const int32_t mode = native.GetTransparencySortMode();
    // Modes 1 and 2 force the value to 0 and 1 whatever the camera is. Any other mode follows the
    // camera: mode 0 gives 1 for an orthographic camera and 0 for a perspective one.
    out->sortOrthographic = mode == 1 ? 0 : mode == 2 ? 1 : (native.GetOrthographic() ? 1 : 0);
    out->viewProjection = native.GetWorldToClipMatrix();
    // A local copy, because the device call below rewrites the matrix in place; the camera's own
    // projection stays as it was.
    Matrix4x4f projection = native.GetProjectionMatrix();
    // Without a device the conversion is skipped, and the device view-projection is built from the
    // camera's plain projection. The inversion flag is read from this device even when the back
    // end does the conversion.
    if (GfxDevice* device = CurrentOrMainGfxDevice())
    {
        // The back end's form, also behind a client (as the device's own projection is made).
        GfxDevice* backend = BackendGfxDevice();
        (backend != nullptr ? backend : device)
            ->CalculateDeviceProjectionMatrix(projection, GraphicsCapabilitiesInstance().usesOpenGLTextureCoords, device->GetInvertProjectionMatrix());
    }
    // Uses the world-to-camera matrix stored above, so that assignment must come first. The matrix
    // on the right applies first: world to camera, then the projection.
    out->deviceViewProjection = projection * out->worldToCamera;
}

// clang-format off
#define MORIX_SCRIPTABLE_PIPELINE_CALLS(CALL) \
    CALL("Experimental.Rendering.ScriptableRenderContext", Submit_Internal, ScriptableRenderContext_Submit_Internal) \
    CALL("Experimental.Rendering.ScriptableRenderContext", INTERNAL_CALL_DrawRenderers_Internal, ScriptableRenderContext_INTERNAL_CALL_DrawRenderers_Internal) \
    CALL("Experimental.Rendering.ScriptableRenderContext", INTERNAL_CALL_DrawRenderers_StateBlock_Internal, ScriptableRenderContext_INTERNAL_CALL_DrawRenderers_StateBlock_Internal) \
    CALL("Experimental.Rendering.ScriptableRenderContext", INTERNAL_CALL_DrawRenderers_StateMap_Internal, ScriptableRenderContext_INTERNAL_CALL_DrawRenderers_StateMap_Internal) \
    CALL("Experimental.Rendering.ScriptableRenderContext", DrawShadows_Internal, ScriptableRenderContext_DrawShadows_Internal) \
    CALL("Experimental.Rendering.ScriptableRenderContext", ExecuteCommandBuffer_Internal, ScriptableRenderContext_ExecuteCommandBuffer_Internal) \
    CALL("Experimental.Rendering.ScriptableRenderContext", ExecuteCommandBufferAsync_Internal, ScriptableRenderContext_ExecuteCommandBufferAsync_Internal) \
    CALL("Experimental.Rendering.ScriptableRenderContext", SetupCameraProperties_Internal, ScriptableRenderContext_SetupCameraProperties_Internal) \
    CALL("Experimental.Rendering.ScriptableRenderContext", StereoEndRender_Internal, ScriptableRenderContext_StereoEndRender_Internal) \
    CALL("Experimental.Rendering.ScriptableRenderContext", StartMultiEye_Internal, ScriptableRenderContext_StartMultiEye_Internal) \
    CALL("Experimental.Rendering.ScriptableRenderContext", StopMultiEye_Internal, ScriptableRenderContext_StopMultiEye_Internal) \
    CALL("Experimental.Rendering.ScriptableRenderContext", DrawSkybox_Internal, ScriptableRenderContext_DrawSkybox_Internal) \
    CALL("Experimental.Rendering.CullResults", INTERNAL_CALL_Internal_Cull, CullResults_INTERNAL_CALL_Internal_Cull) \
    CALL("Experimental.Rendering.CullResults", GetCullingParameters_Internal, CullResults_GetCullingParameters_Internal) \
    CALL("Experimental.Rendering.CullResults", GetShadowCasterBounds, CullResults_GetShadowCasterBounds) \
    CALL("Experimental.Rendering.CullResults", GetLightIndicesCount, CullResults_GetLightIndicesCount) \
    CALL("Experimental.Rendering.CullResults", FillLightIndices, CullResults_FillLightIndices) \
    CALL("Experimental.Rendering.CullResults", GetLightIndexMap, CullResults_GetLightIndexMap) \
    CALL("Experimental.Rendering.CullResults", SetLightIndexMap, CullResults_SetLightIndexMap) \
    CALL("Experimental.Rendering.CullResults", ComputeSpotShadowMatricesAndCullingPrimitives, CullResults_ComputeSpotShadowMatricesAndCullingPrimitives) \
    CALL("Experimental.Rendering.CullResults", ComputePointShadowMatricesAndCullingPrimitives, CullResults_ComputePointShadowMatricesAndCullingPrimitives) \
    CALL("Experimental.Rendering.CullResults", INTERNAL_CALL_ComputeDirectionalShadowMatricesAndCullingPrimitives, CullResults_INTERNAL_CALL_ComputeDirectionalShadowMatricesAndCullingPrimitives) \
    CALL("Experimental.Rendering.VisibleLight", GetLightObject, VisibleLight_GetLightObject) \
    CALL("Experimental.Rendering.VisibleReflectionProbe", GetReflectionProbeObject, VisibleReflectionProbe_GetReflectionProbeObject) \
    CALL("Experimental.Rendering.VisibleReflectionProbe", GetTextureObject, VisibleReflectionProbe_GetTextureObject) \
    CALL("Experimental.Rendering.ShaderPassName", Init, ShaderPassName_Init) \
    CALL("Experimental.Rendering.DrawRendererSettings", InitializeSortSettings, DrawRendererSettings_InitializeSortSettings)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kScriptablePipeline, MORIX_SCRIPTABLE_PIPELINE_CALLS)

// ---- Render passes: the context's address itself; attachments by their managed objects.
constexpr int32_t kMaxAttachments = ScriptableRenderContext::kMaxPassAttachments;

// The native attachments of the array's elements (null for a null or dead one); -1 when the
// array holds more than the blocks have room for.
int32_t CollectAttachments(MonoArray* array, const RenderPassAttachment* (&out)[kMaxAttachments])
{
    // A null array counts as empty, so a pass or sub-pass may leave out a whole set of
    // attachments.
    const int32_t length = array != nullptr ? ManagedArrayLength(array) : 0;
    // Tested before the first write, since out has room for kMaxAttachments entries and a longer
    // array would run past it.
    if (length > kMaxAttachments)
        return -1;
    // Null and dead elements keep their slot as null, so attachment indices match the script's
    // array. Slots beyond the length are not written and keep the nulls the callers start with.
    for (int32_t i = 0; i < length; ++i)
        out[i] = NativeOfManaged<RenderPassAttachment>(ManagedArrayObjectElement(array, i));
    return length;
}

void ScriptableRenderContext_BeginRenderPassInternal(intptr_t address, int32_t width, int32_t height, int32_t samples, MonoArray* colors,
                                                     MonoObject* depth)
{
    // The address arrives as a plain integer and gets the same liveness test as the commands that
    // pass a struct.
    ScriptableRenderContext& context = ContextAt(reinterpret_cast<void*>(address));
    const RenderPassAttachment* attachments[kMaxAttachments] = {};
    const int32_t count = CollectAttachments(colors, attachments);
    // Thrown before the pass begins, so the context is left as it was. The limit is spelled out in
    // the text, which must be kept in step with kMaxPassAttachments.
    if (count < 0)
        ThrowArgument("A render pass takes at most eight colour attachments");
    // The depth attachment is optional here: a null or dead object goes on as null.
    context.BeginRenderPass(width, height, samples, attachments, count, NativeOfManaged<RenderPassAttachment>(depth));
}

void ScriptableRenderContext_BeginSubPassInternal(intptr_t address, MonoArray* colors, MonoArray* inputs, bool readOnlyDepth)
{
    ScriptableRenderContext& context = ContextAt(reinterpret_cast<void*>(address));
    // Cleared at the start because CollectAttachments fills just the slots the array has; without
    // this the others would hold indeterminate pointers.
    const RenderPassAttachment* colorAttachments[kMaxAttachments] = {};
    const RenderPassAttachment* inputAttachments[kMaxAttachments] = {};
    const int32_t colorCount = CollectAttachments(colors, colorAttachments);
    const int32_t inputCount = CollectAttachments(inputs, inputAttachments);
    // Both arrays are collected before either count is judged, so one message covers both, and no
    // sub-pass begins when one of them is too long.
    if (colorCount < 0 || inputCount < 0)
        ThrowArgument("A sub-pass takes at most eight colour and eight input attachments");
    context.BeginSubPass(colorAttachments, colorCount, inputAttachments, inputCount, readOnlyDepth);
}

void ScriptableRenderContext_EndRenderPassInternal(intptr_t address) { ContextAt(reinterpret_cast<void*>(address)).EndRenderPass(); }

// Gives a reference to the native object itself, so the setters below take effect directly and the
// getters see the current state. A null or dead attachment throws before a field is touched.
RenderPassAttachment& AttachmentOf(MonoObject* self) { return NativeThisOrThrow<RenderPassAttachment>(self); }

// The action and format values cross as plain integers in both directions, without conversion.
int32_t RenderPassAttachment_get_loadAction(MonoObject* self) { return AttachmentOf(self).loadAction; }
void RenderPassAttachment_set_loadAction(MonoObject* self, int32_t value) { AttachmentOf(self).loadAction = value; }
int32_t RenderPassAttachment_get_storeAction(MonoObject* self) { return AttachmentOf(self).storeAction; }
void RenderPassAttachment_set_storeAction(MonoObject* self, int32_t value) { AttachmentOf(self).storeAction = value; }
int32_t RenderPassAttachment_get_format(MonoObject* self) { return AttachmentOf(self).format; }
void RenderPassAttachment_set_format(MonoObject* self, int32_t value) { AttachmentOf(self).format = value; }
// Structs are passed through a reference and not returned by value. A dead attachment throws
// before the assignment, so the caller's storage then keeps its contents.
void RenderPassAttachment_get_loadStoreTarget_Injected(MonoObject* self, RenderPassTargetIdentifier* out)
{
    *out = AttachmentOf(self).loadStoreTarget;
}
void RenderPassAttachment_set_loadStoreTarget_Injected(MonoObject* self, const RenderPassTargetIdentifier* value)
{
    // Copies the whole identifier, so the attachment does not depend on the script's struct after
    // the call.
    AttachmentOf(self).loadStoreTarget = *value;
}
void RenderPassAttachment_get_resolveTarget_Injected(MonoObject* self, RenderPassTargetIdentifier* out)
{
    *out = AttachmentOf(self).resolveTarget;
}
void RenderPassAttachment_set_resolveTarget_Injected(MonoObject* self, const RenderPassTargetIdentifier* value)
{
    AttachmentOf(self).resolveTarget = *value;
}
void RenderPassAttachment_get_clearColor_Injected(MonoObject* self, ColorRGBA* out) { *out = AttachmentOf(self).clearColor; }
void RenderPassAttachment_set_clearColor_Injected(MonoObject* self, const ColorRGBA* value) { AttachmentOf(self).clearColor = *value; }
float RenderPassAttachment_get_clearDepth(MonoObject* self) { return AttachmentOf(self).clearDepth; }
void RenderPassAttachment_set_clearDepth(MonoObject* self, float value) { AttachmentOf(self).clearDepth = value; }
uint32_t RenderPassAttachment_get_clearStencil(MonoObject* self) { return AttachmentOf(self).clearStencil; }
void RenderPassAttachment_set_clearStencil(MonoObject* self, uint32_t value) { AttachmentOf(self).clearStencil = value; }

// Gives a new managed attachment its native object. Until this has run, the getters and setters
// throw for it.
void RenderPassAttachment_Internal_CreateAttachment(MonoObject* managed)
{
    // A managed object that already has a native one is left alone; making a second would replace
    // the link and leave the first without its managed object.
    if (managed == nullptr || NativeOfManaged<Object>(managed) != nullptr)
        return;
    Object* made = ProduceObjectOfClass<RenderPassAttachment>(kMemBaseObject, CreationMode::kRegister);
    // On failure the managed object stays unbound, so its first property access throws.
    if (made == nullptr)
        return;
    // The native object is set up completely, with its ID, its default values and its awake step,
    // before it is bound.
    Object::AssignNewInstanceID(made);
    made->Reset();
    made->AwakeFromLoad(kAwakeModeClone);
    // Bound last, so the managed object does not refer to a native one that is only half set up.
    BindManagedWrapper(managed, made);
}
} // namespace

// The name table and the function table come from the one macro list, so a new call is added there
// and needs no change here. Despite its name this registers all the calls of that list, the render
// context's commands among them.
void RegisterCullResultsBindings() { RegisterInternalCallTable(kScriptablePipelineNames, kScriptablePipelineFunctions); }

void RegisterScriptableRenderContextBindings()
{
    // The cast drops the function's type, so the compiler cannot compare its parameters with the
    // managed declaration; a change on either side has to be repeated on the other by hand.
    RegisterInternalCall("MorixEngine.Experimental.Rendering.ScriptableRenderContext::BeginRenderPassInternal",
                         reinterpret_cast<const void*>(&ScriptableRenderContext_BeginRenderPassInternal));
    RegisterInternalCall("MorixEngine.Experimental.Rendering.ScriptableRenderContext::BeginSubPassInternal",
                         reinterpret_cast<const void*>(&ScriptableRenderContext_BeginSubPassInternal));
    RegisterInternalCall("MorixEngine.Experimental.Rendering.ScriptableRenderContext::EndRenderPassInternal",
                         reinterpret_cast<const void*>(&ScriptableRenderContext_EndRenderPassInternal));
}

void RegisterRenderPassAttachmentBindings()
{
// The one argument forms both the managed name and the native function: get_format registers
// "RenderPassAttachment::get_format" with RenderPassAttachment_get_format. Renaming a native
// function alone therefore fails to compile.
#define MORIX_ATTACHMENT_CALL(name)                                                                                                        \
    RegisterInternalCall("MorixEngine.Experimental.Rendering.RenderPassAttachment::" #name,                                                \
                         reinterpret_cast<const void*>(&RenderPassAttachment_##name))
    MORIX_ATTACHMENT_CALL(get_loadAction);
    MORIX_ATTACHMENT_CALL(set_loadAction);
    MORIX_ATTACHMENT_CALL(get_storeAction);
    MORIX_ATTACHMENT_CALL(set_storeAction);
    MORIX_ATTACHMENT_CALL(get_format);
    MORIX_ATTACHMENT_CALL(set_format);
    // The suffix belongs to the registered name, so the managed extern method must carry it too.
    MORIX_ATTACHMENT_CALL(get_loadStoreTarget_Injected);
    MORIX_ATTACHMENT_CALL(set_loadStoreTarget_Injected);
    MORIX_ATTACHMENT_CALL(get_resolveTarget_Injected);
    MORIX_ATTACHMENT_CALL(set_resolveTarget_Injected);
    MORIX_ATTACHMENT_CALL(get_clearColor_Injected);
    MORIX_ATTACHMENT_CALL(set_clearColor_Injected);
    MORIX_ATTACHMENT_CALL(get_clearDepth);
    MORIX_ATTACHMENT_CALL(set_clearDepth);
    MORIX_ATTACHMENT_CALL(get_clearStencil);
    MORIX_ATTACHMENT_CALL(set_clearStencil);
    MORIX_ATTACHMENT_CALL(Internal_CreateAttachment);
#undef MORIX_ATTACHMENT_CALL
}
} // namespace morix
