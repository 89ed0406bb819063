#pragma once
// QualitySettings: the global manager of the project's quality levels (game-manager slot 11,
// class 47), an ordered list of named QualitySetting records, the index of the current one
// and the build's lowest usable LOD level. Readers look at the current level through the
// manager table on every use, so a change is seen everywhere at once; a change of level is
// kept in the preference "MorixGraphicsQuality" so that it survives a restart.
//
// CheckConsistency (run after loading) snaps every level's values into their allowed ranges
// and makes sure the list holds a level and the index points into it. Readers of the current
// level also hold without it: an empty list reads as the default record and changes nothing.
// The setters act on the current level; some apply their change at once (see the source).
//
// Stored layout: the manager is version 5 ("m_CurrentQuality", "m_QualitySettings",
// "m_StrippedMaximumLODLevel"), a level version 2, "vSyncCount" stored after the four
// booleans; the tolerant read upgrades the layouts of versions 1 to 4.
//
// Threads: main thread (loading, start-up, scripts).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Strings/String.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"

namespace morix
{
// One quality level. Default-constructed it is the "Very Low" record every new level
// starts from.
struct QualitySetting
{
    static constexpr bool kTriviallyRelocatable = true;
    static const char* GetTypeString() { return "QualitySetting"; }

    QualitySetting();

    String name;
    int32_t pixelLightCount;
    int32_t shadows;          // 0 off, 1 and 2 the two shadow modes
    int32_t shadowResolution; // 0..3
    int32_t shadowProjection; // 0..1
    int32_t shadowCascades;   // 1, 2 or 4
    float shadowDistance;
    float shadowNearPlaneOffset;
    float shadowCascade2Split;
    Vector3f shadowCascade4Split;
    int32_t shadowmaskMode;      // 0..1
    int32_t blendWeights;        // bones per vertex: 1, 2 or 4
    int32_t textureQuality;      // top mip levels left out of every texture, 0..10
    int32_t anisotropicTextures; // 0 off, 1 per texture, 2 forced on
    int32_t antiAliasing;        // samples: 0, 2, 4 or 8
    int32_t vSyncCount;          // vertical blanks per frame, 0..4
    // Booleans kept as the byte stored or set.
    uint8_t softParticles;
    uint8_t softVegetation;
    uint8_t realtimeReflectionProbes;
    uint8_t billboardsFaceCameraPosition;
    float lodBias;
    int32_t maximumLODLevel; // 0..7
    int32_t particleRaycastBudget;
    int32_t asyncUploadTimeSlice;
    int32_t asyncUploadBufferSize;
    float resolutionScalingFixedDPIFactor;

    // The ranges loading brings every field into.
    void ApplyLoadRules();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class QualitySettings : public GlobalGameManager
{
public:
    static constexpr const char* kQualityPreferenceKey = "MorixGraphicsQuality";

    explicit QualitySettings(MemoryLabel label);
    ~QualitySettings() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The stored preference (the current index when there is none), clamped to the list,
    // becomes the current level, which is applied; nothing is written. May run more than once.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // An empty list gets the default "High" level; every level is brought into its ranges;
    // the index is clamped into the list.
    void CheckConsistency() override;
    // The six default levels, "Ultra" current; the stripped LOD level is kept.
    void Reset() override;

    // "Very Low", "Low", "Medium", "High", "Very High", "Ultra".
    static void CreateDefaultQualityLevels(dynamic_array<QualitySetting>& levels);

    int32_t GetQualityLevel() const { return m_CurrentQuality; }
    // The level the project's data names as current, before a stored preference replaced it
    // (the current level until the manager first awoke).
    int32_t GetProjectQualityLevel() const { return m_ProjectQuality >= 0 ? m_ProjectQuality : ClampedIndex(m_CurrentQuality); }
    int32_t GetLevelCount() const { return static_cast<int32_t>(m_QualitySettings.size()); }
    // The current level; the default record while the list is empty.
    const QualitySetting& GetCurrent() const;
    const dynamic_array<QualitySetting>& GetLevels() const { return m_QualitySettings; }
    // The list as loading and tests fill it; CheckConsistency makes it valid again.
    dynamic_array<QualitySetting>& GetLevelsForWriting() { return m_QualitySettings; }
    dynamic_array<String> GetLevelNames() const;
    int32_t GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }
    void SetStrippedMaximumLODLevel(int32_t level) { m_StrippedMaximumLODLevel = level; }

    // The index clamped into the list becomes current and is written to the preference (on
    // every call); then ApplyLevelChange.
    void SetQualityLevel(int32_t index, bool applyExpensiveChanges);
    // The first level whose name equals the text byte for byte; false when none does.
    bool SetQualityLevelByName(const String& name, bool applyExpensiveChanges);
    // Texture limit and anisotropic mode, LOD bias and maximum LOD level of the current level.
    void ApplyCurrentLevel();
    // ApplyCurrentLevel; with applyExpensiveChanges also ApplyExpensiveChanges when the
    // previous level differs in anti-aliasing or vertical sync (an index outside the list
    // counts as different). Scene loads call it with -1 and false.
    void ApplyLevelChange(int32_t previousIndex, bool applyExpensiveChanges);
    // A new resolution request to the screen manager and new eye textures for the XR device.
    void ApplyExpensiveChanges();

    // The setters of single fields of the current level, in the order of the table.
#define MORIX_QUALITY_FIELD(property, field, Type, Setter) void Setter(Type value);
#include "Runtime/Settings/QualitySettingsFields.inc"
#undef MORIX_QUALITY_FIELD
    // Each component clamped to 0..1, and the clamped value written back to the caller's.
    void SetShadowCascade4Split(Vector3f& split);
    void SetAnisotropicFiltering(int32_t mode);
    void SetBlendWeights(int32_t weights);

private:
    // Null while the list is empty.
    QualitySetting* CurrentLevel();
    // Stores a changed value, then CheckConsistency and ApplyCurrentLevel.
    template<class T>
    void ChangeAndApply(T QualitySetting::*field, T value);
    int32_t ClampedIndex(int32_t index) const;

    dynamic_array<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel = 0;
    int32_t m_CurrentQuality = 0;
    // Kept at the first awakening, -1 before.
    int32_t m_ProjectQuality = -1;
};

// The manager in slot 11. GetQualitySettings logs an error when the slot holds none;
// GetQualitySettingsPtr is silent (start-up code may ask before the managers exist).
QualitySettings* GetQualitySettings();
QualitySettings* GetQualitySettingsPtr();
// The current level, or null without the manager.
const QualitySetting* GetCurrentQualityLevel();
// The current level's shadow distance; 0 without the manager.
float GetCurrentShadowDistance();

// Class 47, concrete. Main thread, before type indices are assigned.
void RegisterClass_QualitySettings();
} // namespace morix
