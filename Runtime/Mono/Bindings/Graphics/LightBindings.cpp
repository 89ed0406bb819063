// The internal calls of "MorixEngine.Light", in two tables. The older one (the "Light"
// registrar) holds the shadow settings with their checks, the cookie, the render mode, the
// constant softness values, the quality level's pixel light count, the command buffers at the
// light's events, the falloff tables and the query of lights by type and layer. The newer one
// (part of the "LensFlare, Light, ..." registrar) holds the plain settings, colours and baking
// output passed by reference.
//
// A null or dead light throws "NullReferenceException" without a message, after the checks of
// the arguments; a null or released buffer throws "GetRef" before the light is looked at, and an
// event outside 0 to 5 is refused after the buffer. Every change makes the light's render data
// its own first, so data already handed to culling and shadow code keeps what it had. Main
// thread.

#include <cmath>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Color.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/CommandBufferBindings.h"
#include "Runtime/Mono/Bindings/Graphics/LensFlareBindings.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightFalloffTable.h"
#include "Runtime/Rendering/Lighting/LightRegistry.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"

namespace morix
{
namespace
{
// Carries light settings between managed calls and the native light. Reads mostly take the light's
// render data as it is; writes go through a setter of the light, or through GetWritableLightData
// where the field is simply stored. The calls without a light argument work on the light registry
// or the quality settings, and without those they do nothing, return 0 or return an empty array.
// Two macro lists feed two registrars, and both have to run before the whole class is bound.
Light& Self(MonoObject* self) { return NativeThisOrThrow<Light>(self); }

// The two built-in falloff tables: attenuation of the older fixed-function lights, and the
// inverse square law, sampled at 13 points.
constexpr float kLegacyFalloff[kLightFalloffSampleCount] = {0.0793201104f, 0.122807026f, 0.169184282f, 0.218750015f, 0.271844655f,
                                                            0.328859031f,  0.390243888f, 0.456521749f, 0.528301895f, 0.606299222f,
                                                            0.69135803f,   0.784482718f, 0.886877775f};
// Both tables rise from the first sample to the last and stay within 0..1, the same length and
// range that SetFalloffTable asks of a script's own table.
constexpr float kInverseSquaredFalloff[kLightFalloffSampleCount] = {0.0174545534f, 0.0370646007f, 0.0592348166f, 0.0845497921f, 0.113689341f,
                                                                    0.147626609f,  0.187662587f,  0.235455036f,  0.293722421f,  0.365970701f,
                                                                    0.458827764f,  0.581013918f,  0.750282705f};

// Guards an index: GetCommandBuffers uses the event directly to pick an element of commandBuffers,
// so this has to run first. The bound and the message both come from kLightEventCount; with six
// events, 5 passes while -1 and 6 throw.
void CheckLightEvent(int32_t event)
{
    if (event < 0 || event >= kLightEventCount)
        ThrowArgumentException("Invalid light event %d: light events are 0 to %d", event, kLightEventCount - 1);
}

// ---- Older table.

int32_t Light_get_shadows(MonoObject* self) { return Self(self).GetLightData().shadows.m_Type; }
void Light_set_shadows(MonoObject* self, int32_t value)
{
    // A value outside 0 to 2 throws before the light is looked up, so it is reported even for a
    // dead light.
    if (value < 0 || value > 2)
        ThrowArgumentException("Invalid value for shadows");
    Self(self).SetShadowType(value);
}

float Light_get_shadowStrength(MonoObject* self) { return Self(self).GetLightData().shadows.m_Strength; }
// Corrects a bad value and warns, where the shadow type and resolution throw: -0.5 is stored as 0,
// 3 as 1 and NaN as 1. The light is looked up first because the warning carries its instance ID.
void Light_set_shadowStrength(MonoObject* self, float value)
{
    Light& light = Self(self);
    float clamped = value;
    // NaN needs a branch of its own, since every ordered comparison with it is false and both
    // range tests below would let it through.
    if (std::isnan(value))
        clamped = 1.0f;
    else if (value < 0.0f)
        clamped = 0.0f;
    else if (value > 1.0f)
        clamped = 1.0f;
    // NaN differs from everything, so it is reported too.
    if (!(clamped == value))
        MORIX_LOG_WARNING_OBJECT(light.GetInstanceID(), "Shadow strength %f was clamped to 0..1 range.", static_cast<double>(value));
    // Runs for untouched and corrected values alike, so the light's setter gets nothing outside
    // 0..1.
    light.SetShadowStrength(clamped);
}

int32_t Light_get_shadowResolution(MonoObject* self) { return Self(self).GetLightData().shadows.m_Resolution; }
void Light_set_shadowResolution(MonoObject* self, int32_t value)
{
    // -1 is a legal value here, unlike for the shadow type and the render mode, which start at 0.
    if (value < -1 || value > 3)
        ThrowArgumentException("Invalid value for shadowResolution");
    // The writable data is asked for at each write and not kept, because the light's data can be
    // handed out again between two calls.
    Self(self).GetWritableLightData().shadows.m_Resolution = value;
}

float Light_get_cookieSize(MonoObject* self) { return Self(self).GetCookieSize(); }
void Light_set_cookieSize(MonoObject* self, float value) { Self(self).SetCookieSize(value); }

int32_t Light_get_renderMode(MonoObject* self) { return Self(self).GetLightData().renderMode; }
void Light_set_renderMode(MonoObject* self, int32_t value)
{
    // Keeps the cast below within the values 0 to 2.
    if (value < 0 || value > 2)
        ThrowArgumentException("Invalid value for renderMode");
    Self(self).SetRenderMode(static_cast<LightRenderMode>(value));
}

MonoObject* Light_get_cookie(MonoObject* self)
{
    // The light holds the cookie as an instance ID. 0 means none and gives null without a lookup.
    const InstanceID cookie = Self(self).GetCookieID();
    return cookie != 0 ? GetOrCreateManagedObject(DereferenceInstanceID(cookie)) : nullptr;
}
void Light_set_cookie(MonoObject* self, MonoObject* texture) { Self(self).SetCookie(NativeOfManaged<Texture>(texture)); }

// Soft shadows have no softness settings of their own any more; scripts that set them keep
// working.
float Light_get_shadowSoftness(MonoObject* self)
{
    // The result is dropped on purpose: the call is there to throw for a null or dead light, as
    // the other properties do.
    Self(self);
    return 4.0f;
}
// The value is ignored, so the getter still returns 4 after any set.
void Light_set_shadowSoftness(MonoObject* self, float) { Self(self); }
float Light_get_shadowSoftnessFade(MonoObject* self)
{
    Self(self);
    return 1.0f;
}
// Ignored in the same way; the getter keeps returning 1.
void Light_set_shadowSoftnessFade(MonoObject* self, float) { Self(self); }

int32_t Light_get_pixelLightCount()
{
    const QualitySettings* settings = GetQualitySettings();
    // Belongs to the current quality level and not to a light, which is why the call takes no
    // light. Without quality settings the count reads as 0.
    return settings != nullptr ? settings->GetCurrent().pixelLightCount : 0;
}
void Light_set_pixelLightCount(int32_t count)
{
    // Without quality settings the new count is dropped, and nothing is thrown or logged.
    if (QualitySettings* settings = GetQualitySettings())
        settings->SetPixelLightCount(count);
}

MonoArray* Light_GetCommandBuffers(MonoObject* self, int32_t event)
{
    CheckLightEvent(event);
    // Takes the address of this one event's list, so buffers attached at other events are not in
    // the result.
    return NewManagedCommandBufferArray(&Self(self).GetLightData().commandBuffers[event]);
}

// Counts over the events together, so it can exceed the length GetCommandBuffers gives for one
// event: two buffers at event 0 and one at event 3 make 3.
int32_t Light_get_commandBufferCount(MonoObject* self) { return Self(self).GetLightData().GetTotalCommandBufferCount(); }

void Light_AddCommandBuffer(MonoObject* self, int32_t event, MonoObject* buffer, int32_t shadowPassMask)
{
    // The order of the three checks decides which exception a script sees when more than one
    // argument is bad: a released buffer together with event 9 reports the buffer.
    // RemoveCommandBuffer keeps the same order.
    RenderingCommandBuffer& native = ListedCommandBufferOrThrow(buffer);
    CheckLightEvent(event);
    Self(self).AddCommandBuffer(event, &native, shadowPassMask);
}

void Light_RemoveCommandBuffer(MonoObject* self, int32_t event, MonoObject* buffer)
{
    RenderingCommandBuffer& native = ListedCommandBufferOrThrow(buffer);
    CheckLightEvent(event);
    // The writable data is fetched before it is known whether the buffer is listed, so even a
    // removal that finds nothing can give the light its own copy of the data.
    Self(self).GetWritableLightData().RemoveCommandBuffer(event, &native);
}

void Light_RemoveCommandBuffers(MonoObject* self, int32_t event)
{
    CheckLightEvent(event);
    // Clears the list of this event only; the buffers at the other events stay.
    Self(self).GetWritableLightData().RemoveCommandBuffers(event);
}

void Light_RemoveAllCommandBuffers(MonoObject* self) { Self(self).GetWritableLightData().RemoveAllCommandBuffers(); }

// A single pass over the lights the registry holds at this moment; a light registered later is not
// reached by the call. Without a registry nothing happens.
void SetEveryLightsFalloff(const float* samples)
{
    if (LightRegistry* registry = GetLightRegistry())
        registry->ForEachLight([samples](Light& light) { light.SetFalloffSamples(samples, kLightFalloffSampleCount); });
}
void Light_SetAllLightsFalloffToMorixLegacy() { SetEveryLightsFalloff(kLegacyFalloff); }
void Light_SetAllLightsFalloffToInverseSquared() { SetEveryLightsFalloff(kInverseSquaredFalloff); }

// Checks in a fixed order: a null array, then the values, then the light, then the length. An
// array that is both too short and holds a 2.0 therefore reports the value and not the size.
void Light_SetFalloffTable(MonoObject* self, MonoArray* values)
{
    if (values == nullptr)
        ThrowArgumentException("input array is null");
    const int32_t count = ManagedArrayLength(values);
    dynamic_array<float> samples(kMemTempAlloc);
    // Can stay uninitialized, because the loop writes each slot before the samples are read, or
    // throws first.
    samples.resize_uninitialized(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const float value = *static_cast<const float*>(ManagedArrayElementAddress(values, i, sizeof(float)));
        // Both ends belong to the range. The message names the position of the first offending
        // entry and not its value: {0.2, 1.5, -1.0} reports index 1.
        if (value < 0.0f || value > 1.0f)
            ThrowArgumentException("Falloff table index %d is outside of range 0.0 to 1.0", i);
        samples[static_cast<size_t>(i)] = value;
    }
    Light& light = Self(self);
    // Has to come before the samples are written, so that others still holding the shared data
    // keep the old curve. It also runs for a table that the length check below then refuses.
    light.EnsureUniqueLightData();
    // The length is judged by SetFalloffSamples, whose false becomes the exception. A table of 13
    // values fits; 12 or 14 do not.
    if (!light.SetFalloffSamples(samples.data(), count))
        ThrowArgumentException("Array size mismatch, table size should be %d.", kLightFalloffSampleCount);
}

// Collects the matching lights natively first, so the managed array can be made at its final size.
// Without a registry the list stays empty and the result is an empty array; null means that the
// class or the array was not to be had.
MonoArray* Light_GetLights(int32_t type, int32_t layer)
{
    dynamic_array<Light*> lights(kMemTempAlloc);
    if (const LightRegistry* registry = GetLightRegistry())
        registry->GetLights(static_cast<LightType>(type), layer, lights);
    MonoClass* lightClass = GetManagedClassForNativeType(Light::GetStaticTypeRecord());
    MonoArray* array = lightClass != nullptr ? NewManagedArray(lightClass, sizeof(void*), lights.size()) : nullptr;
    if (array == nullptr)
        return nullptr;
    // Elements get the light's existing wrapper, or a new one if it has none yet, in the order the
    // registry listed the lights.
    for (size_t i = 0; i < lights.size(); ++i)
        SetManagedArrayObjectElement(array, static_cast<int32_t>(i), GetOrCreateManagedObject(lights[i]));
    return array;
}

// ---- Newer table.

int32_t Light_get_type(MonoObject* self) { return static_cast<int32_t>(Self(self).GetType()); }
void Light_set_type(MonoObject* self, int32_t type) { Self(self).SetType(static_cast<LightType>(type)); }

// Writes the colour through the pointer, which is why the call is listed under a name ending in
// _Injected and returns nothing.
void Light_get_color(MonoObject* self, ColorRGBA* result) { *result = Self(self).GetColor(); }
void Light_set_color(MonoObject* self, const ColorRGBA* value) { Self(self).SetColor(*value); }

float Light_get_intensity(MonoObject* self) { return Self(self).GetIntensity(); }
void Light_set_intensity(MonoObject* self, float value) { Self(self).SetIntensity(value); }

float Light_get_spotAngle(MonoObject* self) { return Self(self).GetSpotAngle(); }
void Light_set_spotAngle(MonoObject* self, float value) { Self(self).SetSpotAngle(value); }

// An area light reaches as far as its size and intensity say, whatever its stored range.
float Light_get_range(MonoObject* self) { return Self(self).GetLightData().GetEffectiveRange(); }
// Changes the stored range, while the getter returns the effective one. For an area light the
// value read back can therefore differ from the one just set.
void Light_set_range(MonoObject* self, float value) { Self(self).SetRange(value); }

float Light_get_colorTemperature(MonoObject* self) { return Self(self).GetLightData().colorTemperature; }
// Stored directly in the data, where colour, intensity and spot angle go through setters of the
// light. Work that a change of temperature should bring would have to be added here.
void Light_set_colorTemperature(MonoObject* self, float value) { Self(self).GetWritableLightData().colorTemperature = value; }

float Light_get_bounceIntensity(MonoObject* self) { return Self(self).GetLightData().bounceIntensity; }
void Light_set_bounceIntensity(MonoObject* self, float value) { Self(self).GetWritableLightData().bounceIntensity = value; }

int32_t Light_get_shadowCustomResolution(MonoObject* self) { return Self(self).GetLightData().shadows.m_CustomResolution; }
// Stored as given; the limits of -1 to 3 belong to shadowResolution alone.
void Light_set_shadowCustomResolution(MonoObject* self, int32_t value) { Self(self).GetWritableLightData().shadows.m_CustomResolution = value; }

float Light_get_shadowBias(MonoObject* self) { return Self(self).GetLightData().shadows.m_Bias; }
// The bias, the normal bias and the near plane are stored as they come, without the clamp and
// warning that the shadow strength has.
void Light_set_shadowBias(MonoObject* self, float value) { Self(self).GetWritableLightData().shadows.m_Bias = value; }

float Light_get_shadowNormalBias(MonoObject* self) { return Self(self).GetLightData().shadows.m_NormalBias; }
void Light_set_shadowNormalBias(MonoObject* self, float value) { Self(self).GetWritableLightData().shadows.m_NormalBias = value; }

float Light_get_shadowNearPlane(MonoObject* self) { return Self(self).GetLightData().shadows.m_NearPlane; }
void Light_set_shadowNearPlane(MonoObject* self, float value) { Self(self).GetWritableLightData().shadows.m_NearPlane = value; }

int32_t Light_get_cullingMask(MonoObject* self) { return Self(self).GetLightData().cullingMask; }
// The mask crosses as a signed integer, so one with all 32 bits set arrives as -1. It goes through
// the light's setter and not straight into the data.
void Light_set_cullingMask(MonoObject* self, int32_t value) { Self(self).SetCullingMask(value); }

// The managed structure has the native one's five values in the same order and layout.
static_assert(sizeof(LightBakingOutput) == 20, "the baking output crosses as four ints and a bool");
// Copies the whole struct into managed memory, so the size assert above matters: four ints take 16
// bytes and the bool is padded to 4 more. If the native struct grew alone, this copy would write
// past the managed one.
void Light_get_bakingOutput(MonoObject* self, LightBakingOutput* result) { *result = Self(self).GetLightData().bakingOutput; }
void Light_set_bakingOutput(MonoObject* self, const LightBakingOutput* value) { Self(self).SetBakingOutput(*value); }

MonoObject* Light_get_flare(MonoObject* self) { return GetOrCreateManagedObject(Self(self).GetFlare()); }
// Resolved as a plain Object, so this code does not depend on the flare's own class.
void Light_set_flare(MonoObject* self, MonoObject* flare) { Self(self).SetFlare(NativeOfManaged<Object>(flare)); }

// clang-format off
#define MORIX_LIGHT_CALLS(CALL) \
    CALL("Light", get_shadows, Light_get_shadows) \
    CALL("Light", set_shadows, Light_set_shadows) \
    CALL("Light", get_shadowStrength, Light_get_shadowStrength) \
    CALL("Light", set_shadowStrength, Light_set_shadowStrength) \
    CALL("Light", get_shadowResolution, Light_get_shadowResolution) \
    CALL("Light", set_shadowResolution, Light_set_shadowResolution) \
    CALL("Light", get_cookieSize, Light_get_cookieSize) \
    CALL("Light", set_cookieSize, Light_set_cookieSize) \
    CALL("Light", get_renderMode, Light_get_renderMode) \
    CALL("Light", set_renderMode, Light_set_renderMode) \
    CALL("Light", get_cookie, Light_get_cookie) \
    CALL("Light", set_cookie, Light_set_cookie) \
    CALL("Light", get_shadowSoftness, Light_get_shadowSoftness) \
    CALL("Light", set_shadowSoftness, Light_set_shadowSoftness) \
    CALL("Light", get_shadowSoftnessFade, Light_get_shadowSoftnessFade) \
    CALL("Light", set_shadowSoftnessFade, Light_set_shadowSoftnessFade) \
    CALL("Light", get_pixelLightCount, Light_get_pixelLightCount) \
    CALL("Light", set_pixelLightCount, Light_set_pixelLightCount) \
    CALL("Light", GetCommandBuffers, Light_GetCommandBuffers) \
    CALL("Light", get_commandBufferCount, Light_get_commandBufferCount) \
    CALL("Light", AddCommandBuffer, Light_AddCommandBuffer) \
    CALL("Light", RemoveCommandBuffer, Light_RemoveCommandBuffer) \
    CALL("Light", RemoveCommandBuffers, Light_RemoveCommandBuffers) \
    CALL("Light", RemoveAllCommandBuffers, Light_RemoveAllCommandBuffers) \
    CALL("Light", SetAllLightsFalloffToMorixLegacy, Light_SetAllLightsFalloffToMorixLegacy) \
    CALL("Light", SetAllLightsFalloffToInverseSquared, Light_SetAllLightsFalloffToInverseSquared) \
    CALL("Light", SetFalloffTable, Light_SetFalloffTable) \
    CALL("Light", GetLights, Light_GetLights)
// Colour and baking output are listed under names ending in _Injected, the calls whose values
// travel by pointer. The managed declarations need those names and a by-reference parameter.
#define MORIX_LIGHT_NEWER_CALLS(CALL) \
    CALL("Light", get_type, Light_get_type) \
    CALL("Light", set_type, Light_set_type) \
    CALL("Light", get_color_Injected, Light_get_color) \
    CALL("Light", set_color_Injected, Light_set_color) \
    CALL("Light", get_intensity, Light_get_intensity) \
    CALL("Light", set_intensity, Light_set_intensity) \
    CALL("Light", get_spotAngle, Light_get_spotAngle) \
    CALL("Light", set_spotAngle, Light_set_spotAngle) \
    CALL("Light", get_range, Light_get_range) \
    CALL("Light", set_range, Light_set_range) \
    CALL("Light", get_colorTemperature, Light_get_colorTemperature) \
    CALL("Light", set_colorTemperature, Light_set_colorTemperature) \
    CALL("Light", get_bounceIntensity, Light_get_bounceIntensity) \
    CALL("Light", set_bounceIntensity, Light_set_bounceIntensity) \
    CALL("Light", get_shadowCustomResolution, Light_get_shadowCustomResolution) \
    CALL("Light", set_shadowCustomResolution, Light_set_shadowCustomResolution) \
    CALL("Light", get_shadowBias, Light_get_shadowBias) \
    CALL("Light", set_shadowBias, Light_set_shadowBias) \
    CALL("Light", get_shadowNormalBias, Light_get_shadowNormalBias) \
    CALL("Light", set_shadowNormalBias, Light_set_shadowNormalBias) \
    CALL("Light", get_shadowNearPlane, Light_get_shadowNearPlane) \
    CALL("Light", set_shadowNearPlane, Light_set_shadowNearPlane) \
    CALL("Light", get_cullingMask, Light_get_cullingMask) \
    CALL("Light", set_cullingMask, Light_set_cullingMask) \
    CALL("Light", get_bakingOutput_Injected, Light_get_bakingOutput) \
    CALL("Light", set_bakingOutput_Injected, Light_set_bakingOutput) \
    CALL("Light", get_flare, Light_get_flare) \
    CALL("Light", set_flare, Light_set_flare)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kLight, MORIX_LIGHT_CALLS)
MORIX_DEFINE_BINDING_TABLES(kLightNewer, MORIX_LIGHT_NEWER_CALLS)
} // namespace

// Enters the older list only. The newer properties stay unbound until the registrar below has run
// too.
void RegisterLightBindings() { RegisterInternalCallTable(kLightNames, kLightFunctions); }

// Kept apart because it runs as one step of the registrar shared with the lens flare, projector
// and other component calls, which fixes its place in the order.
void RegisterLightComponentBindings() { RegisterInternalCallTable(kLightNewerNames, kLightNewerFunctions); }
} // namespace morix
