/*
 * Keeps the list of quality levels and the index of the current one, and pushes parts of the
 * current level into the engine's anisotropic filtering, texture limit and LOD settings. Loaded
 * data goes through Transfer, which also converts older layouts. CheckConsistency then brings
 * values into range, and AwakeFromLoad lets the player's saved choice replace the index from the
 * file before applying the level. At run time, setters change the current level in place, and
 * switching levels also saves the new index to the player preferences. The accessors clamp the
 * index and allow for an empty list, so they can be called before the list is filled.
 */
#include "Runtime/Settings/QualitySettings.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Settings/QualitySettingsServices.h"

namespace morix
{
namespace
{
// Stored with the data through SetVersion and compared on reading by IsStoredVersionAtMost. A
// layout change needs a higher number here and a branch in the matching Transfer that converts
// what older files hold.
constexpr int kQualitySettingsVersion = 5;
constexpr int kQualitySettingVersion = 2;
// The default list's index of the level an empty list receives, and of the level Reset makes
// current.
constexpr int kHighLevel = 3;
constexpr int kUltraLevel = 5;
// Sizes both the table of defaults and the list of old field names, which are matched by position.
// Transfer also uses it to recognise a stored list that can take the default names.
constexpr int kDefaultLevelCount = 6;

// 1, 2 or 4: below 1 gives 1, above 4 gives 4, 3 gives 2.
int32_t SnapToOneTwoOrFour(int32_t value)
{
    // Zero and negative values end here, so the result is at least 1.
    if (value < 1)
        return 1;
    if (value > 4)
        return 4;
    // Only 1 to 4 get this far, and 3 is the one value among them that has to move.
    return value == 3 ? 2 : value;
}

// 0, 2, 4 or 8.
int32_t SnapAntiAliasing(int32_t value)
{
    // Rounds down to the nearest supported count: 1 gives 0, 3 gives 2, 7 gives 4 and 100 gives 8.
    // Negative values give 0.
    if (value <= 1)
        return 0;
    if (value < 4)
        return 2;
    if (value < 8)
        return 4;
    return 8;
}

// A NaN (a damaged file or a script's 0 / 0) takes the low end, where a plain comparison or
// std::clamp would hand it on.
float NotNegative(float value) { return value > 0.0f ? value : 0.0f; }

// Limits the value to 0 through 1: -0.5 gives 0 and 1.7 gives 1. The test is written so that NaN
// takes the 0 branch and never reaches std::min.
float ClampUnit(float value) { return value > 0.0f ? std::min(value, 1.0f) : 0.0f; }

// The six default levels, column by column of the table: every level starts as the default
// record, then takes its row's values.
struct DefaultLevelValues
{
    // The rows of kDefaultLevels are brace lists matched by position, so this order must be that
    // of the table's columns. Swapping two fields of the same type here would still compile and
    // would silently swap their values in all six levels.
    const char* name;
    int32_t pixelLightCount;
    int32_t shadows;
    int32_t shadowResolution;
    int32_t shadowCascades;
    float shadowDistance;
    int32_t shadowmaskMode;
    int32_t blendWeights;
    int32_t textureQuality;
    int32_t anisotropicTextures;
    int32_t antiAliasing;
    int32_t vSyncCount;
    uint8_t softParticles;
    uint8_t softVegetation;
    uint8_t realtimeReflectionProbes;
    uint8_t billboardsFaceCameraPosition;
    float lodBias;
    int32_t particleRaycastBudget;
};

// clang-format off
constexpr DefaultLevelValues kDefaultLevels[kDefaultLevelCount] = {
    {"Very Low",  0, 0, 0, 1,  15.0f, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0.3f,    4},
    {"Low",       0, 0, 0, 1,  20.0f, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0.4f,   16},
    {"Medium",    1, 1, 0, 1,  20.0f, 0, 2, 0, 1, 0, 1, 0, 0, 0, 0, 0.7f,   64},
    {"High",      2, 2, 1, 2,  40.0f, 1, 2, 0, 1, 0, 1, 0, 1, 1, 1, 1.0f,  256},
    {"Very High", 3, 2, 2, 2,  70.0f, 1, 4, 0, 2, 2, 1, 1, 1, 1, 1, 1.5f, 1024},
    {"Ultra",     4, 2, 2, 4, 150.0f, 1, 4, 0, 2, 2, 1, 1, 1, 1, 1, 2.0f, 4096},
};
// clang-format on

QualitySetting MakeDefaultLevel(int index)
{
    // The index is not checked, so it must be 0 to 5. The callers pass a loop counter below
    // kDefaultLevelCount or kHighLevel.
    const DefaultLevelValues& values = kDefaultLevels[index];
    // The constructor supplies the fields the table has no column for, such as the shadow
    // projection, the cascade splits and the upload limits. They are therefore the same in all six
    // default levels.
    QualitySetting level;
    level.name = values.name;
    level.pixelLightCount = values.pixelLightCount;
    level.shadows = values.shadows;
    level.shadowResolution = values.shadowResolution;
    level.shadowCascades = values.shadowCascades;
    level.shadowDistance = values.shadowDistance;
    level.shadowmaskMode = values.shadowmaskMode;
    level.blendWeights = values.blendWeights;
    level.textureQuality = values.textureQuality;
    level.anisotropicTextures = values.anisotropicTextures;
    level.antiAliasing = values.antiAliasing;
    level.vSyncCount = values.vSyncCount;
    level.softParticles = values.softParticles;
    level.softVegetation = values.softVegetation;
    level.realtimeReflectionProbes = values.realtimeReflectionProbes;
    level.billboardsFaceCameraPosition = values.billboardsFaceCameraPosition;
    level.lodBias = values.lodBias;
    level.particleRaycastBudget = values.particleRaycastBudget;
    return level;
}

// The field names of the levels layouts of version 3 and older store one by one.
constexpr const char* kVersion3LevelFields[kDefaultLevelCount] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};

// The setters' two ways of storing into the current level (none while the list is empty):
// always, or only when the value differs (true then).
template<class T>
void StoreValue(QualitySetting* level, T QualitySetting::*field, T value)
{
    if (level != nullptr)
        level->*field = value;
}

// Compares the raw request with the stored value, before any range rule has run. With vSyncCount
// at 4, a request for 9 counts as a change and is stored as 9, until the caller's CheckConsistency
// brings it back to 4.
template<class T>
bool StoreChange(QualitySetting* level, T QualitySetting::*field, T value)
{
    if (level == nullptr || level->*field == value)
        return false;
    level->*field = value;
    return true;
}

const QualitySetting& DefaultRecord()
{
    static const QualitySetting s_Default;
    return s_Default;
}
} // namespace

// These values match the "Very Low" row of the table. The split fractions make each cascade twice
// as deep as the one before: 1/3 leaves parts of 1 and 2 thirds, and 1/15, 3/15 and 7/15 leave
// parts of 1, 2, 4 and 8 fifteenths.
QualitySetting::QualitySetting()
    : name("Very Low")
    , pixelLightCount(0)
    , shadows(0)
    , shadowResolution(0)
    , shadowProjection(1)
    , shadowCascades(1)
    , shadowDistance(15.0f)
    , shadowNearPlaneOffset(3.0f)
    , shadowCascade2Split(1.0f / 3.0f)
    , shadowCascade4Split(1.0f / 15.0f, 3.0f / 15.0f, 7.0f / 15.0f)
    , shadowmaskMode(0)
    , blendWeights(1)
    , textureQuality(1)
    , anisotropicTextures(0)
    , antiAliasing(0)
    , vSyncCount(0)
    , softParticles(0)
    , softVegetation(0)
    , realtimeReflectionProbes(0)
    , billboardsFaceCameraPosition(0)
    , lodBias(0.3f)
    , maximumLODLevel(0)
    , particleRaycastBudget(4)
    , asyncUploadTimeSlice(2)
    , asyncUploadBufferSize(4)
    , resolutionScalingFixedDPIFactor(1.0f)
{
}

// Runs on every level from CheckConsistency, both after loading and after a setter has stored a
// raw value. A level already in range comes out unchanged, so repeated calls do no harm. Fields
// without a line here keep whatever they hold.
void QualitySetting::ApplyLoadRules()
{
    pixelLightCount = std::max(pixelLightCount, 0);
    shadows = std::clamp(shadows, 0, 2);
    shadowResolution = std::clamp(shadowResolution, 0, 3);
    shadowProjection = std::clamp(shadowProjection, 0, 1);
    shadowCascades = SnapToOneTwoOrFour(shadowCascades);
    shadowDistance = NotNegative(shadowDistance);
    shadowNearPlaneOffset = NotNegative(shadowNearPlaneOffset);
    blendWeights = SnapToOneTwoOrFour(blendWeights);
    textureQuality = std::clamp(textureQuality, 0, 10);
    anisotropicTextures = std::clamp(anisotropicTextures, 0, 2);
    // Rounds down instead of clamping, so a stored 6 becomes 4.
    antiAliasing = SnapAntiAliasing(antiAliasing);
    vSyncCount = std::clamp(vSyncCount, 0, 4);
    // Written so that NaN fails the test too.
    if (!(lodBias > 0.01f))
        lodBias = 0.01f;
    maximumLODLevel = std::clamp(maximumLODLevel, 0, 7);
}

// One description serves reading, writing and the other transfer passes. The strings are the names
// in the stored data and the order of the calls is the stored order, so renaming or moving a line
// changes the format.
template<class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kQualitySettingVersion);
    transfer.Transfer(name, "name");
    transfer.Transfer(pixelLightCount, "pixelLightCount");
    transfer.Transfer(shadows, "shadows");
    transfer.Transfer(shadowResolution, "shadowResolution");
    transfer.Transfer(shadowProjection, "shadowProjection");
    transfer.Transfer(shadowCascades, "shadowCascades");
    transfer.Transfer(shadowDistance, "shadowDistance");
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset");
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split");
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split", kMetaFlagVectorField);
    transfer.Transfer(shadowmaskMode, "shadowmaskMode");
    transfer.Transfer(blendWeights, "blendWeights");
    transfer.Transfer(textureQuality, "textureQuality");
    transfer.Transfer(anisotropicTextures, "anisotropicTextures");
    transfer.Transfer(antiAliasing, "antiAliasing");
    // The member is a uint8_t, but the stored type is declared as "bool". The four one-byte
    // switches sit together so that a single Align after them covers the whole run.
    transfer.TransferWithTypeString(softParticles, "softParticles", "bool");
    transfer.TransferWithTypeString(softVegetation, "softVegetation", "bool", kMetaFlagHiddenPart);
    transfer.TransferWithTypeString(realtimeReflectionProbes, "realtimeReflectionProbes", "bool");
    transfer.TransferWithTypeString(billboardsFaceCameraPosition, "billboardsFaceCameraPosition", "bool");
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount");
    transfer.Transfer(lodBias, "lodBias");
    transfer.Transfer(maximumLODLevel, "maximumLODLevel");
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget");
    transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice");
    transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize");
    transfer.Transfer(resolutionScalingFixedDPIFactor, "resolutionScalingFixedDPIFactor");
    transfer.Align();
    // Only this reader carries the version of the data it reads, so the conversion is compiled for
    // it alone.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Version 1 kept a vertical-sync switch; a record without one keeps its count.
        if (transfer.IsStoredVersionAtMost(1))
        {
            // Read after vSyncCount, so that the old switch has the last word: true gives a count
            // of 1 and false gives 0.
            bool syncToVBL = false;
            transfer.Transfer(syncToVBL, "syncToVBL");
            if (transfer.DidReadLastField())
                vSyncCount = syncToVBL ? 1 : 0;
        }
    }
}

MORIX_IMPLEMENT_TYPE_RECORD(QualitySettings);

QualitySettings::QualitySettings(MemoryLabel label) : GlobalGameManager(label), m_QualitySettings(label) {}

QualitySettings::~QualitySettings() = default;

// The conversions for old data build on each other: a version 4 file takes the first branch, a
// version 3 file the first two, and a version 2 file all three. Values are only converted here;
// putting them into range is left to CheckConsistency.
template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kQualitySettingsVersion);
    // The manager holds no object references: the remapping pass has nothing to visit.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
        transfer.Transfer(m_QualitySettings, "m_QualitySettings");
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            if (transfer.IsStoredVersionAtMost(4))
            {
                // The standalone default became the current level; the other two are dropped.
                int32_t standalone = kHighLevel;
                // Holds a value that is read and then dropped.
                int32_t mobile = 2;
                transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
                transfer.Transfer(mobile, "m_DefaultMobileQuality");
                // The next line overwrites this value, so the standalone default wins whatever the
                // file holds under this name.
                transfer.Transfer(m_CurrentQuality, "m_EditorQuality");
                m_CurrentQuality = standalone;
                // Names are replaced by position, and only when the list has exactly six entries,
                // so the fourth becomes "High". A list of any other length keeps its own names.
                if (m_QualitySettings.size() == kDefaultLevelCount)
                {
                    for (int i = 0; i < kDefaultLevelCount; ++i)
                        m_QualitySettings[static_cast<size_t>(i)].name = kDefaultLevels[i].name;
                }
            }
            if (transfer.IsStoredVersionAtMost(3))
            {
                // The six levels were fields of their own, over the defaults.
                dynamic_array<QualitySetting> levels(GetMemoryLabel());
                // The defaults come first, so a level or field the old file lacks keeps its
                // default value.
                CreateDefaultQualityLevels(levels);
                for (int i = 0; i < kDefaultLevelCount; ++i)
                    transfer.Transfer(levels[static_cast<size_t>(i)], kVersion3LevelFields[i]);
                // Files this old get projection 0 in every level, in place of the 1 that the
                // constructor sets.
                if (transfer.IsStoredVersionAtMost(2))
                {
                    for (QualitySetting& level : levels)
                        level.shadowProjection = 0;
                }
                // The list read earlier from m_QualitySettings moves into the local array and is
                // freed with it.
                m_QualitySettings.swap(levels);
            }
        }
        transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(QualitySettings);

// Replaces whatever the array held. The result is in table order, so kHighLevel and kUltraLevel
// are valid indices into it.
void QualitySettings::CreateDefaultQualityLevels(dynamic_array<QualitySetting>& levels)
{
    levels.clear();
    levels.reserve(kDefaultLevelCount);
    for (int i = 0; i < kDefaultLevelCount; ++i)
        levels.push_back(MakeDefaultLevel(i));
}

// Gives the full default list with "Ultra", index 5, as the current level. This differs from
// CheckConsistency, which gives an empty list the single level "High".
void QualitySettings::Reset()
{
    GlobalGameManager::Reset();
    CreateDefaultQualityLevels(m_QualitySettings);
    m_CurrentQuality = kUltraLevel;
}

// Also the second half of the setters that store a raw value, so it covers every level and not
// just the current one.
void QualitySettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    // Has to come before the index is clamped: the list then holds one level, and any stored index
    // becomes 0.
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(MakeDefaultLevel(kHighLevel));
    for (QualitySetting& level : m_QualitySettings)
        level.ApplyLoadRules();
    m_CurrentQuality = ClampedIndex(m_CurrentQuality);
}

// With six levels, 9 gives 5 and -2 gives 0. With an empty list the inner minimum is at most -1
// and the result is 0, which is not a valid subscript, so callers that index the list test for an
// empty one first. std::clamp would not do here, as its upper bound may not lie below its lower
// one.
int32_t QualitySettings::ClampedIndex(int32_t index) const
{
    // The upper bound first, so that an empty list gives 0 rather than -1.
    return std::max(std::min(index, GetLevelCount() - 1), 0);
}

// The order matters: the project's own level is noted before the saved preference replaces the
// current one. If the file says 5 and the player chose 2, m_ProjectQuality becomes 5 and
// m_CurrentQuality 2.
void QualitySettings::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    GlobalGameManager::AwakeFromLoad(awakeMode);
    // A negative value means that the project's level has not been noted yet. Later calls skip
    // this, because m_CurrentQuality may hold the player's choice by then.
    if (m_ProjectQuality < 0)
        m_ProjectQuality = ClampedIndex(m_CurrentQuality);
    // The level from the file is the fallback when no preference is saved. The result is clamped
    // because the preference may come from a time when the list was longer.
    m_CurrentQuality = ClampedIndex(PlayerPrefs::GetInt(String(kQualityPreferenceKey), m_CurrentQuality));
    ApplyCurrentLevel();
}

// Points into the array, so it must not be kept across anything that resizes or replaces the list.
// Null means that the list is empty, which StoreValue and StoreChange take as nothing to do.
QualitySetting* QualitySettings::CurrentLevel()
{
    if (m_QualitySettings.empty())
        return nullptr;
    return &m_QualitySettings[static_cast<size_t>(ClampedIndex(m_CurrentQuality))];
}

// Returns the default record for an empty list, so callers need no null test. Otherwise the
// reference is into the array and lasts only as long as the list stays as it is.
const QualitySetting& QualitySettings::GetCurrent() const
{
    if (m_QualitySettings.empty())
        return DefaultRecord();
    return m_QualitySettings[static_cast<size_t>(ClampedIndex(m_CurrentQuality))];
}

// Names come in list order, so a position in the result is also the index that SetQualityLevel
// takes.
dynamic_array<String> QualitySettings::GetLevelNames() const
{
    dynamic_array<String> names(kMemDynamicArray);
    names.reserve(m_QualitySettings.size());
    for (const QualitySetting& level : m_QualitySettings)
        names.push_back(level.name);
    return names;
}

void QualitySettings::SetQualityLevel(int32_t index, bool applyExpensiveChanges)
{
    // Clamped before it is stored and saved, so an out-of-range request never reaches the
    // preferences: with six levels, 9 is saved as 5.
    index = ClampedIndex(index);
    // Kept so that ApplyLevelChange can compare the old level with the new one after the index has
    // changed.
    const int32_t previous = m_CurrentQuality;
    m_CurrentQuality = index;
    PlayerPrefs::SetInt(String(kQualityPreferenceKey), index);
    ApplyLevelChange(previous, applyExpensiveChanges);
}

// The match is exact, and the first of several levels with the same name wins. Without a match,
// neither the current level nor the saved preference changes.
bool QualitySettings::SetQualityLevelByName(const String& name, bool applyExpensiveChanges)
{
    for (size_t index = 0; index < m_QualitySettings.size(); ++index)
    {
        if (m_QualitySettings[index].name == name)
        {
            SetQualityLevel(static_cast<int32_t>(index), applyExpensiveChanges);
            return true;
        }
    }
    return false;
}

// Hands the current level's values to engine-wide settings. It can be called repeatedly. The
// texture limit call names its namespace because the member function of the same name would
// otherwise hide the free one.
void QualitySettings::ApplyCurrentLevel()
{
    const QualitySetting* level = CurrentLevel();
    if (level == nullptr)
        return;
    SetAnisotropicFilteringMode(level->anisotropicTextures);
    ::morix::SetMasterTextureLimit(level->textureQuality, true);
    SetLODGroupBias(level->lodBias);
    // Works on a copy, so that the raised limit is not written back into the level. With a level
    // value of 0 and a stripped level of 2, play mode uses 2 and otherwise 0 applies.
    int32_t maximumLOD = level->maximumLODLevel;
    // Levels below the stripped one are not in the build's data.
    if (IsPlayModeActive())
        maximumLOD = std::max(maximumLOD, m_StrippedMaximumLODLevel);
    SetLODGroupMaximumLevel(maximumLOD);
}

// The cheap settings are applied on every call. The expensive ones need the caller's consent and a
// difference that calls for them.
void QualitySettings::ApplyLevelChange(int32_t previousIndex, bool applyExpensiveChanges)
{
    ApplyCurrentLevel();
    const QualitySetting* current = CurrentLevel();
    if (!applyExpensiveChanges || current == nullptr)
        return;
    // The old index may not fit the list. The old level then counts as unknown, and the expensive
    // changes are applied to be on the safe side.
    const bool previousKnown = previousIndex >= 0 && previousIndex < GetLevelCount();
    const QualitySetting* previous = previousKnown ? &m_QualitySettings[static_cast<size_t>(previousIndex)] : nullptr;
    // Among the default levels, going from "High" to "Very High" raises antiAliasing from 0 to 2
    // and triggers the work, while "Very High" to "Ultra" keeps both values and skips it. Choosing
    // the current level again compares it with itself and skips it too.
    if (previous == nullptr || previous->antiAliasing != current->antiAliasing || previous->vSyncCount != current->vSyncCount)
        ApplyExpensiveChanges();
}

void QualitySettings::ApplyExpensiveChanges()
{
    ReapplyScreenResolution();
    RequestEyeTextureRebuild();
}

// Setters that store their value clamped and do nothing more.
void QualitySettings::SetPixelLightCount(int32_t value) { StoreValue(CurrentLevel(), &QualitySetting::pixelLightCount, value); }

void QualitySettings::SetShadows(int32_t value) { StoreValue(CurrentLevel(), &QualitySetting::shadows, std::clamp(value, 0, 2)); }

void QualitySettings::SetShadowResolution(int32_t value)
{
    StoreValue(CurrentLevel(), &QualitySetting::shadowResolution, std::clamp(value, 0, 3));
}

void QualitySettings::SetShadowProjection(int32_t value)
{
    StoreValue(CurrentLevel(), &QualitySetting::shadowProjection, std::clamp(value, 0, 1));
}

void QualitySettings::SetShadowCascades(int32_t value)
{
    StoreValue(CurrentLevel(), &QualitySetting::shadowCascades, SnapToOneTwoOrFour(value));
}

void QualitySettings::SetShadowDistance(float value) { StoreValue(CurrentLevel(), &QualitySetting::shadowDistance, NotNegative(value)); }

void QualitySettings::SetShadowNearPlaneOffset(float value)
{
    StoreValue(CurrentLevel(), &QualitySetting::shadowNearPlaneOffset, NotNegative(value));
}

void QualitySettings::SetShadowCascade2Split(float value)
{
    StoreValue(CurrentLevel(), &QualitySetting::shadowCascade2Split, ClampUnit(value));
}

// The clamped vector is also written back through the reference, so the caller sees the values
// that were stored. Each component is limited on its own: (-1, 0.5, 2) becomes (0, 0.5, 1).
void QualitySettings::SetShadowCascade4Split(Vector3f& split)
{
    split = Vector3f(ClampUnit(split.x), ClampUnit(split.y), ClampUnit(split.z));
    StoreValue(CurrentLevel(), &QualitySetting::shadowCascade4Split, split);
}

void QualitySettings::SetShadowmaskMode(int32_t value)
{
    StoreValue(CurrentLevel(), &QualitySetting::shadowmaskMode, std::clamp(value, 0, 1));
}

void QualitySettings::SetSoftParticles(uint8_t value) { StoreValue(CurrentLevel(), &QualitySetting::softParticles, value); }

void QualitySettings::SetSoftVegetation(uint8_t value) { StoreValue(CurrentLevel(), &QualitySetting::softVegetation, value); }

void QualitySettings::SetRealtimeReflectionProbes(uint8_t value)
{
    StoreValue(CurrentLevel(), &QualitySetting::realtimeReflectionProbes, value);
}

void QualitySettings::SetBillboardsFaceCameraPosition(uint8_t value)
{
    StoreValue(CurrentLevel(), &QualitySetting::billboardsFaceCameraPosition, value);
}

void QualitySettings::SetAsyncUploadTimeSlice(int32_t value)
{
    StoreValue(CurrentLevel(), &QualitySetting::asyncUploadTimeSlice, std::clamp(value, 1, 33));
}

void QualitySettings::SetAsyncUploadBufferSize(int32_t value)
{
    StoreValue(CurrentLevel(), &QualitySetting::asyncUploadBufferSize, std::clamp(value, 2, 512));
}

void QualitySettings::SetResolutionScalingFixedDPIFactor(float value)
{
    // The comparison is false for NaN, which therefore gives the low end, 0.1. Numbers are limited
    // to 0.1 through 10.
    StoreValue(CurrentLevel(), &QualitySetting::resolutionScalingFixedDPIFactor, value >= 0.1f ? std::min(value, 10.0f) : 0.1f);
}

// Setters that act only on a change: they store the value, bring every level into its
// ranges again, and apply what the field feeds.
void QualitySettings::SetAntiAliasing(int32_t value)
{
    if (StoreChange(CurrentLevel(), &QualitySetting::antiAliasing, value))
        CheckConsistency();
}

// The count is brought back into 0 to 4 before the screen resolution is applied again, so that
// work runs with a valid value. Asking for the value already stored does nothing, which avoids the
// cost.
void QualitySettings::SetVSyncCount(int32_t value)
{
    if (!StoreChange(CurrentLevel(), &QualitySetting::vSyncCount, value))
        return;
    CheckConsistency();
    ApplyExpensiveChanges();
}

void QualitySettings::SetAnisotropicFiltering(int32_t mode) { ChangeAndApply(&QualitySetting::anisotropicTextures, mode); }

void QualitySettings::SetMasterTextureLimit(int32_t value) { ChangeAndApply(&QualitySetting::textureQuality, value); }

// A float comparison: NaN always counts as a change.
void QualitySettings::SetLODBias(float value) { ChangeAndApply(&QualitySetting::lodBias, value); }

void QualitySettings::SetMaximumLODLevel(int32_t value) { ChangeAndApply(&QualitySetting::maximumLODLevel, value); }

void QualitySettings::SetBlendWeights(int32_t weights) { ChangeAndApply(&QualitySetting::blendWeights, weights); }

void QualitySettings::SetParticleRaycastBudget(int32_t value) { ChangeAndApply(&QualitySetting::particleRaycastBudget, value); }

// The order is store, normalise, apply, so the engine settings never receive the raw request.
// SetMasterTextureLimit(25) stores 25, CheckConsistency lowers it to 10, and ApplyCurrentLevel
// passes on 10. T is deduced from both arguments, so the value must have exactly the field's type.
template<class T>
void QualitySettings::ChangeAndApply(T QualitySetting::*field, T value)
{
    if (!StoreChange(CurrentLevel(), field, value))
        return;
    CheckConsistency();
    ApplyCurrentLevel();
}

// The slot lookup does not check the type, so the object's type is tested before the cast. Returns
// null without logging, for callers that can do without the manager.
QualitySettings* GetQualitySettingsPtr()
{
    Object* manager = GetGameManagerByIndexUnchecked(kManagerSlotQualitySettings);
    if (manager == nullptr || !manager->IsDerivedFrom(QualitySettings::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<QualitySettings*>(manager);
}

QualitySettings* GetQualitySettings()
{
    QualitySettings* settings = GetQualitySettingsPtr();
    if (settings == nullptr)
        MORIX_LOG_ERROR("GetQualitySettings: the quality settings are not loaded");
    return settings;
}

// Null only when the manager is missing. A loaded manager with an empty list gives the address of
// the default record.
const QualitySetting* GetCurrentQualityLevel()
{
    const QualitySettings* settings = GetQualitySettingsPtr();
    return settings != nullptr ? &settings->GetCurrent() : nullptr;
}

float GetCurrentShadowDistance()
{
    // Without a manager the distance comes from the default record, which is 15.
    const QualitySetting* level = GetCurrentQualityLevel();
    return (level != nullptr ? *level : DefaultRecord()).shadowDistance;
}

void RegisterClass_QualitySettings()
{
    RegisterClass<QualitySettings>({.className = "QualitySettings", .classID = 47, .base = &GlobalGameManager::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(QualitySettings);
} // namespace morix
