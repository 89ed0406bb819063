// The internal calls of "MorixEngine.DynamicGI" and "MorixEngineInternal.GIDebugVisualisation":
// scripts steering realtime global illumination. The indirect scale and update threshold live
// in the current lightmap settings' GI settings (made the scene's own when read or written);
// the rest asks the realtime GI module, through its interface, and does nothing (a getter
// answers false or 0) while the module is not running, as in a player built without it. The
// debug view's calls work on the GI layer's debug state, through the record it installs while
// the state exists (and likewise do nothing without it). Main thread.

#include <cmath>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Color.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Rendering/Camera/GIDebugVisualisationHooks.h"
#include "Runtime/Rendering/LightingData/GISettings.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"

namespace morix
{
namespace
{
// Adapts script calls to three native targets: the GI settings, the realtime GI module's function
// table and the debug view's hook record. Each wrapper fetches its target afresh and tests it
// before use, and for the two tables it also tests the single entry it needs, so no pointer is
// kept between calls. Most values pass through unchanged; the indirect scale is clamped to this
// maximum, and the environment array is checked for length and copied. The two call lists at the
// end pair script method names with wrappers, and the two register functions hand over the
// resulting tables.
constexpr int kMaxIndirectScale = 5;

const RealtimeGIModuleInterface* RealtimeGI() { return GetRealtimeGIInterface(); }

float DynamicGI_get_indirectScale()
{
    const GISettings* settings = WritableGISettings();
    return settings != nullptr ? settings->m_IndirectOutputScale : 0.0f;
}

// NaN fails both tests and is stored as given.
void DynamicGI_set_indirectScale(float value)
{
    // Both bounds are allowed values: 0 and 5 pass silently, while 7.5 is logged and stored as 5,
    // and -1 is logged and stored as 0.
    if (value < 0.0f || value > static_cast<float>(kMaxIndirectScale))
    {
        // Logged before the clamp, so the message shows the script's own value. The warning
        // appears even when there are no settings to write to.
        MORIX_LOG_WARNING("Clamping DynamicGI.indirectScale to 0-%i range, was set to %f.", kMaxIndirectScale, static_cast<double>(value));
        value = value < 0.0f ? 0.0f : static_cast<float>(kMaxIndirectScale);
    }
    if (GISettings* settings = WritableGISettings())
        settings->m_IndirectOutputScale = value;
}

float DynamicGI_get_updateThreshold()
{
    const GISettings* settings = WritableGISettings();
    return settings != nullptr ? settings->m_TemporalCoherenceThreshold : 0.0f;
}
// Unlike the indirect scale, the threshold is stored without a range check, so whoever reads the
// field must cope with any float.
void DynamicGI_set_updateThreshold(float value)
{
    if (GISettings* settings = WritableGISettings())
        settings->m_TemporalCoherenceThreshold = value;
}

// False means either "still converging" or "no module to ask", so a script that loops until this
// turns true would not finish while the module is absent.
bool DynamicGI_get_isConverged()
{
    const RealtimeGIModuleInterface* gi = RealtimeGI();
    return gi != nullptr && gi->IsConverged != nullptr && gi->IsConverged();
}

bool DynamicGI_get_synchronousMode()
{
    const RealtimeGIModuleInterface* gi = RealtimeGI();
    return gi != nullptr && gi->GetSynchronousMode != nullptr && gi->GetSynchronousMode();
}
// Without the module the request is dropped, not remembered: the getter goes on answering false,
// and the script has to set the mode again once the module runs.
void DynamicGI_set_synchronousMode(bool synchronous)
{
    const RealtimeGIModuleInterface* gi = RealtimeGI();
    if (gi != nullptr && gi->SetSynchronousMode != nullptr)
        gi->SetSynchronousMode(synchronous);
}

// The module is tested first, so without it even an array of the wrong length is accepted
// silently. With it, a null array skips the length check and reaches the module as an empty buffer
// of size 0.
void DynamicGI_SetEnvironmentData(MonoArray* values)
{
    const RealtimeGIModuleInterface* gi = RealtimeGI();
    if (gi == nullptr || gi->SetEnvironmentData == nullptr)
        return;
    dynamic_array<float> copied(kMemTempAlloc);
    if (values != nullptr)
    {
        // A module that offers no resolution entry counts as resolution 0, which leaves an empty
        // array as the only one that passes. At resolution 64 the count is 64 * 64 * 24 = 98304
        // floats. The first factor is widened to 64 bits because the product leaves the 32-bit
        // range above a resolution of 9459.
        const int32_t resolution = gi->GetEnvironmentFaceResolution != nullptr ? gi->GetEnvironmentFaceResolution() : 0;
        // Six faces of N x N texels, four floats each.
        const int64_t expected = static_cast<int64_t>(resolution) * resolution * 24;
        const int32_t length = ManagedArrayLength(values);
        if (length != expected)
            ThrowArgumentException("Array size is wrong. It must have %d elements. The resolution of each face is %dx%d texels.",
                                   static_cast<int32_t>(expected), resolution, resolution);
        // The length has been matched by now, so the range from element 0 to element 0 plus length
        // covers exactly the managed array. The module is then given the native copy and not the
        // managed memory.
        copied.assign(static_cast<const float*>(ManagedArrayElementAddress(values, 0, sizeof(float))),
                      static_cast<const float*>(ManagedArrayElementAddress(values, 0, sizeof(float))) + length);
    }
    // A false answer from the module reaches the script as an exception, so a failed upload is not
    // silent.
    if (!gi->SetEnvironmentData(copied.data(), copied.size()))
        ThrowArgumentException("Failed setting GI environment data: Memory allocation failure.");
}

// The colour is read only after the module test, and must then point to a valid value. The
// renderer is resolved merely as an Object, so its kind is not checked here.
void DynamicGI_INTERNAL_CALL_SetEmissive(MonoObject* renderer, const ColorRGBA* color)
{
    const RealtimeGIModuleInterface* gi = RealtimeGI();
    if (gi == nullptr || gi->SetEmissive == nullptr)
        return;
    const float rgba[4] = {color->r, color->g, color->b, color->a};
    gi->SetEmissive(NativeOfManaged<Object>(renderer), rgba);
}

// The two steps are independent: the ambient environment is updated even when no GI module runs,
// and the module's identifiers are reset even when there are no render settings.
void DynamicGI_UpdateEnvironment()
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->UpdateEnvironmentLighting();
    const RealtimeGIModuleInterface* gi = RealtimeGI();
    if (gi != nullptr && gi->ResetEnvironmentIdentifiers != nullptr)
        gi->ResetEnvironmentIdentifiers();
}

// ---- The debug view: the GI layer's debug state, through the record it installs while the
// state exists.

const GIDebugVisualisationHooks* DebugHooks() { return GetGIDebugVisualisationHooks(); }

// An answer of 0 does not tell a missing debug state from a texture type whose number is 0.
int32_t GIDebugVisualisation_get_texType()
{
    const GIDebugVisualisationHooks* hooks = DebugHooks();
    return hooks != nullptr && hooks->GetTextureType != nullptr ? hooks->GetTextureType() : 0;
}
void GIDebugVisualisation_set_texType(int32_t type)
{
    if (const GIDebugVisualisationHooks* hooks = DebugHooks(); hooks != nullptr && hooks->SetTextureType != nullptr)
        hooks->SetTextureType(type);
}

bool GIDebugVisualisation_get_cycleMode()
{
    const GIDebugVisualisationHooks* hooks = DebugHooks();
    return hooks != nullptr && hooks->GetCycleMode != nullptr && hooks->GetCycleMode();
}

void GIDebugVisualisation_PlayCycleMode()
{
    if (const GIDebugVisualisationHooks* hooks = DebugHooks(); hooks != nullptr && hooks->PlayCycleMode != nullptr)
        hooks->PlayCycleMode();
}

void GIDebugVisualisation_PauseCycleMode()
{
    if (const GIDebugVisualisationHooks* hooks = DebugHooks(); hooks != nullptr && hooks->PauseCycleMode != nullptr)
        hooks->PauseCycleMode();
}

void GIDebugVisualisation_StopCycleMode()
{
    if (const GIDebugVisualisationHooks* hooks = DebugHooks(); hooks != nullptr && hooks->StopCycleMode != nullptr)
        hooks->StopCycleMode();
}

// Reads a separate hook from the cycle mode getter, so being paused and being in cycle mode are
// two answers that a script has to combine itself.
bool GIDebugVisualisation_get_pauseCycleMode()
{
    const GIDebugVisualisationHooks* hooks = DebugHooks();
    return hooks != nullptr && hooks->GetCyclePaused != nullptr && hooks->GetCyclePaused();
}

// The count goes to the hook as given, with no check of sign or size here.
void GIDebugVisualisation_CycleSkipInstances(int32_t count)
{
    if (const GIDebugVisualisationHooks* hooks = DebugHooks(); hooks != nullptr && hooks->CycleSkipInstances != nullptr)
        hooks->CycleSkipInstances(count);
}

void GIDebugVisualisation_CycleSkipSystems(int32_t count)
{
    if (const GIDebugVisualisationHooks* hooks = DebugHooks(); hooks != nullptr && hooks->CycleSkipSystems != nullptr)
        hooks->CycleSkipSystems(count);
}

// The runtime input textures are rebuilt, and the view's texture fetched anew.
void GIDebugVisualisation_ResetRuntimeInputTextures()
{
    // The debug state gates the whole call: without it the module's input textures are not reset
    // either, although the module itself may be running.
    const GIDebugVisualisationHooks* hooks = DebugHooks();
    if (hooks == nullptr)
        return;
    const RealtimeGIModuleInterface* gi = RealtimeGI();
    if (gi != nullptr && gi->ResetRuntimeInputTextures != nullptr)
        gi->ResetRuntimeInputTextures();
    // Comes after the module's reset, so that the view does not fetch its texture again from
    // inputs that are about to be replaced.
    if (hooks->ResetTexture != nullptr)
        hooks->ResetTexture();
}

// clang-format off
#define MORIX_DYNAMIC_GI_CALLS(CALL) \
    CALL("DynamicGI", get_indirectScale, DynamicGI_get_indirectScale) \
    CALL("DynamicGI", set_indirectScale, DynamicGI_set_indirectScale) \
    CALL("DynamicGI", get_updateThreshold, DynamicGI_get_updateThreshold) \
    CALL("DynamicGI", set_updateThreshold, DynamicGI_set_updateThreshold) \
    CALL("DynamicGI", get_isConverged, DynamicGI_get_isConverged) \
    CALL("DynamicGI", get_synchronousMode, DynamicGI_get_synchronousMode) \
    CALL("DynamicGI", set_synchronousMode, DynamicGI_set_synchronousMode) \
    CALL("DynamicGI", SetEnvironmentData, DynamicGI_SetEnvironmentData) \
    CALL("DynamicGI", INTERNAL_CALL_SetEmissive, DynamicGI_INTERNAL_CALL_SetEmissive) \
    CALL("DynamicGI", UpdateEnvironment, DynamicGI_UpdateEnvironment)
// Entries carry no class name, unlike the list above, because the name macro below writes the full
// prefix, which lies in another namespace. For example, get_texType becomes
// "MorixEngineInternal.GIDebugVisualisation::get_texType".
#define MORIX_GI_DEBUG_CALLS(CALL) \
    CALL(get_texType, GIDebugVisualisation_get_texType) \
    CALL(set_texType, GIDebugVisualisation_set_texType) \
    CALL(get_cycleMode, GIDebugVisualisation_get_cycleMode) \
    CALL(PlayCycleMode, GIDebugVisualisation_PlayCycleMode) \
    CALL(PauseCycleMode, GIDebugVisualisation_PauseCycleMode) \
    CALL(StopCycleMode, GIDebugVisualisation_StopCycleMode) \
    CALL(get_pauseCycleMode, GIDebugVisualisation_get_pauseCycleMode) \
    CALL(CycleSkipInstances, GIDebugVisualisation_CycleSkipInstances) \
    CALL(CycleSkipSystems, GIDebugVisualisation_CycleSkipSystems) \
    CALL(ResetRuntimeInputTextures, GIDebugVisualisation_ResetRuntimeInputTextures)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kDynamicGI, MORIX_DYNAMIC_GI_CALLS)

#define MORIX_GI_DEBUG_NAME(method, function) "MorixEngineInternal.GIDebugVisualisation::" #method,
#define MORIX_GI_DEBUG_FUNCTION(method, function) reinterpret_cast<const void*>(&function),
const char* const kGIDebugNames[] = {MORIX_GI_DEBUG_CALLS(MORIX_GI_DEBUG_NAME) nullptr};
// Built from the same list as the names, so equal indices belong together and both arrays end in a
// null entry. The cast drops the signature, so the compiler cannot notice a wrapper whose
// parameters differ from the managed declaration.
const void* const kGIDebugFunctions[] = {MORIX_GI_DEBUG_CALLS(MORIX_GI_DEBUG_FUNCTION) nullptr};
#undef MORIX_GI_DEBUG_NAME
#undef MORIX_GI_DEBUG_FUNCTION
} // namespace

void RegisterDynamicGIBindings() { RegisterInternalCallTable(kDynamicGINames, kDynamicGIFunctions); }

// Registers the debug view apart from DynamicGI, from the two arrays written out above instead of
// a pair made by the shared table macro.
void RegisterGIDebugVisualisationBindings() { RegisterInternalCallTable(kGIDebugNames, kGIDebugFunctions); }
} // namespace morix
