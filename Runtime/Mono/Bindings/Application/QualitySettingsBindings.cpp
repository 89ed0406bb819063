// The script properties of "MorixEngine.QualitySettings": the fields of the current quality
// level one by one, in the order of QualitySettingsFields.inc (getter, then setter), then the
// player settings' colour space as "desiredColorSpace" and "activeColorSpace" (the level itself
// is chosen through the "Graphics" registrar, QualityLevelBindings.cpp). A getter answers
// the current level's field as stored; a setter goes through the manager's setter, which clamps
// and applies. Booleans cross as one byte, stored as received.
//
// Scripts run once the managers are loaded. Should a script run before (GetQualitySettings and
// GetPlayerSettings log that), a getter answers zero (the colour space -1) and a setter changes
// nothing.
//
// Main thread (the thread that runs scripts).

#include <cstdint>

#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/RenderSettingsBindings.h"

namespace morix
{
namespace
{
#define MORIX_QUALITY_FIELD(property, field, Type, Setter)                                                                                 \
    Type QualitySettings_Get_##property()                                                                                                  \
    {                                                                                                                                      \
        const QualitySettings* settings = GetQualitySettings();                                                                            \
        return settings != nullptr ? settings->GetCurrent().field : Type();                                                                \
    }                                                                                                                                      \
    void QualitySettings_Set_##property(Type value)                                                                                        \
    {                                                                                                                                      \
        if (QualitySettings* settings = GetQualitySettings())                                                                              \
            settings->Setter(value);                                                                                                       \
    }
#include "Runtime/Settings/QualitySettingsFields.inc"
#undef MORIX_QUALITY_FIELD

// Both colour-space properties answer the stored colour space.
int32_t QualitySettings_Get_ColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr ? settings->GetColorSpace() : static_cast<int32_t>(kColorSpaceUninitialized);
}

const char* const kQualitySettingsNames[] = {
#define MORIX_QUALITY_FIELD(property, field, Type, Setter)                                                                                 \
    "MorixEngine.QualitySettings::get_" #property, "MorixEngine.QualitySettings::set_" #property,
#include "Runtime/Settings/QualitySettingsFields.inc"
#undef MORIX_QUALITY_FIELD
    "MorixEngine.QualitySettings::get_desiredColorSpace",
    "MorixEngine.QualitySettings::get_activeColorSpace",
    nullptr,
};

const void* const kQualitySettingsFunctions[] = {
#define MORIX_QUALITY_FIELD(property, field, Type, Setter)                                                                                 \
    reinterpret_cast<const void*>(&QualitySettings_Get_##property), reinterpret_cast<const void*>(&QualitySettings_Set_##property),
#include "Runtime/Settings/QualitySettingsFields.inc"
#undef MORIX_QUALITY_FIELD
    reinterpret_cast<const void*>(&QualitySettings_Get_ColorSpace),
    reinterpret_cast<const void*>(&QualitySettings_Get_ColorSpace),
    nullptr,
};
static_assert(sizeof(kQualitySettingsNames) / sizeof(kQualitySettingsNames[0]) ==
              sizeof(kQualitySettingsFunctions) / sizeof(kQualitySettingsFunctions[0]));
} // namespace

// The registrar of "QualitySettings, RenderSettings": the "MorixEngine.RenderSettings" calls
// (RenderSettingsBindings.cpp) first, then the quality properties.
void RegisterQualitySettingsBindings()
{
    RegisterRenderSettingsBindings();
    RegisterInternalCallTable(kQualitySettingsNames, kQualitySettingsFunctions);
}
} // namespace morix
