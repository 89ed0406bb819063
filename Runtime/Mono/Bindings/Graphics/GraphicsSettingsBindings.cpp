// The internal calls of "MorixEngine.Rendering.GraphicsSettings", all static, over the graphics
// settings manager (its stand-in while none is loaded): the transparency sort, the two light
// flags (a change refreshes every light), the built-in shader entries by type (a type outside
// the table reads the deferred shading entry), the pipeline asset and the shader defines of a
// tier. Main thread.

#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"

namespace morix
{
namespace
{
// Forwards managed properties and methods to the settings object, which is fetched anew in each
// call, so no pointer to it is kept between calls. Vectors cross by pointer and objects as managed
// wrappers. The custom shaders and the pipeline asset are held as instance IDs: a setter turns the
// wrapper into an ID, and a getter turns the ID back into an object and then a wrapper.
int32_t GraphicsSettings_get_transparencySortMode() { return GetGraphicsSettings().GetTransparencySortMode(); }
void GraphicsSettings_set_transparencySortMode(TransparencySortMode mode)
{
    GraphicsSettings& settings = GetGraphicsSettings();
    // An unchanged mode does not reach the setter, so whatever work a change brings is not done
    // for nothing. The other setters here pass every value on.
    if (settings.GetTransparencySortMode() != mode)
        settings.SetTransparencySortMode(mode);
}
// The axis comes back through the pointer and not as a return value, so result has to point to a
// vector the call may write.
void GraphicsSettings_INTERNAL_get_transparencySortAxis(Vector3f* result) { *result = GetGraphicsSettings().GetTransparencySortAxis(); }
void GraphicsSettings_INTERNAL_set_transparencySortAxis(const Vector3f* axis) { GetGraphicsSettings().SetTransparencySortAxis(*axis); }

bool GraphicsSettings_get_lightsUseLinearIntensity() { return GetGraphicsSettings().GetLightsUseLinearIntensity(); }
// Nothing is compared here: the value is passed on even when it equals the current one, and
// telling a real change from a repeat is left to the settings object.
void GraphicsSettings_set_lightsUseLinearIntensity(bool value) { GetGraphicsSettings().SetLightsUseLinearIntensity(value); }
bool GraphicsSettings_get_lightsUseColorTemperature() { return GetGraphicsSettings().GetLightsUseColorTemperature(); }
void GraphicsSettings_set_lightsUseColorTemperature(bool value) { GetGraphicsSettings().SetLightsUseColorTemperature(value); }

int32_t GraphicsSettings_GetShaderMode(int32_t type) { return GetGraphicsSettings().GetBuiltinShaderSettings(type).m_Mode; }
void GraphicsSettings_SetShaderMode(int32_t type, BuiltinShaderMode mode)
{
    // Writes through the reference into the entry itself. GetShaderMode uses the same accessor, so
    // a type that falls back to another entry on reading falls back to that same entry on writing.
    GetGraphicsSettings().GetBuiltinShaderSettings(type).m_Mode = mode;
}
MonoObject* GraphicsSettings_GetCustomShader(int32_t type)
{
    // Goes through GetShader and not m_Shader, because the field holds an instance ID while the
    // wrapper needs the object.
    return GetOrCreateManagedObject(GetGraphicsSettings().GetBuiltinShaderSettings(type).GetShader());
}
void GraphicsSettings_SetCustomShader(int32_t type, MonoObject* shader)
{
    // Keeps the ID and no pointer, so the shader is looked up when it is read. m_Mode stays as it
    // was; the shader and the mode of an entry are set by separate calls.
    GetGraphicsSettings().GetBuiltinShaderSettings(type).m_Shader = GetInstanceIDOfManagedObject(shader);
}

// Asks for the loaded manager directly, where the other calls go through GetGraphicsSettings, so
// scripts get no wrapper for the object that serves while none is loaded.
MonoObject* GraphicsSettings_GetGraphicsSettings() { return GetOrCreateManagedObject(GetLoadedGraphicsSettings()); }

MonoObject* GraphicsSettings_get_INTERNAL_renderPipelineAsset()
{
    const InstanceID asset = GetGraphicsSettings().GetRenderPipeline();
    // ID 0 means that no pipeline asset is set and gives null without a lookup. Any other ID is
    // looked up again on each call.
    return asset != 0 ? GetOrCreateManagedObject(DereferenceInstanceID(asset)) : nullptr;
}
void GraphicsSettings_set_INTERNAL_renderPipelineAsset(MonoObject* asset)
{
    GetGraphicsSettings().SetRenderPipeline(GetInstanceIDOfManagedObject(asset));
}

// Both arguments are plain integers, so swapping tier and define would still compile; keep the
// order.
bool GraphicsSettings_HasShaderDefineImpl(int32_t tier, int32_t define) { return GetGraphicsSettings().HasShaderDefine(tier, define); }

// clang-format off
#define MORIX_GRAPHICS_SETTINGS_CALLS(CALL) \
    CALL("Rendering.GraphicsSettings", get_transparencySortMode, GraphicsSettings_get_transparencySortMode) \
    CALL("Rendering.GraphicsSettings", set_transparencySortMode, GraphicsSettings_set_transparencySortMode) \
    CALL("Rendering.GraphicsSettings", INTERNAL_get_transparencySortAxis, GraphicsSettings_INTERNAL_get_transparencySortAxis) \
    CALL("Rendering.GraphicsSettings", INTERNAL_set_transparencySortAxis, GraphicsSettings_INTERNAL_set_transparencySortAxis) \
    CALL("Rendering.GraphicsSettings", get_lightsUseLinearIntensity, GraphicsSettings_get_lightsUseLinearIntensity) \
    CALL("Rendering.GraphicsSettings", set_lightsUseLinearIntensity, GraphicsSettings_set_lightsUseLinearIntensity) \
    CALL("Rendering.GraphicsSettings", get_lightsUseColorTemperature, GraphicsSettings_get_lightsUseColorTemperature) \
    CALL("Rendering.GraphicsSettings", set_lightsUseColorTemperature, GraphicsSettings_set_lightsUseColorTemperature) \
    CALL("Rendering.GraphicsSettings", GetShaderMode, GraphicsSettings_GetShaderMode) \
    CALL("Rendering.GraphicsSettings", SetShaderMode, GraphicsSettings_SetShaderMode) \
    CALL("Rendering.GraphicsSettings", GetCustomShader, GraphicsSettings_GetCustomShader) \
    CALL("Rendering.GraphicsSettings", SetCustomShader, GraphicsSettings_SetCustomShader) \
    CALL("Rendering.GraphicsSettings", GetGraphicsSettings, GraphicsSettings_GetGraphicsSettings) \
    CALL("Rendering.GraphicsSettings", get_INTERNAL_renderPipelineAsset, GraphicsSettings_get_INTERNAL_renderPipelineAsset) \
    CALL("Rendering.GraphicsSettings", set_INTERNAL_renderPipelineAsset, GraphicsSettings_set_INTERNAL_renderPipelineAsset) \
    CALL("Rendering.GraphicsSettings", HasShaderDefineImpl, GraphicsSettings_HasShaderDefineImpl)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kGraphicsSettings, MORIX_GRAPHICS_SETTINGS_CALLS)
} // namespace

// A new call needs its line in the macro list above: the managed class, the managed name, then the
// native function.
void RegisterGraphicsSettingsBindings() { RegisterInternalCallTable(kGraphicsSettingsNames, kGraphicsSettingsFunctions); }
} // namespace morix
