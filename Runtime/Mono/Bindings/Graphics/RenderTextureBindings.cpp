// The internal calls of "MorixEngine.RenderTexture": creation, the temporary pool, the active
// target, surfaces and the descriptor's properties. The descriptor crosses as its twelve
// 32-bit fields; a RenderBuffer as the texture's instance id and its surface handle. The
// property setters hand the value to the render texture, which refuses changes once created
// with its own messages. The calls that accept a null texture say so. Main thread.

#include <cstdint>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/TextureBindingSupport.h"
#include "Runtime/Mono/Bindings/Graphics/TextureBindings.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"

namespace morix
{
namespace
{
// The managed RenderBuffer's layout.
struct ScriptRenderBuffer
{
    // The order and width of the two fields are a contract with the managed struct: a script
    // passes a pointer to its own copy and WriteRenderBuffer fills it in place. An id of 0
    // together with a null surface stands for no texture.
    int32_t instanceID;
    RenderSurfaceHandle surface;
};

// Used by the calls that cannot work without a living texture: they get a reference and need no
// null test of their own. The calls that accept null go through NativeOfManaged instead and handle
// the null themselves or pass it on.
RenderTexture& RenderTextureOf(MonoObject* self) { return NativeThisOrThrow<RenderTexture>(self); }

// Clearing the lowest set bit leaves nothing only for 0 and for numbers with a single bit set: 256
// & 255 is 0, so true, while 96 & 95 is 64, so false. The sign test has to stay first, because
// value - 1 would overflow for the smallest int32_t.
bool IsPowerOfTwoOrZero(int32_t value) { return value >= 0 && (value & (value - 1)) == 0; }

// The managed object exists already and is handed in, so nothing is returned.
void RenderTexture_Internal_CreateRenderTexture(MonoObject* managed)
{
    // The type record tells the shared helper which native class belongs behind the managed
    // object.
    CreateRenderTextureForScript(managed, *RenderTexture::GetStaticTypeRecord());
}

// The descriptor is read in place through the pointer, so the managed side must pass a valid one.
// Scripts give the texture back through ReleaseTemporary.
MonoObject* RenderTexture_INTERNAL_CALL_GetTemporary_Internal(const RenderTextureDesc* descriptor)
{
    // The pool may not exist; the script then gets null instead of a texture.
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    return pool != nullptr ? GetOrCreateManagedObject(pool->Get(*descriptor)) : nullptr;
}

// Counterpart of GetTemporary: the texture goes back to the pool, which decides what becomes of
// it.
void RenderTexture_ReleaseTemporary(MonoObject* temporary)
{
    // Without a pool the argument is not even resolved and the call does nothing. With one, a null
    // texture is handed on as null rather than throwing.
    if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
        pool->Release(NativeOfManaged<RenderTexture>(temporary));
}

// Reads only target 0, and yields null when no render texture is active there.
MonoObject* RenderTexture_get_active() { return GetOrCreateManagedObject(RenderTexture::GetActive(0)); }
void RenderTexture_set_active(MonoObject* texture)
{
    // Null is a legal argument here and reaches SetActive as a null texture, so the conversion
    // must not be replaced by the throwing one.
    RenderTexture::SetActive(NativeOfManaged<RenderTexture>(texture), 0, -1, 0, kActivateNone);
}

// The usage is state of the temporary pool, not of the active texture, which is why no texture is
// involved.
int32_t RenderTexture_GetActiveVRUsage()
{
    const TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    // Without a pool the answer is 0.
    return pool != nullptr ? pool->GetActiveVRUsage() : 0;
}

// A static question about the texture given: null is passed on for SupportsStencil to answer
// instead of throwing here.
bool RenderTexture_SupportsStencil(MonoObject* texture) { return RenderTexture::SupportsStencil(NativeOfManaged<RenderTexture>(texture)); }

// Shared by the colour and depth calls, which differ only in the handle they read. Asking for a
// buffer is not a passive query, since it calls Create on the texture.
void WriteRenderBuffer(MonoObject* self, ScriptRenderBuffer* buffer, bool depth)
{
    // Resolved without throwing, because a null texture has a defined answer.
    RenderTexture* texture = NativeOfManaged<RenderTexture>(self);
    if (texture == nullptr)
    {
        *buffer = ScriptRenderBuffer{0, nullptr};
        // Both fields have been written by now, so the script never sees leftovers of its own
        // struct.
        return;
    }
    // The id belongs to the object and does not depend on the surfaces, so it can be read before
    // Create.
    buffer->instanceID = texture->GetInstanceID();
    // Create comes before the handle is read, so that a texture not yet created has had the chance
    // to make its surfaces. Its result is not looked at: the buffer gets whatever handle the
    // texture reports afterwards.
    texture->Create();
    // Only one surface is reported per call; a script that wants both makes two calls, and the
    // second runs Create again.
    buffer->surface = depth ? texture->GetDepthSurfaceHandle() : texture->GetColorSurfaceHandle();
}

void RenderTexture_GetColorBuffer(MonoObject* self, ScriptRenderBuffer* buffer) { WriteRenderBuffer(self, buffer, false); }
void RenderTexture_GetDepthBuffer(MonoObject* self, ScriptRenderBuffer* buffer) { WriteRenderBuffer(self, buffer, true); }

// Create's result goes back to the script unchanged, so a failed creation shows up there as false
// rather than as an exception.
bool RenderTexture_INTERNAL_CALL_Create(MonoObject* self) { return RenderTextureOf(self).Create(); }
void RenderTexture_INTERNAL_CALL_Release(MonoObject* self) { RenderTextureOf(self).Release(); }
bool RenderTexture_INTERNAL_CALL_IsCreated(MonoObject* self) { return RenderTextureOf(self).IsCreated(); }
// Takes no choice of surfaces; the two-flag call below lets the script pick colour and depth
// separately.
void RenderTexture_INTERNAL_CALL_DiscardContents(MonoObject* self) { RenderTextureOf(self).DiscardContents(); }
void RenderTexture_DiscardContents(MonoObject* self, bool color, bool depth) { RenderTextureOf(self).DiscardContentsOf(color, depth); }
void RenderTexture_INTERNAL_CALL_MarkRestoreExpected(MonoObject* self) { RenderTextureOf(self).ExpectRestore(); }
void RenderTexture_INTERNAL_CALL_GenerateMips(MonoObject* self) { RenderTextureOf(self).GenerateMips(); }
// The pointer crosses as an integer through the out argument, which must be valid; it is written
// without a null test.
void RenderTexture_INTERNAL_CALL_GetNativeDepthBufferPtr(MonoObject* self, intptr_t* pointer)
{
    *pointer = RenderTextureOf(self).GetNativeDepthBufferPtr();
}

// The target is looked at before self is resolved.
void RenderTexture_Internal_ResolveAntiAliasedSurface(MonoObject* self, MonoObject* target)
{
    // Resolved without throwing, because a missing target is a valid request.
    RenderTexture* targetTexture = NativeOfManaged<RenderTexture>(target);
    RenderTexture& texture = RenderTextureOf(self);
    // A target that resolves to null selects the form without a destination; it is not an error.
    if (targetTexture != nullptr)
        texture.ResolveAntiAliasedSurfaceTo(targetTexture);
    else
        texture.ResolveAntiAliasedSurface();
}

void RenderTexture_SetGlobalShaderProperty(MonoObject* self, MonoString* propertyName)
{
    // Self is resolved before the name is converted, so a null texture throws before any string
    // work is done.
    RenderTexture& texture = RenderTextureOf(self);
    texture.SetGlobalShaderProperty(ManagedStringToPropertyName(propertyName));
}

// The whole descriptor is copied into the script's struct, so later changes to the texture do not
// show in it until the script asks again.
void RenderTexture_INTERNAL_CALL_GetDescriptor(MonoObject* self, RenderTextureDesc* descriptor)
{
    *descriptor = RenderTextureOf(self).GetDesc();
}
void RenderTexture_INTERNAL_CALL_SetRenderTextureDescriptor(MonoObject* self, const RenderTextureDesc* descriptor)
{
    // A descriptor from a script takes the texture's own entry for scripts instead of the
    // individual property setters, so all fields arrive in one step.
    RenderTextureOf(self).SetRenderTextureDescFromScript(*descriptor);
}

int32_t RenderTexture_Internal_GetWidth(MonoObject* self) { return RenderTextureOf(self).GetWidth(); }
int32_t RenderTexture_Internal_GetHeight(MonoObject* self) { return RenderTextureOf(self).GetHeight(); }
int32_t RenderTexture_get_antiAliasing(MonoObject* self) { return RenderTextureOf(self).GetAntiAliasing(); }
int32_t RenderTexture_get_volumeDepth(MonoObject* self) { return RenderTextureOf(self).GetVolumeDepth(); }
// The format crosses as its plain number, and set_format takes the same number back.
int32_t RenderTexture_get_format(MonoObject* self) { return RenderTextureOf(self).GetColorFormat(); }
int32_t RenderTexture_get_memorylessMode(MonoObject* self) { return static_cast<int32_t>(RenderTextureOf(self).GetMemorylessMode()); }

// Turns the stored format into a number of bits. It reads back what set_depth chose, not what the
// script wrote: after 32 is accepted it answers 24, after 8 it answers 16.
int32_t RenderTexture_get_depth(MonoObject* self)
{
    switch (RenderTextureOf(self).GetDepthFormat())
    {
        case kDepthFormat16: return 16;
        case kDepthFormat24: return 24;
        // Every other format, no depth included, reads as 0.
        default: return 0;
    }
}

bool RenderTexture_get_bindTextureMS(MonoObject* self) { return RenderTextureOf(self).GetBindTextureMS(); }
// This and the following flag getters test one bit each in the same flag word, so reading one
// tells nothing about the others. The comparison with 0 turns the masked bit into a proper bool
// whatever its position.
bool RenderTexture_get_useMipMap(MonoObject* self) { return (RenderTextureOf(self).GetFlags() & kRTFlagMipMap) != 0; }
bool RenderTexture_get_autoGenerateMips(MonoObject* self) { return (RenderTextureOf(self).GetFlags() & kRTFlagGenerateMips) != 0; }
bool RenderTexture_get_sRGB(MonoObject* self) { return (RenderTextureOf(self).GetFlags() & kRTFlagSRGB) != 0; }
bool RenderTexture_get_enableRandomWrite(MonoObject* self) { return (RenderTextureOf(self).GetFlags() & kRTFlagRandomWrite) != 0; }

// The flag alone does not scale: the device must support dynamic resolution.
bool RenderTexture_get_useDynamicScale(MonoObject* self)
{
    // Self is resolved before the device is asked, so a null texture throws on every device. On a
    // device without support this reads false even after the setter was given true.
    return (RenderTextureOf(self).GetFlags() & kRTFlagDynamicScale) != 0 && GraphicsCapabilitiesInstance().hasDynamicResolution;
}

// Computed from the current size on each read, never stored. The volume depth does not count.
bool RenderTexture_get_isPowerOfTwo(MonoObject* self)
{
    const RenderTexture& texture = RenderTextureOf(self);
    // Both sides have to pass: 512 x 256 is true, 512 x 300 is false because 300 & 299 is 296. A
    // side of 0 passes too.
    return IsPowerOfTwoOrZero(texture.GetWidth()) && IsPowerOfTwoOrZero(texture.GetHeight());
}

int32_t RenderTexture_Internal_GetDimension(MonoObject* self) { return RenderTextureOf(self).GetDimension(); }
int32_t RenderTexture_Internal_GetVRUsage(MonoObject* self) { return RenderTextureOf(self).GetVRUsage(); }
// Cube and volume are views of the single dimension value, so at most one of the two can be true.
bool RenderTexture_get_isCubemap(MonoObject* self) { return RenderTextureOf(self).GetDimension() == kTexDimCube; }
bool RenderTexture_get_isVolume(MonoObject* self) { return RenderTextureOf(self).GetDimension() == kTexDim3D; }

// This and the following setters pass the script's number on as it is; there is no clamping or
// range check at this level.
void RenderTexture_Internal_SetWidth(MonoObject* self, int32_t width) { RenderTextureOf(self).SetWidth(width); }
void RenderTexture_Internal_SetHeight(MonoObject* self, int32_t height) { RenderTextureOf(self).SetHeight(height); }
void RenderTexture_set_antiAliasing(MonoObject* self, int32_t samples) { RenderTextureOf(self).SetAntiAliasing(samples); }
void RenderTexture_set_volumeDepth(MonoObject* self, int32_t depth) { RenderTextureOf(self).SetVolumeDepth(depth); }
void RenderTexture_set_format(MonoObject* self, int32_t format) { RenderTextureOf(self).SetColorFormat(format); }
// The script's number arrives already typed as the enum, so the managed enum has to use the same
// numbering as the native one. The same holds for the dimension below.
void RenderTexture_set_memorylessMode(MonoObject* self, RenderTextureMemoryless mode) { RenderTextureOf(self).SetMemorylessMode(mode); }
void RenderTexture_Internal_SetDimension(MonoObject* self, TextureDimension dimension) { RenderTextureOf(self).SetDimension(dimension); }
void RenderTexture_Internal_SetVRUsage(MonoObject* self, int32_t usage) { RenderTextureOf(self).SetVRUsage(usage); }

void RenderTexture_set_useMipMap(MonoObject* self, bool value) { RenderTextureOf(self).SetUseMipMap(value); }
void RenderTexture_set_autoGenerateMips(MonoObject* self, bool value) { RenderTextureOf(self).SetAutoGenerateMips(value); }
// Scripts read this setting back through get_sRGB; the two names differ, but they form a pair.
void RenderTexture_Internal_SetSRGBReadWrite(MonoObject* self, bool value) { RenderTextureOf(self).SetSRGBReadWrite(value); }
void RenderTexture_set_enableRandomWrite(MonoObject* self, bool value) { RenderTextureOf(self).SetRandomWrite(value); }
void RenderTexture_set_useDynamicScale(MonoObject* self, bool value) { RenderTextureOf(self).SetUseDynamicScale(value); }
void RenderTexture_set_bindTextureMS(MonoObject* self, bool value) { RenderTextureOf(self).SetBindTextureMS(value); }

// False does not bring back an earlier dimension, it asks for 2D. Setting isVolume to true and
// then isCubemap to false therefore ends with a request for 2D, so the order in which a script
// sets the two matters.
void RenderTexture_set_isCubemap(MonoObject* self, bool value) { RenderTextureOf(self).SetDimension(value ? kTexDimCube : kTexDim2D); }
void RenderTexture_set_isVolume(MonoObject* self, bool value) { RenderTextureOf(self).SetDimension(value ? kTexDim3D : kTexDim2D); }

// Takes any number of bits and picks the nearest supported format upwards, with 24 as the ceiling.
void RenderTexture_set_depth(MonoObject* self, int32_t bits)
{
    // 0 and negative values mean no depth, 1 to 16 give the 16-bit format and everything larger
    // the 24-bit one: 8 becomes 16, while 17, 24 and 32 all become 24.
    RenderTextureOf(self).SetDepthFormat(bits <= 0 ? kDepthFormatNone : bits <= 16 ? kDepthFormat16 : kDepthFormat24);
}

// A render texture is always enabled, and its size decides whether it is a power of two: the
// setters are kept for old scripts and change nothing.
bool RenderTexture_get_enabled(MonoObject*) { return true; }
// The object is not resolved either, so unlike the other instance calls these do not throw for a
// null texture.
void RenderTexture_set_enabled(MonoObject*, bool) {}
void RenderTexture_set_isPowerOfTwo(MonoObject*, bool) {}

// clang-format off
#define MORIX_RENDER_TEXTURE_CALLS(CALL) \
    CALL("RenderTexture", Internal_CreateRenderTexture, RenderTexture_Internal_CreateRenderTexture) \
    CALL("RenderTexture", INTERNAL_CALL_GetTemporary_Internal, RenderTexture_INTERNAL_CALL_GetTemporary_Internal) \
    CALL("RenderTexture", ReleaseTemporary, RenderTexture_ReleaseTemporary) \
    CALL("RenderTexture", get_active, RenderTexture_get_active) \
    CALL("RenderTexture", set_active, RenderTexture_set_active) \
    CALL("RenderTexture", GetActiveVRUsage, RenderTexture_GetActiveVRUsage) \
    CALL("RenderTexture", SupportsStencil, RenderTexture_SupportsStencil) \
    CALL("RenderTexture", GetColorBuffer, RenderTexture_GetColorBuffer) \
    CALL("RenderTexture", GetDepthBuffer, RenderTexture_GetDepthBuffer) \
    CALL("RenderTexture", INTERNAL_CALL_Create, RenderTexture_INTERNAL_CALL_Create) \
    CALL("RenderTexture", INTERNAL_CALL_Release, RenderTexture_INTERNAL_CALL_Release) \
    CALL("RenderTexture", INTERNAL_CALL_IsCreated, RenderTexture_INTERNAL_CALL_IsCreated) \
    CALL("RenderTexture", INTERNAL_CALL_DiscardContents, RenderTexture_INTERNAL_CALL_DiscardContents) \
    CALL("RenderTexture", DiscardContents, RenderTexture_DiscardContents) \
    CALL("RenderTexture", INTERNAL_CALL_MarkRestoreExpected, RenderTexture_INTERNAL_CALL_MarkRestoreExpected) \
    CALL("RenderTexture", INTERNAL_CALL_GenerateMips, RenderTexture_INTERNAL_CALL_GenerateMips) \
    CALL("RenderTexture", INTERNAL_CALL_GetNativeDepthBufferPtr, RenderTexture_INTERNAL_CALL_GetNativeDepthBufferPtr) \
    CALL("RenderTexture", Internal_ResolveAntiAliasedSurface, RenderTexture_Internal_ResolveAntiAliasedSurface) \
    CALL("RenderTexture", SetGlobalShaderProperty, RenderTexture_SetGlobalShaderProperty) \
    CALL("RenderTexture", INTERNAL_CALL_GetDescriptor, RenderTexture_INTERNAL_CALL_GetDescriptor) \
    CALL("RenderTexture", INTERNAL_CALL_SetRenderTextureDescriptor, RenderTexture_INTERNAL_CALL_SetRenderTextureDescriptor) \
    CALL("RenderTexture", Internal_GetWidth, RenderTexture_Internal_GetWidth) \
    CALL("RenderTexture", Internal_GetHeight, RenderTexture_Internal_GetHeight) \
    CALL("RenderTexture", get_antiAliasing, RenderTexture_get_antiAliasing) \
    CALL("RenderTexture", get_volumeDepth, RenderTexture_get_volumeDepth) \
    CALL("RenderTexture", get_format, RenderTexture_get_format) \
    CALL("RenderTexture", get_memorylessMode, RenderTexture_get_memorylessMode) \
    CALL("RenderTexture", get_depth, RenderTexture_get_depth) \
    CALL("RenderTexture", get_bindTextureMS, RenderTexture_get_bindTextureMS) \
    CALL("RenderTexture", get_useMipMap, RenderTexture_get_useMipMap) \
    CALL("RenderTexture", get_autoGenerateMips, RenderTexture_get_autoGenerateMips) \
    CALL("RenderTexture", get_sRGB, RenderTexture_get_sRGB) \
    CALL("RenderTexture", get_enableRandomWrite, RenderTexture_get_enableRandomWrite) \
    CALL("RenderTexture", get_useDynamicScale, RenderTexture_get_useDynamicScale) \
    CALL("RenderTexture", get_isPowerOfTwo, RenderTexture_get_isPowerOfTwo) \
    CALL("RenderTexture", Internal_GetDimension, RenderTexture_Internal_GetDimension) \
    CALL("RenderTexture", Internal_GetVRUsage, RenderTexture_Internal_GetVRUsage) \
    CALL("RenderTexture", get_isCubemap, RenderTexture_get_isCubemap) \
    CALL("RenderTexture", get_isVolume, RenderTexture_get_isVolume) \
    CALL("RenderTexture", Internal_SetWidth, RenderTexture_Internal_SetWidth) \
    CALL("RenderTexture", Internal_SetHeight, RenderTexture_Internal_SetHeight) \
    CALL("RenderTexture", set_antiAliasing, RenderTexture_set_antiAliasing) \
    CALL("RenderTexture", set_volumeDepth, RenderTexture_set_volumeDepth) \
    CALL("RenderTexture", set_format, RenderTexture_set_format) \
    CALL("RenderTexture", set_memorylessMode, RenderTexture_set_memorylessMode) \
    CALL("RenderTexture", Internal_SetDimension, RenderTexture_Internal_SetDimension) \
    CALL("RenderTexture", Internal_SetVRUsage, RenderTexture_Internal_SetVRUsage) \
    CALL("RenderTexture", set_useMipMap, RenderTexture_set_useMipMap) \
    CALL("RenderTexture", set_autoGenerateMips, RenderTexture_set_autoGenerateMips) \
    CALL("RenderTexture", Internal_SetSRGBReadWrite, RenderTexture_Internal_SetSRGBReadWrite) \
    CALL("RenderTexture", set_enableRandomWrite, RenderTexture_set_enableRandomWrite) \
    CALL("RenderTexture", set_useDynamicScale, RenderTexture_set_useDynamicScale) \
    CALL("RenderTexture", set_bindTextureMS, RenderTexture_set_bindTextureMS) \
    CALL("RenderTexture", set_isCubemap, RenderTexture_set_isCubemap) \
    CALL("RenderTexture", set_isVolume, RenderTexture_set_isVolume) \
    CALL("RenderTexture", set_depth, RenderTexture_set_depth) \
    CALL("RenderTexture", get_enabled, RenderTexture_get_enabled) \
    CALL("RenderTexture", set_enabled, RenderTexture_set_enabled) \
    CALL("RenderTexture", set_isPowerOfTwo, RenderTexture_set_isPowerOfTwo)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kRenderTexture, MORIX_RENDER_TEXTURE_CALLS)
} // namespace

// Both tables come from the one call list above, which keeps each name next to its function. A new
// call needs its line in that list, otherwise it is in neither table.
void RegisterRenderTextureBindings() { RegisterInternalCallTable(kRenderTextureNames, kRenderTextureFunctions); }
} // namespace morix
