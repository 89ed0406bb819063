// The script properties of "MorixEngine.RenderSettings" over the active scene's render settings:
// a getter answers the stored field, a setter hands the value to the manager's own setter, which
// re-applies the fog, rebuilds the ambient light or tells the lights and probes, and nothing
// else. "ambientLight" is the older name of "ambientSkyColor": both read and write one colour.
//
// Scripts run once a scene is loaded. Should one run before, a getter answers zero (null for
// objects), a setter changes nothing, and the first such call logs an error.
//
// Main thread.

#include "Runtime/Mono/Bindings/Graphics/RenderSettingsBindings.h"

#include <cstdint>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Color.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/Culling/LightCulling.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"

namespace morix
{
namespace
{
// Exposes the render settings as static script properties, so no wrapper takes an object. Each one
// calls Settings() for the current manager and tests the result, since null is an ordinary answer
// before a scene exists. Two lists describe the plain fields and the colours, and two macros turn
// each entry into a getter and a setter; the skybox and the sun are written by hand because they
// convert between managed and native objects. The call list then binds all these functions to
// their script names, and the register function hands the tables over.
RenderSettings* Settings()
{
    // Looked up on each call and not cached, so a property access works on whatever settings are
    // current at that moment.
    RenderSettings* settings = GetRenderSettings();
    // One flag serves all properties, since every wrapper comes through this function. It lives as
    // long as the program and is not reset here, so a second period without settings passes
    // without a message. It has no lock, which relies on the calls staying on one thread.
    static bool s_Reported = false;
    if (settings == nullptr && !s_Reported)
    {
        // Set on the first miss, so a script that reads a property every frame does not flood the
        // log.
        s_Reported = true;
        MORIX_LOG_ERROR("RenderSettings are used before a scene is loaded: reads answer nothing and changes are ignored");
    }
    // Null is returned even after the error was logged, so callers have to test the pointer
    // themselves, as all the wrappers below do.
    return settings;
}

// One getter and setter pair per plain field: property, type, getter, setter.
// clang-format off
#define MORIX_RENDER_SETTINGS_VALUES(VALUE) \
    VALUE(fog, bool, GetUseFog(), SetUseFog(value)) \
    VALUE(fogMode, int32_t, GetFogMode(), SetFogMode(static_cast<FogMode>(value))) \
    VALUE(fogDensity, float, GetFogDensity(), SetFogDensity(value)) \
    VALUE(fogStartDistance, float, GetLinearFogStart(), SetLinearFogStart(value)) \
    VALUE(fogEndDistance, float, GetLinearFogEnd(), SetLinearFogEnd(value)) \
    VALUE(ambientMode, int32_t, GetAmbientMode(), SetAmbientMode(static_cast<AmbientMode>(value))) \
    VALUE(ambientIntensity, float, GetAmbientIntensity(), SetAmbientIntensity(value)) \
    VALUE(reflectionIntensity, float, GetReflectionIntensity(), SetReflectionIntensity(value)) \
    VALUE(reflectionBounces, int32_t, GetReflectionBounces(), SetReflectionBounces(value)) \
    VALUE(defaultReflectionMode, int32_t, GetDefaultReflectionMode(), SetDefaultReflectionMode(static_cast<DefaultReflectionMode>(value))) \
    VALUE(defaultReflectionResolution, int32_t, GetDefaultReflectionResolution(), SetDefaultReflectionResolution(value)) \
    VALUE(haloStrength, float, GetHaloStrength(), SetHaloStrength(value)) \
    VALUE(flareStrength, float, GetFlareStrength(), SetFlareStrength(value)) \
    VALUE(flareFadeSpeed, float, GetFlareFadeSpeed(), SetFlareFadeSpeed(value))
// Colours, passed by reference: property, getter, setter.
#define MORIX_RENDER_SETTINGS_COLORS(COLOR) \
    COLOR(fogColor, GetFogColor(), SetFogColor(*value)) \
    COLOR(ambientSkyColor, GetAmbientSkyColor(), SetAmbientSkyColor(*value)) \
    COLOR(ambientLight, GetAmbientSkyColor(), SetAmbientSkyColor(*value)) \
    COLOR(ambientEquatorColor, GetAmbientEquatorColor(), SetAmbientEquatorColor(*value)) \
    COLOR(ambientGroundColor, GetAmbientGroundColor(), SetAmbientGroundColor(*value)) \
    COLOR(subtractiveShadowColor, GetSubtractiveShadowColor(), SetSubtractiveShadowColor(*value))
// clang-format on

#define MORIX_RENDER_SETTINGS_VALUE(property, Type, getter, setter)                                                                        \
    Type RenderSettings_get_##property()                                                                                                   \
    {                                                                                                                                      \
        const RenderSettings* settings = Settings();                                                                                       \
        return settings != nullptr ? static_cast<Type>(settings->getter) : Type();                                                         \
    }                                                                                                                                      \
    void RenderSettings_set_##property(Type value)                                                                                         \
    {                                                                                                                                      \
        if (RenderSettings* settings = Settings())                                                                                         \
            settings->setter;                                                                                                              \
    }
// Expands to one function pair per entry. For fogMode this gives RenderSettings_get_fogMode, which
// casts GetFogMode() to int32_t, and RenderSettings_set_fogMode(int32_t value), which runs
// SetFogMode with the value cast to FogMode. The setter expressions in the list name the parameter
// directly, so it must stay called "value". Without settings a getter answers Type(), which is
// false for bool and 0 for numbers. Integers become enums without a range check, and limits, if
// any, are left to the manager's setters.
MORIX_RENDER_SETTINGS_VALUES(MORIX_RENDER_SETTINGS_VALUE)
#undef MORIX_RENDER_SETTINGS_VALUE

#define MORIX_RENDER_SETTINGS_COLOR(property, getter, setter)                                                                              \
    void RenderSettings_get_##property(ColorRGBA* result)                                                                                  \
    {                                                                                                                                      \
        const RenderSettings* settings = Settings();                                                                                       \
        *result = settings != nullptr ? settings->getter : ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);                                             \
    }                                                                                                                                      \
    void RenderSettings_set_##property(const ColorRGBA* value)                                                                             \
    {                                                                                                                                      \
        if (RenderSettings* settings = Settings())                                                                                         \
            settings->setter;                                                                                                              \
    }
MORIX_RENDER_SETTINGS_COLORS(MORIX_RENDER_SETTINGS_COLOR)
#undef MORIX_RENDER_SETTINGS_COLOR

MonoObject* RenderSettings_get_skybox()
{
    // Written by hand because the field is an object: the native material has to be turned into
    // its managed counterpart, which the value macro's plain cast cannot do.
    const RenderSettings* settings = Settings();
    // The null for missing settings looks the same to a script as settings that hold no skybox;
    // only the logged error tells them apart.
    return settings != nullptr ? GetOrCreateManagedObject(settings->GetSkyboxMaterial()) : nullptr;
}
void RenderSettings_set_skybox(MonoObject* material)
{
    // The native material is resolved only when settings exist, and is handed to the manager
    // without a test here. Its setter therefore has to accept whatever the conversion gives for a
    // null or destroyed script object.
    if (RenderSettings* settings = Settings())
        settings->SetSkyboxMaterial(NativeOfManaged<Material>(material));
}

// The light set as the sun, else the brightest directional light.
MonoObject* RenderSettings_get_sun() { return Settings() != nullptr ? GetOrCreateManagedObject(FindSunLight()) : nullptr; }
// Not a mirror of the getter: this stores a choice, while the getter asks FindSunLight for the
// light in effect. After a script sets the sun to null, reading the property can still give a
// light, namely the brightest directional one. The getter uses the settings only as a test, so it
// does not search for lights before a scene is loaded.
void RenderSettings_set_sun(MonoObject* light)
{
    // Without settings the choice is dropped and not kept for the scene that loads later, so a
    // script has to set the sun again afterwards.
    if (RenderSettings* settings = Settings())
    {
        // The kind of light is not checked here, so a light that is not directional can be chosen
        // too.
        const Light* sun = NativeOfManaged<Light>(light);
        // The sun is kept as an instance ID and not as a pointer, so the settings hold no address
        // that could outlive the light. A null light becomes ID 0, which clears the choice.
        settings->SetSun(sun != nullptr ? sun->GetInstanceID() : 0);
    }
}

// clang-format off
#define MORIX_RENDER_SETTINGS_CALLS(CALL) \
    CALL("RenderSettings", get_fog, RenderSettings_get_fog) \
    CALL("RenderSettings", set_fog, RenderSettings_set_fog) \
    CALL("RenderSettings", get_fogMode, RenderSettings_get_fogMode) \
    CALL("RenderSettings", set_fogMode, RenderSettings_set_fogMode) \
    CALL("RenderSettings", get_fogColor_Injected, RenderSettings_get_fogColor) \
    CALL("RenderSettings", set_fogColor_Injected, RenderSettings_set_fogColor) \
    CALL("RenderSettings", get_fogDensity, RenderSettings_get_fogDensity) \
    CALL("RenderSettings", set_fogDensity, RenderSettings_set_fogDensity) \
    CALL("RenderSettings", get_fogStartDistance, RenderSettings_get_fogStartDistance) \
    CALL("RenderSettings", set_fogStartDistance, RenderSettings_set_fogStartDistance) \
    CALL("RenderSettings", get_fogEndDistance, RenderSettings_get_fogEndDistance) \
    CALL("RenderSettings", set_fogEndDistance, RenderSettings_set_fogEndDistance) \
    CALL("RenderSettings", get_ambientMode, RenderSettings_get_ambientMode) \
    CALL("RenderSettings", set_ambientMode, RenderSettings_set_ambientMode) \
    CALL("RenderSettings", get_ambientSkyColor_Injected, RenderSettings_get_ambientSkyColor) \
    CALL("RenderSettings", set_ambientSkyColor_Injected, RenderSettings_set_ambientSkyColor) \
    CALL("RenderSettings", get_ambientLight_Injected, RenderSettings_get_ambientLight) \
    CALL("RenderSettings", set_ambientLight_Injected, RenderSettings_set_ambientLight) \
    CALL("RenderSettings", get_ambientEquatorColor_Injected, RenderSettings_get_ambientEquatorColor) \
    CALL("RenderSettings", set_ambientEquatorColor_Injected, RenderSettings_set_ambientEquatorColor) \
    CALL("RenderSettings", get_ambientGroundColor_Injected, RenderSettings_get_ambientGroundColor) \
    CALL("RenderSettings", set_ambientGroundColor_Injected, RenderSettings_set_ambientGroundColor) \
    CALL("RenderSettings", get_ambientIntensity, RenderSettings_get_ambientIntensity) \
    CALL("RenderSettings", set_ambientIntensity, RenderSettings_set_ambientIntensity) \
    CALL("RenderSettings", get_subtractiveShadowColor_Injected, RenderSettings_get_subtractiveShadowColor) \
    CALL("RenderSettings", set_subtractiveShadowColor_Injected, RenderSettings_set_subtractiveShadowColor) \
    CALL("RenderSettings", get_skybox, RenderSettings_get_skybox) \
    CALL("RenderSettings", set_skybox, RenderSettings_set_skybox) \
    CALL("RenderSettings", get_sun, RenderSettings_get_sun) \
    CALL("RenderSettings", set_sun, RenderSettings_set_sun) \
    CALL("RenderSettings", get_reflectionIntensity, RenderSettings_get_reflectionIntensity) \
    CALL("RenderSettings", set_reflectionIntensity, RenderSettings_set_reflectionIntensity) \
    CALL("RenderSettings", get_reflectionBounces, RenderSettings_get_reflectionBounces) \
    CALL("RenderSettings", set_reflectionBounces, RenderSettings_set_reflectionBounces) \
    CALL("RenderSettings", get_defaultReflectionMode, RenderSettings_get_defaultReflectionMode) \
    CALL("RenderSettings", set_defaultReflectionMode, RenderSettings_set_defaultReflectionMode) \
    CALL("RenderSettings", get_defaultReflectionResolution, RenderSettings_get_defaultReflectionResolution) \
    CALL("RenderSettings", set_defaultReflectionResolution, RenderSettings_set_defaultReflectionResolution) \
    CALL("RenderSettings", get_haloStrength, RenderSettings_get_haloStrength) \
    CALL("RenderSettings", set_haloStrength, RenderSettings_set_haloStrength) \
    CALL("RenderSettings", get_flareStrength, RenderSettings_get_flareStrength) \
    CALL("RenderSettings", set_flareStrength, RenderSettings_set_flareStrength) \
    CALL("RenderSettings", get_flareFadeSpeed, RenderSettings_get_flareFadeSpeed) \
    CALL("RenderSettings", set_flareFadeSpeed, RenderSettings_set_flareFadeSpeed)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kRenderSettings, MORIX_RENDER_SETTINGS_CALLS)
} // namespace

// Script names and wrapper names differ for the colours: those calls are bound with the suffix
// "_Injected", so set_fogColor_Injected leads to RenderSettings_set_fogColor, which takes its
// colour by pointer. The plain fields, the skybox and the sun are bound without a suffix. An entry
// added to the value or colour list creates the functions only; scripts can reach them once the
// call list names them too.
void RegisterRenderSettingsBindings() { RegisterInternalCallTable(kRenderSettingsNames, kRenderSettingsFunctions); }
} // namespace morix
