// The internal calls of "MorixEngine.Graphics" that bind random-write targets, blit with one
// tap per offset and report the output's colour gamut, and the native pointer of a
// "MorixEngine.RenderBufferHelper" render buffer. Random-write indices are checked against the
// device's target count before anything is bound; a render texture must have random write
// enabled. Main thread, on the calling thread's device.

#include <cstdint>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GraphicsAssets/Compute/ComputeBuffer.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/GraphicsBindings.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Camera/CameraStack.h"
#include "Runtime/Rendering/Scripting/ScriptRenderTargets.h"

namespace morix
{
namespace
{
// Script objects are turned into native ones and checked here before anything reaches the device
// or the blitter. The two random-write setters share one index check, which runs first, so a bad
// index throws even when there is no device. Bad arguments throw managed exceptions, while a
// missing device or shader context makes a call return quietly. The render buffer query instead
// answers null for an address it cannot match. The macro list and the registrar at the end expose
// the functions to scripts.
void CheckGraphicsRandomWriteIndex(int32_t index)
{
    // Index 0 passes, although the message speaks of positive values.
    if (index < 0)
        ThrowIndexOutOfRangeException("index must be positive");
    // The count is exclusive: with 8 targets the valid indices are 0 to 7, and a device with none
    // rejects every index.
    const int32_t count = GraphicsCapabilitiesInstance().maxRandomWriteTargets;
    if (index >= count)
        ThrowIndexOutOfRangeException("index (%d) must be less than the number of random write targets (%d)", index, count);
}

void Graphics_Internal_SetRandomWriteTargetRT(int32_t index, MonoObject* texture)
{
    CheckGraphicsRandomWriteIndex(index);
    RenderTexture* target = NativeOfManaged<RenderTexture>(texture);
    TextureID id = 0;
    // A null or dead texture is no error here, unlike a missing buffer in the next function: the
    // index is set to texture id 0.
    if (target != nullptr)
    {
        // Tested before the device call, so a refused texture leaves the earlier binding in place.
        if (!target->GetDesc().HasFlag(kRTFlagRandomWrite))
            ThrowExceptionFromName("System", "ArgumentException", "uav RenderTexture must have random write enabled");
        id = target->GetTextureID();
    }
    if (GfxDevice* device = CurrentGfxDevice())
        device->SetRandomWriteTargetTexture(index, id);
}

void Graphics_Internal_SetRandomWriteTargetBuffer(int32_t index, MonoObject* buffer, bool preserveCounterValue)
{
    CheckGraphicsRandomWriteIndex(index);
    ComputeBuffer* native = NativeOfManaged<ComputeBuffer>(buffer);
    if (native == nullptr)
        ThrowNullReferenceException("GetRef");
    const bool hasCounter = (native->GetType() & (kComputeBufferAppend | kComputeBufferCounter)) != 0;
    // The counter goes back to 0 only if the caller did not ask to keep it, the buffer is of an
    // append or counter type, and its device side exists. A plain structured buffer skips this
    // whatever the flag says. The reset comes before the bind, so the buffer is bound with its new
    // count.
    if (!preserveCounterValue && hasCounter && native->GetDeviceBuffer() != nullptr)
        native->SetCounterValue(0);
    if (GfxDevice* device = CurrentGfxDevice())
        device->SetRandomWriteTargetBuffer(index, native->GetDeviceBuffer());
}

void Graphics_ClearRandomWriteTargets()
{
    if (GfxDevice* device = CurrentGfxDevice())
        device->ClearRandomWriteTargets();
}

int32_t Graphics_get_activeColorGamut() { return GetActiveColorGamut(); }

// A 2D array source is blitted slice by slice (all slices), anything else from slice 0.
int32_t MultiTapSliceOf(const Texture* source) { return source != nullptr && source->GetDimension() == kTexDim2DArray ? -1 : 0; }

// Material and offsets are checked before the context, so a script error is reported even when
// nothing could be drawn. An empty offsets array is accepted and draws nothing.
void Graphics_Internal_BlitMultiTap(MonoObject* source, MonoObject* destination, MonoObject* material, MonoArray* offsets)
{
    Material* nativeMaterial = NativeOfManaged<Material>(material);
    if (nativeMaterial == nullptr)
        ThrowExceptionFromName("System", "ArgumentException", "material is null");
    if (offsets == nullptr)
        ThrowExceptionFromName("System", "ArgumentException", "offsets is null");
    ShaderPassContext* context = GetGlobalShaderPassContext();
    const int32_t tapCount = ManagedArrayLength(offsets);
    if (context == nullptr || tapCount == 0)
        return;
    Texture* nativeSource = NativeOfManaged<Texture>(source);
    // The offsets are read in place, one Vector2f per tap, so the pointer is good for tapCount
    // elements and no more. The empty array has already returned, so element 0 exists.
    const auto* taps = static_cast<const Vector2f*>(ManagedArrayElementAddress(offsets, 0, sizeof(Vector2f)));
    BlitMultiTap(*context, nativeSource, NativeOfManaged<RenderTexture>(destination), MultiTapSliceOf(nativeSource), *nativeMaterial,
                 tapCount, taps);
}

// The surface address comes from script memory: it is read only when the device knows it (a
// render texture's colour or depth surface, or one the device has bound now), else 0.
bool IsKnownSurface(GfxDevice& device, RenderSurfaceHandle surface)
{
    // Ruled out first, so that a null address cannot match an empty depth or colour slot below.
    if (surface == nullptr)
        return false;
    // Only addresses are compared in this function; the surface itself is not dereferenced, which
    // is what lets it take an arbitrary value from a script.
    if (const RenderTextureSurfaceMap* map = RenderTextureSurfaceMap::Instance())
        if (map->Find(surface) != nullptr)
            return true;
    if (surface == device.GetActiveRenderDepthSurface())
        return true;
    // The loop stops at the device's count or at kMaxColorRenderTargets, whichever is lower, so no
    // slot beyond the limit is asked for.
    const int count = device.GetActiveRenderTargetCount();
    for (int i = 0; i < count && i < kMaxColorRenderTargets; ++i)
        if (surface == device.GetActiveRenderColorSurface(i))
            return true;
    return false;
}

// The result is cleared before any lookup, so an unknown surface or a missing device gives the
// script null and not a stale value.
void RenderBufferHelper_INTERNAL_CALL_GetNativeRenderBufferPtr(void* surfaceAddress, void** result)
{
    if (result == nullptr)
        return;
    *result = nullptr;
    GfxDevice* device = CurrentGfxDevice();
    RenderSurfaceHandle surface = static_cast<RenderSurfaceHandle>(surfaceAddress);
    // The order matters: IsKnownSurface takes the device by reference, and the native pointer is
    // asked for only after the surface has been matched.
    if (device != nullptr && IsKnownSurface(*device, surface))
        *result = device->GetNativeRenderSurfacePointer(surface);
}

// clang-format off
#define MORIX_GRAPHICS_TARGET_CALLS(CALL) \
    CALL("Graphics", Internal_SetRandomWriteTargetRT, Graphics_Internal_SetRandomWriteTargetRT) \
    CALL("Graphics", Internal_SetRandomWriteTargetBuffer, Graphics_Internal_SetRandomWriteTargetBuffer) \
    CALL("Graphics", ClearRandomWriteTargets, Graphics_ClearRandomWriteTargets) \
    CALL("Graphics", Internal_BlitMultiTap, Graphics_Internal_BlitMultiTap) \
    CALL("Graphics", get_activeColorGamut, Graphics_get_activeColorGamut) \
    CALL("RenderBufferHelper", INTERNAL_CALL_GetNativeRenderBufferPtr, RenderBufferHelper_INTERNAL_CALL_GetNativeRenderBufferPtr)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kGraphicsTargets, MORIX_GRAPHICS_TARGET_CALLS)
} // namespace

void RegisterGraphicsTargetBindings() { RegisterInternalCallTable(kGraphicsTargetsNames, kGraphicsTargetsFunctions); }
} // namespace morix
