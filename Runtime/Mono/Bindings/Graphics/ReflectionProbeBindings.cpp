// The internal calls of "MorixEngine.ReflectionProbe": the probe's settings, its textures and
// their decode values, realtime render requests in the probe's own time-slicing mode, the
// registry's default reflection and the blending of two cubemaps into a render texture. A null
// or dead probe throws "NullReferenceException" without a message. Main thread.

#include <cstdint>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/Drawing/CubemapFiltering.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"

namespace morix
{
namespace
{
// Resolves a script's probe to the native one and reads or writes it directly. Wrappers that take
// a probe go through ProbeOf, whose reference result spares them a null test; the resolution
// limits, the default reflection and the cubemap blend need no probe. Scalars are passed by value,
// while vectors, colours and bounds travel through pointers supplied by the caller. Textures cross
// as instance IDs, turned into managed objects on reading and back into IDs on writing. The call
// list at the end binds each wrapper to its script name, and the register function hands over the
// tables.
ReflectionProbe& ProbeOf(MonoObject* self) { return NativeThisOrThrow<ReflectionProbe>(self); }

// ID 0 means "no object" and answers null without a lookup. Any other ID is first resolved to its
// native object, whose managed counterpart is then fetched or created. The probe's three texture
// getters share this path.
MonoObject* ManagedObjectOfID(InstanceID id) { return id != 0 ? GetOrCreateManagedObject(DereferenceInstanceID(id)) : nullptr; }

int32_t ReflectionProbe_get_type(MonoObject* self) { return ProbeOf(self).GetType(); }
// The script's integer is cast to the enum without a check, so a number that matches no enumerator
// reaches the probe as it is. The mode, refresh mode and time-slicing setters work the same way.
void ReflectionProbe_set_type(MonoObject* self, int32_t value) { ProbeOf(self).SetType(static_cast<ReflectionProbeType>(value)); }
int32_t ReflectionProbe_get_mode(MonoObject* self) { return ProbeOf(self).GetMode(); }
void ReflectionProbe_set_mode(MonoObject* self, int32_t value) { ProbeOf(self).SetMode(static_cast<ReflectionProbeMode>(value)); }
int32_t ReflectionProbe_get_refreshMode(MonoObject* self) { return ProbeOf(self).GetRefreshMode(); }
void ReflectionProbe_set_refreshMode(MonoObject* self, int32_t value)
{
    ProbeOf(self).SetRefreshMode(static_cast<ReflectionProbeRefreshMode>(value));
}
int32_t ReflectionProbe_get_timeSlicingMode(MonoObject* self) { return ProbeOf(self).GetTimeSlicingMode(); }
void ReflectionProbe_set_timeSlicingMode(MonoObject* self, int32_t value)
{
    // The value set here is what RenderProbe later reads back and passes along with its request.
    ProbeOf(self).SetTimeSlicingMode(static_cast<ReflectionProbeTimeSlicingMode>(value));
}
int32_t ReflectionProbe_get_resolution(MonoObject* self) { return ProbeOf(self).GetResolution(); }
// No limit is applied here; the minimum and maximum offered further down concern baked cubemaps
// and are not consulted by this setter.
void ReflectionProbe_set_resolution(MonoObject* self, int32_t value) { ProbeOf(self).SetResolution(value); }
int32_t ReflectionProbe_get_importance(MonoObject* self) { return ProbeOf(self).GetImportance(); }
// The stored importance is 16 bits wide: the low half of the script's value, read as signed.
void ReflectionProbe_set_importance(MonoObject* self, int32_t value)
{
    // Values from -32768 to 32767 survive unchanged, and larger ones wrap: 40000 becomes -25536,
    // and 70000 becomes 4464 (70000 - 65536). A script that reads the property back may therefore
    // see another number than it wrote.
    ProbeOf(self).SetImportance(static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu)));
}

// The result is written through the caller's pointer, which must be valid. For a dead probe the
// exception comes first, and the caller's value stays untouched.
void ReflectionProbe_INTERNAL_get_size(MonoObject* self, Vector3f* result) { *result = ProbeOf(self).GetBoxSize(); }
void ReflectionProbe_INTERNAL_set_size(MonoObject* self, const Vector3f* value) { ProbeOf(self).SetBoxSize(*value); }
// The script's "center" is the probe's box offset, just as its "size" is the box size.
void ReflectionProbe_INTERNAL_get_center(MonoObject* self, Vector3f* result) { *result = ProbeOf(self).GetBoxOffset(); }
void ReflectionProbe_INTERNAL_set_center(MonoObject* self, const Vector3f* value) { ProbeOf(self).SetBoxOffset(*value); }
float ReflectionProbe_get_nearClipPlane(MonoObject* self) { return ProbeOf(self).GetNearClip(); }
// Near and far planes are set one at a time and not compared with each other here, so a script may
// change them in either order.
void ReflectionProbe_set_nearClipPlane(MonoObject* self, float value) { ProbeOf(self).SetNearClip(value); }
float ReflectionProbe_get_farClipPlane(MonoObject* self) { return ProbeOf(self).GetFarClip(); }
void ReflectionProbe_set_farClipPlane(MonoObject* self, float value) { ProbeOf(self).SetFarClip(value); }
float ReflectionProbe_get_shadowDistance(MonoObject* self) { return ProbeOf(self).GetShadowDistance(); }
void ReflectionProbe_set_shadowDistance(MonoObject* self, float value) { ProbeOf(self).SetShadowDistance(value); }
// The native flags are unsigned and the script's property is a signed integer; the casts here and
// in the setter carry the bits across unchanged.
int32_t ReflectionProbe_get_clearFlags(MonoObject* self) { return static_cast<int32_t>(ProbeOf(self).GetClearFlags()); }
void ReflectionProbe_set_clearFlags(MonoObject* self, int32_t value) { ProbeOf(self).SetClearFlags(static_cast<uint32_t>(value)); }
void ReflectionProbe_INTERNAL_get_backgroundColor(MonoObject* self, ColorRGBA* result) { *result = ProbeOf(self).GetBackgroundColor(); }
void ReflectionProbe_INTERNAL_set_backgroundColor(MonoObject* self, const ColorRGBA* value) { ProbeOf(self).SetBackgroundColor(*value); }
int32_t ReflectionProbe_get_cullingMask(MonoObject* self) { return static_cast<int32_t>(ProbeOf(self).GetCullingMask()); }
// A mask is a set of bits, so a negative number is meaningful: -1 becomes 0xFFFFFFFF, with all 32
// bits set, and the getter turns it back into -1.
void ReflectionProbe_set_cullingMask(MonoObject* self, int32_t value) { ProbeOf(self).SetCullingMask(static_cast<uint32_t>(value)); }
// The script's "intensity" is the probe's intensity multiplier.
float ReflectionProbe_get_intensity(MonoObject* self) { return ProbeOf(self).GetIntensityMultiplier(); }
void ReflectionProbe_set_intensity(MonoObject* self, float value) { ProbeOf(self).SetIntensityMultiplier(value); }
float ReflectionProbe_get_blendDistance(MonoObject* self) { return ProbeOf(self).GetBlendDistance(); }
void ReflectionProbe_set_blendDistance(MonoObject* self, float value)
{
    ReflectionProbe& probe = ProbeOf(self);
    // Only a changed distance reaches the probe's setter, whereas the other setters here pass
    // their value on even when it is equal. NaN compares unequal to everything, itself included,
    // so it is passed on each time.
    if (probe.GetBlendDistance() != value)
        probe.SetBlendDistance(value);
}
bool ReflectionProbe_get_hdr(MonoObject* self) { return ProbeOf(self).GetHDR(); }
void ReflectionProbe_set_hdr(MonoObject* self, bool value) { ProbeOf(self).SetHDR(value); }
bool ReflectionProbe_get_boxProjection(MonoObject* self) { return ProbeOf(self).GetBoxProjection(); }
void ReflectionProbe_set_boxProjection(MonoObject* self, bool value) { ProbeOf(self).SetBoxProjection(value); }

// Answers null while the probe has no baked texture, that is, while its ID is 0.
MonoObject* ReflectionProbe_get_bakedTexture(MonoObject* self) { return ManagedObjectOfID(ProbeOf(self).GetBakedTexture()); }
void ReflectionProbe_set_bakedTexture(MonoObject* self, MonoObject* texture)
{
    // Only the instance ID is handed to the probe, and the kind of texture is not checked here.
    ProbeOf(self).SetBakedTexture(GetInstanceIDOfManagedObject(texture));
}
MonoObject* ReflectionProbe_get_customBakedTexture(MonoObject* self) { return ManagedObjectOfID(ProbeOf(self).GetCustomBakedTexture()); }
void ReflectionProbe_set_customBakedTexture(MonoObject* self, MonoObject* texture)
{
    // Kept apart from the baked texture: setting one does not go through the other's setter.
    ProbeOf(self).SetCustomBakedTexture(GetInstanceIDOfManagedObject(texture));
}
// The probe itself decides which texture this is. Scripts can only read it, as the call list has
// no matching setter.
MonoObject* ReflectionProbe_get_texture(MonoObject* self) { return ManagedObjectOfID(ProbeOf(self).GetTexture()); }
void ReflectionProbe_INTERNAL_get_textureHDRDecodeValues(MonoObject* self, Vector4f* result)
{
    *result = ProbeOf(self).GetTextureHDRDecodeValues();
}
// Read-only for scripts, which change the box through its size and center instead.
void ReflectionProbe_INTERNAL_get_bounds(MonoObject* self, AABB* result) { *result = ProbeOf(self).GetBounds(); }

int32_t ReflectionProbe_RenderProbe(MonoObject* self, MonoObject* targetTexture)
{
    ReflectionProbe& probe = ProbeOf(self);
    // The mode is read at the moment of the request, so a script has to set the time slicing
    // before calling RenderProbe for it to count. The target is passed as an instance ID, and the
    // probe's answer goes back to the script unchanged.
    return probe.RenderProbe(probe.GetTimeSlicingMode(), GetInstanceIDOfManagedObject(targetTexture), false);
}
// The renderID is the number a RenderProbe call on the same probe returned. It is handed on
// without a check here.
bool ReflectionProbe_IsFinishedRendering(MonoObject* self, int32_t renderID) { return ProbeOf(self).IsFinishedRendering(renderID); }

// The two limits are compile-time constants and take no probe, so they can be read before any
// probe exists.
int32_t ReflectionProbe_get_minBakedCubemapResolution() { return kMinBakedCubemapResolution; }
int32_t ReflectionProbe_get_maxBakedCubemapResolution() { return kMaxBakedCubemapResolution; }

// Belongs to the registry and not to a probe, so it takes no object and answers null while there
// is no registry.
MonoObject* ReflectionProbe_get_defaultTexture()
{
    const ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
    // The registry's call requires this output argument. Its value is not passed on, so a script
    // cannot tell a fallback texture from a regular one.
    bool usedFallback = false;
    return registry != nullptr ? GetOrCreateManagedObject(registry->GetDefaultTexture(usedFallback)) : nullptr;
}
void ReflectionProbe_INTERNAL_get_defaultTextureHDRDecodeValues(Vector4f* result)
{
    // The result is written in both cases: without a registry it receives the decode values
    // computed for no texture, so the script never reads an unset vector.
    const ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
    *result = registry != nullptr ? registry->GetDefaultDecodeValues() : ComputeHDRDecodeValues(nullptr, 1.0f);
}

// The blend needs the target's faces and mip chain, so without a live target nothing is drawn.
bool ReflectionProbe_BlendCubemap(MonoObject* source, MonoObject* destination, float blend, MonoObject* target)
{
    // Only the target is tested here; source and destination go to the blend just as they resolve.
    RenderTexture* targetTexture = NativeOfManaged<RenderTexture>(target);
    if (targetTexture == nullptr)
        return false;
    // The argument order differs between the two sides: scripts give the blend factor before the
    // target, while the native function takes the target first and the factor last.
    return BlendCubemaps(NativeOfManaged<Texture>(source), NativeOfManaged<Texture>(destination), targetTexture, blend);
}

// clang-format off
#define MORIX_REFLECTION_PROBE_CALLS(CALL) \
    CALL("ReflectionProbe", get_type, ReflectionProbe_get_type) \
    CALL("ReflectionProbe", set_type, ReflectionProbe_set_type) \
    CALL("ReflectionProbe", get_mode, ReflectionProbe_get_mode) \
    CALL("ReflectionProbe", set_mode, ReflectionProbe_set_mode) \
    CALL("ReflectionProbe", get_refreshMode, ReflectionProbe_get_refreshMode) \
    CALL("ReflectionProbe", set_refreshMode, ReflectionProbe_set_refreshMode) \
    CALL("ReflectionProbe", get_timeSlicingMode, ReflectionProbe_get_timeSlicingMode) \
    CALL("ReflectionProbe", set_timeSlicingMode, ReflectionProbe_set_timeSlicingMode) \
    CALL("ReflectionProbe", get_resolution, ReflectionProbe_get_resolution) \
    CALL("ReflectionProbe", set_resolution, ReflectionProbe_set_resolution) \
    CALL("ReflectionProbe", get_importance, ReflectionProbe_get_importance) \
    CALL("ReflectionProbe", set_importance, ReflectionProbe_set_importance) \
    CALL("ReflectionProbe", INTERNAL_get_size, ReflectionProbe_INTERNAL_get_size) \
    CALL("ReflectionProbe", INTERNAL_set_size, ReflectionProbe_INTERNAL_set_size) \
    CALL("ReflectionProbe", INTERNAL_get_center, ReflectionProbe_INTERNAL_get_center) \
    CALL("ReflectionProbe", INTERNAL_set_center, ReflectionProbe_INTERNAL_set_center) \
    CALL("ReflectionProbe", get_nearClipPlane, ReflectionProbe_get_nearClipPlane) \
    CALL("ReflectionProbe", set_nearClipPlane, ReflectionProbe_set_nearClipPlane) \
    CALL("ReflectionProbe", get_farClipPlane, ReflectionProbe_get_farClipPlane) \
    CALL("ReflectionProbe", set_farClipPlane, ReflectionProbe_set_farClipPlane) \
    CALL("ReflectionProbe", get_shadowDistance, ReflectionProbe_get_shadowDistance) \
    CALL("ReflectionProbe", set_shadowDistance, ReflectionProbe_set_shadowDistance) \
    CALL("ReflectionProbe", get_clearFlags, ReflectionProbe_get_clearFlags) \
    CALL("ReflectionProbe", set_clearFlags, ReflectionProbe_set_clearFlags) \
    CALL("ReflectionProbe", INTERNAL_get_backgroundColor, ReflectionProbe_INTERNAL_get_backgroundColor) \
    CALL("ReflectionProbe", INTERNAL_set_backgroundColor, ReflectionProbe_INTERNAL_set_backgroundColor) \
    CALL("ReflectionProbe", get_cullingMask, ReflectionProbe_get_cullingMask) \
    CALL("ReflectionProbe", set_cullingMask, ReflectionProbe_set_cullingMask) \
    CALL("ReflectionProbe", get_intensity, ReflectionProbe_get_intensity) \
    CALL("ReflectionProbe", set_intensity, ReflectionProbe_set_intensity) \
    CALL("ReflectionProbe", get_blendDistance, ReflectionProbe_get_blendDistance) \
    CALL("ReflectionProbe", set_blendDistance, ReflectionProbe_set_blendDistance) \
    CALL("ReflectionProbe", get_hdr, ReflectionProbe_get_hdr) \
    CALL("ReflectionProbe", set_hdr, ReflectionProbe_set_hdr) \
    CALL("ReflectionProbe", get_boxProjection, ReflectionProbe_get_boxProjection) \
    CALL("ReflectionProbe", set_boxProjection, ReflectionProbe_set_boxProjection) \
    CALL("ReflectionProbe", get_bakedTexture, ReflectionProbe_get_bakedTexture) \
    CALL("ReflectionProbe", set_bakedTexture, ReflectionProbe_set_bakedTexture) \
    CALL("ReflectionProbe", get_customBakedTexture, ReflectionProbe_get_customBakedTexture) \
    CALL("ReflectionProbe", set_customBakedTexture, ReflectionProbe_set_customBakedTexture) \
    CALL("ReflectionProbe", get_texture, ReflectionProbe_get_texture) \
    CALL("ReflectionProbe", INTERNAL_get_textureHDRDecodeValues, ReflectionProbe_INTERNAL_get_textureHDRDecodeValues) \
    CALL("ReflectionProbe", INTERNAL_get_bounds, ReflectionProbe_INTERNAL_get_bounds) \
    CALL("ReflectionProbe", RenderProbe, ReflectionProbe_RenderProbe) \
    CALL("ReflectionProbe", IsFinishedRendering, ReflectionProbe_IsFinishedRendering) \
    CALL("ReflectionProbe", get_minBakedCubemapResolution, ReflectionProbe_get_minBakedCubemapResolution) \
    CALL("ReflectionProbe", get_maxBakedCubemapResolution, ReflectionProbe_get_maxBakedCubemapResolution) \
    CALL("ReflectionProbe", get_defaultTexture, ReflectionProbe_get_defaultTexture) \
    CALL("ReflectionProbe", INTERNAL_get_defaultTextureHDRDecodeValues, ReflectionProbe_INTERNAL_get_defaultTextureHDRDecodeValues) \
    CALL("ReflectionProbe", BlendCubemap, ReflectionProbe_BlendCubemap)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kReflectionProbe, MORIX_REFLECTION_PROBE_CALLS)
} // namespace

// The tables come from the macro above, built with the prefix kReflectionProbe. A wrapper missing
// from the call list still compiles but is not registered, so a new property needs its line there
// as well.
void RegisterReflectionProbeBindings() { RegisterInternalCallTable(kReflectionProbeNames, kReflectionProbeFunctions); }
} // namespace morix
