// The internal calls of "MorixEngine.LightmapSettings" that reset the manager, read and
// replace its lightmaps and read and set its lightmaps mode. A managed LightmapData holds its
// three textures (colour, directional, shadow mask) in the fields "m_Light", "m_Dir" and
// "m_ShadowMask"; the native entry holds their instance IDs in the same order. Replacing the
// lightmaps checks every element before anything changes. Without the manager a getter
// answers an empty array (mode 0) and a setter changes nothing. Main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/AwakeFromLoadMode.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/GraphicsBindings.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"

namespace morix
{
namespace
{
// Parallel to kLightmapDataMembers: one index from 0 to 2 picks a managed field here and the
// native member there, for example 1 pairs "m_Dir" with m_DirLightmap. Change both lists together,
// along with the bound of 3 in the loops that walk them.
constexpr const char* kLightmapDataFields[3] = {"m_Light", "m_Dir", "m_ShadowMask"};

// Pointers to members let the getter and the setter reach the three references of an entry by
// index, as entry.*kLightmapDataMembers[which].
PPtr<Texture2D> LightmapData::*const kLightmapDataMembers[3] = {&LightmapData::m_Lightmap, &LightmapData::m_DirLightmap,
                                                                &LightmapData::m_ShadowMask};

// Looks the field up by name on each call. Null comes back for a missing class or an absent field,
// so callers test the result before they touch the object.
MonoClassField* LightmapDataField(MonoClass* klass, int which)
{
    return klass != nullptr ? g_ScriptingRuntime.mono_class_get_field_from_name(klass, kLightmapDataFields[which]) : nullptr;
}

void LightmapSettings_Reset()
{
    if (LightmapSettings* settings = GetLightmapSettings())
    {
        // Values go back to their defaults first; AwakeFromLoad then runs on them, as it would on
        // freshly loaded ones. In the other order it would work on the old values.
        settings->Reset();
        settings->AwakeFromLoad(kAwakeModeDefault);
    }
}

// Builds a new array with a new LightmapData for each entry. Scripts get copies: changing an
// element has no effect on the manager until the array is passed to set_lightmaps.
MonoArray* LightmapSettings_get_lightmaps()
{
    MonoClass* klass = GetEngineClass(kEngineClassLightmapData);
    const LightmapSettings* settings = GetLightmapSettings();
    // Without a manager the count is 0, so the loop below never runs and never dereferences the
    // null settings.
    const size_t count = settings != nullptr ? settings->GetLightmaps().size() : 0;
    MonoArray* array = klass != nullptr ? NewManagedArray(klass, sizeof(void*), count) : nullptr;
    for (int32_t i = 0; array != nullptr && i < ManagedArrayLength(array); ++i)
    {
        const LightmapData& entry = settings->GetLightmaps()[static_cast<size_t>(i)];
        MonoObject* data = NewManagedObject(klass);
        // When an object cannot be made, the array is returned as filled so far, and the remaining
        // elements stay null.
        if (data == nullptr)
            return array;
        for (int which = 0; which < 3; ++which)
        {
            MonoClassField* field = LightmapDataField(klass, which);
            // For a field of reference type, mono_field_set_value takes the object pointer itself,
            // while mono_field_get_value in the setter takes the address of a variable.
            MonoObject* texture = GetOrCreateManagedObject((entry.*kLightmapDataMembers[which]).Get());
            if (field != nullptr)
                g_ScriptingRuntime.mono_field_set_value(data, field, texture);
        }
        SetManagedArrayObjectElement(array, i, data);
    }
    return array;
}

// A null array acts like an empty one: the manager is handed a list with no entries.
void LightmapSettings_set_lightmaps(MonoArray* lightmaps)
{
    const int32_t count = lightmaps != nullptr ? ManagedArrayLength(lightmaps) : 0;
    MonoClass* klass = GetEngineClass(kEngineClassLightmapData);
    // The new entries are gathered in this separate list, and the manager is not touched until the
    // loop has ended. If element 2 of 5 is null, the throw leaves the current lightmaps as they
    // were.
    dynamic_array<LightmapData> entries(kMemTempAlloc);
    entries.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        MonoObject* data = ManagedArrayObjectElement(lightmaps, i);
        if (data == nullptr)
            ThrowNullReferenceException("Element %d is null", i);
        for (int which = 0; which < 3; ++which)
        {
            // Starts as null, so a field that is not found ends up as instance ID 0, the empty
            // reference.
            MonoObject* texture = nullptr;
            if (MonoClassField* field = LightmapDataField(klass, which))
                g_ScriptingRuntime.mono_field_get_value(data, field, &texture);
            const Object* native = NativeOfManaged<Object>(texture);
            entries[static_cast<size_t>(i)].*kLightmapDataMembers[which] =
                PPtr<Texture2D>::FromInstanceID(native != nullptr ? native->GetInstanceID() : 0);
        }
    }
    if (LightmapSettings* settings = GetLightmapSettings())
        settings->SetLightmaps(entries);
}

int32_t LightmapSettings_get_lightmapsMode()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? static_cast<int32_t>(settings->GetLightmapsMode()) : 0;
}

// The mode is checked before the manager is looked up, so a bad value throws even when there is no
// manager. A mode of -1 becomes 4294967295 in the comparison and is refused by the same single
// test as one that is too large.
void LightmapSettings_set_lightmapsMode(LightmapsMode mode)
{
    // Negative values arrive as large unsigned ones.
    if (static_cast<uint32_t>(mode) > static_cast<uint32_t>(kLightmapsModeDirectional))
        ThrowArgumentException("Invalid value for lightmaps mode");
    if (LightmapSettings* settings = GetLightmapSettings())
        settings->SetLightmapsMode(mode);
}

// clang-format off
#define MORIX_LIGHTING_SETTINGS_CALLS(CALL) \
    CALL("LightmapSettings", Reset, LightmapSettings_Reset) \
    CALL("LightmapSettings", get_lightmaps, LightmapSettings_get_lightmaps) \
    CALL("LightmapSettings", set_lightmaps, LightmapSettings_set_lightmaps) \
    CALL("LightmapSettings", get_lightmapsMode, LightmapSettings_get_lightmapsMode) \
    CALL("LightmapSettings", set_lightmapsMode, LightmapSettings_set_lightmapsMode)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kLightingSettings, MORIX_LIGHTING_SETTINGS_CALLS)
} // namespace

// The names and the functions both come from the macro list above, so adding a call there extends
// the two tables together.
void RegisterLightingSettingsBindings() { RegisterInternalCallTable(kLightingSettingsNames, kLightingSettingsFunctions); }
} // namespace morix
