// The internal calls of "MorixEngine.QualitySettings" that choose the quality level (clamped
// into the list, kept in the preference "MorixGraphicsQuality", the expensive changes applied
// only when asked), list the levels' names, read and set the current level's cascade splits,
// anisotropic filtering and skin weights, and the device's number of queued frames. Without
// the manager a getter answers 0 (the splits 0, the names an empty array) and a setter changes
// nothing. Main thread.

#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/GraphicsBindings.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"

namespace morix
{
namespace
{
// The most frames the device may queue; below 0 asks for the platform's default.
constexpr int32_t kMaxQueuedFramesLimit = 10;

int32_t QualitySettings_GetQualityLevel()
{
    const QualitySettings* settings = GetQualitySettings();
    return settings != nullptr ? settings->GetQualityLevel() : 0;
}

void QualitySettings_SetQualityLevel(int32_t index, bool applyExpensiveChanges)
{
    if (QualitySettings* settings = GetQualitySettings())
        settings->SetQualityLevel(index, applyExpensiveChanges);
}

void QualitySettings_IncreaseLevel(bool applyExpensiveChanges)
{
    if (QualitySettings* settings = GetQualitySettings())
        settings->SetQualityLevel(settings->GetQualityLevel() + 1, applyExpensiveChanges);
}

void QualitySettings_DecreaseLevel(bool applyExpensiveChanges)
{
    if (QualitySettings* settings = GetQualitySettings())
        settings->SetQualityLevel(settings->GetQualityLevel() - 1, applyExpensiveChanges);
}

void QualitySettings_INTERNAL_get_shadowCascade4Split(Vector3f* result)
{
    if (result == nullptr)
        return;
    const QualitySettings* settings = GetQualitySettings();
    *result = settings != nullptr ? settings->GetCurrent().shadowCascade4Split : Vector3f(0.0f, 0.0f, 0.0f);
}

void QualitySettings_INTERNAL_set_shadowCascade4Split(const Vector3f* value)
{
    QualitySettings* settings = GetQualitySettings();
    if (settings == nullptr || value == nullptr)
        return;
    Vector3f split = *value;
    settings->SetShadowCascade4Split(split);
}

int32_t QualitySettings_get_anisotropicFiltering()
{
    const QualitySettings* settings = GetQualitySettings();
    return settings != nullptr ? settings->GetCurrent().anisotropicTextures : 0;
}

void QualitySettings_set_anisotropicFiltering(int32_t mode)
{
    if (QualitySettings* settings = GetQualitySettings())
        settings->SetAnisotropicFiltering(mode);
}

int32_t QualitySettings_get_blendWeights()
{
    const QualitySettings* settings = GetQualitySettings();
    return settings != nullptr ? settings->GetCurrent().blendWeights : 0;
}

void QualitySettings_set_blendWeights(int32_t weights)
{
    if (QualitySettings* settings = GetQualitySettings())
        settings->SetBlendWeights(weights);
}

int32_t QualitySettings_get_maxQueuedFrames()
{
    const GfxDevice* device = GetMainGfxDevice();
    return device != nullptr ? device->GetMaxBufferedFrames() : 0;
}

int32_t ClampedQueuedFrames(int32_t frames)
{
    if (frames < 0)
        return -1;
    return frames > kMaxQueuedFramesLimit ? kMaxQueuedFramesLimit : frames;
}

void QualitySettings_set_maxQueuedFrames(int32_t frames)
{
    if (GfxDevice* device = GetMainGfxDevice())
        device->SetMaxBufferedFrames(ClampedQueuedFrames(frames));
}

// A new array on every call: scripts may change the one they get.
MonoArray* QualitySettings_get_names()
{
    const QualitySettings* settings = GetQualitySettings();
    const dynamic_array<String> names = settings != nullptr ? settings->GetLevelNames() : dynamic_array<String>(kMemTempAlloc);
    return NewManagedStringArray(names);
}

// clang-format off
#define MORIX_QUALITY_LEVEL_CALLS(CALL) \
    CALL("QualitySettings", GetQualityLevel, QualitySettings_GetQualityLevel) \
    CALL("QualitySettings", SetQualityLevel, QualitySettings_SetQualityLevel) \
    CALL("QualitySettings", IncreaseLevel, QualitySettings_IncreaseLevel) \
    CALL("QualitySettings", DecreaseLevel, QualitySettings_DecreaseLevel) \
    CALL("QualitySettings", INTERNAL_get_shadowCascade4Split, QualitySettings_INTERNAL_get_shadowCascade4Split) \
    CALL("QualitySettings", INTERNAL_set_shadowCascade4Split, QualitySettings_INTERNAL_set_shadowCascade4Split) \
    CALL("QualitySettings", get_anisotropicFiltering, QualitySettings_get_anisotropicFiltering) \
    CALL("QualitySettings", set_anisotropicFiltering, QualitySettings_set_anisotropicFiltering) \
    CALL("QualitySettings", get_blendWeights, QualitySettings_get_blendWeights) \
    CALL("QualitySettings", set_blendWeights, QualitySettings_set_blendWeights) \
    CALL("QualitySettings", get_maxQueuedFrames, QualitySettings_get_maxQueuedFrames) \
    CALL("QualitySettings", set_maxQueuedFrames, QualitySettings_set_maxQueuedFrames) \
    CALL("QualitySettings", get_names, QualitySettings_get_names)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kQualityLevel, MORIX_QUALITY_LEVEL_CALLS)
} // namespace

void RegisterQualityLevelBindings() { RegisterInternalCallTable(kQualityLevelNames, kQualityLevelFunctions); }
} // namespace morix
