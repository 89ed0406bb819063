/*
 * Checks the quality settings manager from outside: a recording service table turns what the
 * manager tells the subsystems above it into strings in s_Calls, and the tests compare those
 * strings, order included, with expected ones. The fixture puts a new manager in its slot and
 * clears the calls and the stored preferences, because both outlive a single test. Tests then load
 * default levels, change or apply one, and read back the level list, the calls and the preference.
 * Applying a level gives four cheap calls, and two expensive ones follow when they are asked for
 * and anti-aliasing or vertical sync differs. A test that wants the calls of its last step alone
 * has to clear s_Calls right before that step.
 */
#include "Runtime/Settings/QualitySettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Settings/PlayerPrefsStore.h"
#include "Runtime/Settings/QualitySettingsServices.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// What the quality settings told the subsystems above them, in order.
std::vector<std::string> s_Calls;
// What the two LOD services below answer. SetUp turns it on again, so a test that turns it off
// does not affect the next one.
bool s_RegistryExists = true;

// The entries are matched to the record's members by position, so the null ones must stay in
// place. The lambdas capture nothing and reach the log through namespace-scope variables, which is
// why the log is not a fixture member.
const QualitySettingsServices kRecordingServices = {
    [](int32_t limit, bool reload) { s_Calls.push_back("limit " + std::to_string(limit) + (reload ? " reload" : "")); },
    nullptr,
    [](int32_t mode) { s_Calls.push_back("anisotropic " + std::to_string(mode)); },
    nullptr,
    [](float bias) {
        // With no registry the service records nothing and returns false, so a test sees both the
        // missing line and the manager's reaction to the refusal.
        if (s_RegistryExists)
            s_Calls.push_back("lod bias " + std::to_string(bias));
        return s_RegistryExists;
    },
    [](int32_t level) {
        if (s_RegistryExists)
            s_Calls.push_back("max lod " + std::to_string(level));
        return s_RegistryExists;
    },
    [] { s_Calls.push_back("reapply resolution"); },
    [] { s_Calls.push_back("rebuild eye textures"); },
};

// The two calls in the order the manager must make them. They come after the four cheap calls, so
// expectations append this list and do not prepend it.
const std::vector<std::string> kExpensive = {"reapply resolution", "rebuild eye textures"};

// Builds the lines that one application of a level leaves in the log, in call order.
// AppliedLevel(0, 1, 0.3f, 0) gives "anisotropic 0", "limit 1 reload", "lod bias 0.300000" and
// "max lod 0".
std::vector<std::string> AppliedLevel(int anisotropic, int limit, float bias, int maxLOD)
{
    // The floats go through the same std::to_string as in the recorder, so equal values give equal
    // text with six decimals. The limit is expected with its reload flag set, as a level change
    // passes it.
    return {"anisotropic " + std::to_string(anisotropic), "limit " + std::to_string(limit) + " reload", "lod bias " + std::to_string(bias),
            "max lod " + std::to_string(maxLOD)};
}

// Takes the first list by value, so the caller's list stays as it was and can be used in further
// cases.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A manager in slot 11 as loading leaves it, with a recording record for the subsystems above.
class QualitySettingsTest : public testing::Test
{
protected:
    // Leaves the manager without levels: a test that needs some calls UseDefaultLevels, and the
    // empty-list test relies on getting none.
    void SetUp() override
    {
        m_Quality = static_cast<QualitySettings*>(ProduceObject(
            QualitySettings::GetStaticTypeRecord(), QualitySettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        ASSERT_NE(m_Quality, nullptr);
        // The free functions, such as GetCurrentShadowDistance, find the manager through this slot
        // and not through the fixture's pointer.
        SetGameManagerByIndex(kManagerSlotQualitySettings, m_Quality);
        SetQualitySettingsServices(&kRecordingServices);
        s_RegistryExists = true;
        s_Calls.clear();
        // SetQualityLevel writes a preference and AwakeFromLoad reads it, so a value left by an
        // earlier test would choose the level in this one.
        PlayerPrefs::DeleteAll();
    }
    void TearDown() override
    {
        Object::Delete(m_Quality);
        // Takes the recorder out again, so that later tests in the same process start with no
        // services set.
        SetQualitySettingsServices(nullptr);
        PlayerPrefs::DeleteAll();
    }

    // Default levels, then the given count of them (the rest dropped).
    void UseDefaultLevels(size_t count = 6)
    {
        // Reset makes six levels with index 5 current. After dropping some, the index can lie past
        // the end, and CheckConsistency pulls it back: with a count of 2 it becomes 1. The log is
        // cleared last, so nothing from this preparation shows up in a test's expectations.
        m_Quality->Reset();
        m_Quality->GetLevelsForWriting().resize(count);
        m_Quality->CheckConsistency();
        s_Calls.clear();
    }
    // The reference points into the manager's list, so fetch it again after a call that resets or
    // resizes the levels.
    QualitySetting& Level(size_t index) { return m_Quality->GetLevelsForWriting()[index]; }

    QualitySettings* m_Quality = nullptr;
};

TEST_F(QualitySettingsTest, ResetMakesTheSixDefaultLevelsAndKeepsTheStrippedLevel)
{
    // The rows below fill this by position, so the order of the members is the order of the
    // table's columns.
    struct Row
    {
        const char* name;
        int32_t pixelLights, shadows, shadowResolution, cascades;
        float shadowDistance;
        int32_t shadowmask, blendWeights, textureQuality, anisotropic, antiAliasing, vSync;
        uint8_t softParticles, softVegetation, reflectionProbes, billboards;
        float lodBias;
        int32_t raycastBudget;
    };
    // clang-format off
    const Row rows[] = {
        {"Very Low",  0, 0, 0, 1,  15, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0.3f,    4},
        {"Low",       0, 0, 0, 1,  20, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0.4f,   16},
        {"Medium",    1, 1, 0, 1,  20, 0, 2, 0, 1, 0, 1, 0, 0, 0, 0, 0.7f,   64},
        {"High",      2, 2, 1, 2,  40, 1, 2, 0, 1, 0, 1, 0, 1, 1, 1, 1.0f,  256},
        {"Very High", 3, 2, 2, 2,  70, 1, 4, 0, 2, 2, 1, 1, 1, 1, 1, 1.5f, 1024},
        {"Ultra",     4, 2, 2, 4, 150, 1, 4, 0, 2, 2, 1, 1, 1, 1, 1, 2.0f, 4096},
    };
    // clang-format on
    m_Quality->SetStrippedMaximumLODLevel(3);
    // The stripped level is set to 3 before the reset, so the check further down shows that Reset
    // leaves it alone while it replaces the levels.
    m_Quality->Reset();
    EXPECT_EQ(m_Quality->GetQualityLevel(), 5);
    EXPECT_EQ(m_Quality->GetStrippedMaximumLODLevel(), 3);
    ASSERT_EQ(m_Quality->GetLevelCount(), 6);
    for (size_t i = 0; i < 6; ++i)
    {
        // A failure below is reported with the level's name through the trace, since the field
        // checks themselves do not say which row they belong to.
        const Row& row = rows[i];
        const QualitySetting& level = m_Quality->GetLevels()[i];
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(level.name.c_str(), row.name);
        EXPECT_EQ(level.pixelLightCount, row.pixelLights);
        EXPECT_EQ(level.shadows, row.shadows);
        EXPECT_EQ(level.shadowResolution, row.shadowResolution);
        EXPECT_EQ(level.shadowCascades, row.cascades);
        EXPECT_EQ(level.shadowDistance, row.shadowDistance);
        EXPECT_EQ(level.shadowmaskMode, row.shadowmask);
        EXPECT_EQ(level.blendWeights, row.blendWeights);
        EXPECT_EQ(level.textureQuality, row.textureQuality);
        EXPECT_EQ(level.anisotropicTextures, row.anisotropic);
        EXPECT_EQ(level.antiAliasing, row.antiAliasing);
        EXPECT_EQ(level.vSyncCount, row.vSync);
        EXPECT_EQ(level.softParticles, row.softParticles);
        EXPECT_EQ(level.softVegetation, row.softVegetation);
        EXPECT_EQ(level.realtimeReflectionProbes, row.reflectionProbes);
        EXPECT_EQ(level.billboardsFaceCameraPosition, row.billboards);
        EXPECT_EQ(level.lodBias, row.lodBias);
        EXPECT_EQ(level.particleRaycastBudget, row.raycastBudget);
        // The fields the table does not list keep the default record's values in every level.
        EXPECT_EQ(level.shadowProjection, 1);
        EXPECT_EQ(level.shadowNearPlaneOffset, 3.0f);
        // This is the float nearest to 1/3, and the three values after it are the floats nearest
        // to 1/15, 3/15 and 7/15, whose steps of 1, 2 and 4 fifteenths double. Exact comparison
        // works because both sides round to the same float.
        EXPECT_EQ(level.shadowCascade2Split, 0.33333334f);
        EXPECT_EQ(level.shadowCascade4Split.x, 0.06666667f);
        EXPECT_EQ(level.shadowCascade4Split.y, 0.2f);
        EXPECT_EQ(level.shadowCascade4Split.z, 0.46666667f);
        EXPECT_EQ(level.maximumLODLevel, 0);
        EXPECT_EQ(level.asyncUploadTimeSlice, 2);
        EXPECT_EQ(level.asyncUploadBufferSize, 4);
        EXPECT_EQ(level.resolutionScalingFixedDPIFactor, 1.0f);
    }
}

// Each field loaded out of range, and what CheckConsistency leaves of it.
TEST_F(QualitySettingsTest, CheckConsistencyBringsEveryLevelIntoItsRanges)
{
    // One field at a time: store puts the raw value in, bypassing the setters and their clamping,
    // and read fetches it after the check. A double holds any int32_t or float exactly, so one
    // type serves for both kinds of field.
    struct Case
    {
        const char* what;
        std::function<void(QualitySetting&)> store;
        std::function<double(const QualitySetting&)> read;
        double expected;
    };
    // The pointer to member says which field to write, and the capture is by copy because the
    // returned function outlives this call.
    auto integer = [](int32_t QualitySetting::*field, int32_t value) {
        return std::function<void(QualitySetting&)>([=](QualitySetting& level) { level.*field = value; });
    };
    auto real = [](float QualitySetting::*field, float value) {
        return std::function<void(QualitySetting&)>([=](QualitySetting& level) { level.*field = value; });
    };
    auto readInt = [](int32_t QualitySetting::*field) {
        return std::function<double(const QualitySetting&)>([=](const QualitySetting& l) { return l.*field; });
    };
    auto readFloat = [](float QualitySetting::*field) {
        return std::function<double(const QualitySetting&)>([=](const QualitySetting& l) { return l.*field; });
    };
    // Values between the permitted ones go down to the next permitted one: 3 cascades become 2, 7
    // become 4, and anti-aliasing 1 becomes 0. A NaN compares false with everything, so it needs a
    // rule that still ends at the minimum. Float expectations carry the f suffix because 0.01f
    // widened to double is not equal to 0.01. The "has no rule" rows show values that pass the
    // load check unchanged, although the setters of two of these fields do clamp.
    const Case cases[] = {
        {"pixel lights -5", integer(&QualitySetting::pixelLightCount, -5), readInt(&QualitySetting::pixelLightCount), 0},
        {"shadows 3", integer(&QualitySetting::shadows, 3), readInt(&QualitySetting::shadows), 2},
        {"shadows -1", integer(&QualitySetting::shadows, -1), readInt(&QualitySetting::shadows), 0},
        {"shadow resolution 5", integer(&QualitySetting::shadowResolution, 5), readInt(&QualitySetting::shadowResolution), 3},
        {"shadow projection 2", integer(&QualitySetting::shadowProjection, 2), readInt(&QualitySetting::shadowProjection), 1},
        {"cascades 0", integer(&QualitySetting::shadowCascades, 0), readInt(&QualitySetting::shadowCascades), 1},
        {"cascades 3", integer(&QualitySetting::shadowCascades, 3), readInt(&QualitySetting::shadowCascades), 2},
        {"cascades 7", integer(&QualitySetting::shadowCascades, 7), readInt(&QualitySetting::shadowCascades), 4},
        {"shadow distance -1", real(&QualitySetting::shadowDistance, -1), readFloat(&QualitySetting::shadowDistance), 0},
        {"near plane -2", real(&QualitySetting::shadowNearPlaneOffset, -2), readFloat(&QualitySetting::shadowNearPlaneOffset), 0},
        {"shadow distance NaN", real(&QualitySetting::shadowDistance, NAN), readFloat(&QualitySetting::shadowDistance), 0},
        {"near plane NaN", real(&QualitySetting::shadowNearPlaneOffset, NAN), readFloat(&QualitySetting::shadowNearPlaneOffset), 0},
        {"cascade split 5 has no rule", real(&QualitySetting::shadowCascade2Split, 5), readFloat(&QualitySetting::shadowCascade2Split), 5},
        {"blend weights 3", integer(&QualitySetting::blendWeights, 3), readInt(&QualitySetting::blendWeights), 2},
        {"blend weights 9", integer(&QualitySetting::blendWeights, 9), readInt(&QualitySetting::blendWeights), 4},
        {"texture quality 11", integer(&QualitySetting::textureQuality, 11), readInt(&QualitySetting::textureQuality), 10},
        {"texture quality -1", integer(&QualitySetting::textureQuality, -1), readInt(&QualitySetting::textureQuality), 0},
        {"anisotropic 3", integer(&QualitySetting::anisotropicTextures, 3), readInt(&QualitySetting::anisotropicTextures), 2},
        {"anti-aliasing 1", integer(&QualitySetting::antiAliasing, 1), readInt(&QualitySetting::antiAliasing), 0},
        {"anti-aliasing 3", integer(&QualitySetting::antiAliasing, 3), readInt(&QualitySetting::antiAliasing), 2},
        {"anti-aliasing 2", integer(&QualitySetting::antiAliasing, 2), readInt(&QualitySetting::antiAliasing), 2},
        {"anti-aliasing 4", integer(&QualitySetting::antiAliasing, 4), readInt(&QualitySetting::antiAliasing), 4},
        {"anti-aliasing 5", integer(&QualitySetting::antiAliasing, 5), readInt(&QualitySetting::antiAliasing), 4},
        {"anti-aliasing 8", integer(&QualitySetting::antiAliasing, 8), readInt(&QualitySetting::antiAliasing), 8},
        {"anti-aliasing 9", integer(&QualitySetting::antiAliasing, 9), readInt(&QualitySetting::antiAliasing), 8},
        {"anti-aliasing -3", integer(&QualitySetting::antiAliasing, -3), readInt(&QualitySetting::antiAliasing), 0},
        {"vsync 5", integer(&QualitySetting::vSyncCount, 5), readInt(&QualitySetting::vSyncCount), 4},
        {"vsync -1", integer(&QualitySetting::vSyncCount, -1), readInt(&QualitySetting::vSyncCount), 0},
        {"lod bias 0", real(&QualitySetting::lodBias, 0), readFloat(&QualitySetting::lodBias), 0.01f},
        {"lod bias 0.01", real(&QualitySetting::lodBias, 0.01f), readFloat(&QualitySetting::lodBias), 0.01f},
        {"lod bias NaN", real(&QualitySetting::lodBias, NAN), readFloat(&QualitySetting::lodBias), 0.01f},
        {"lod bias 0.02", real(&QualitySetting::lodBias, 0.02f), readFloat(&QualitySetting::lodBias), 0.02f},
        {"maximum LOD 9", integer(&QualitySetting::maximumLODLevel, 9), readInt(&QualitySetting::maximumLODLevel), 7},
        {"maximum LOD -1", integer(&QualitySetting::maximumLODLevel, -1), readInt(&QualitySetting::maximumLODLevel), 0},
        {"upload slice 99 has no rule", integer(&QualitySetting::asyncUploadTimeSlice, 99), readInt(&QualitySetting::asyncUploadTimeSlice),
         99},
        {"raycast budget -1 has no rule", integer(&QualitySetting::particleRaycastBudget, -1),
         readInt(&QualitySetting::particleRaycastBudget), -1},
    };
    for (const Case& c : cases)
    {
        // New levels for each case, so one broken value cannot influence the next. The broken
        // level is the second one, which a check that stops after the first would miss.
        UseDefaultLevels(2);
        c.store(Level(1));
        m_Quality->CheckConsistency();
        EXPECT_EQ(c.read(Level(1)), c.expected) << c.what;
    }
}

TEST_F(QualitySettingsTest, CheckConsistencyGivesAnEmptyListTheHighLevelAndClampsTheIndex)
{
    // Emptying the list directly leaves the index as it was, so the check has two things to
    // repair: the missing level and the index that goes with it.
    m_Quality->GetLevelsForWriting().clear();
    m_Quality->CheckConsistency();
    // Stops here if the list is still empty, because the lines below read element 0.
    ASSERT_EQ(m_Quality->GetLevelCount(), 1);
    EXPECT_STREQ(m_Quality->GetLevels()[0].name.c_str(), "High");
    EXPECT_EQ(m_Quality->GetLevels()[0].antiAliasing, 0);
    EXPECT_EQ(m_Quality->GetLevels()[0].particleRaycastBudget, 256);
    EXPECT_EQ(m_Quality->GetQualityLevel(), 0);
}

// The stored preference chooses the level, clamped to the list; nothing is written, and
// repeating the awakening (start-up does, after its first Sync) gives the same result.
TEST_F(QualitySettingsTest, AwakeFromLoadTakesThePreferenceClampedToTheLevels)
{
    struct Case
    {
        bool stored;
        int32_t preference;
        int32_t expected;
    };
    // With four levels, 17 comes down to 3 and -2 goes up to 0. Without a stored preference the
    // level stays at the 2 chosen before the awakening.
    const Case cases[] = {{true, 17, 3}, {true, -2, 0}, {true, 1, 1}, {false, 0, 2}};
    for (const Case& c : cases)
    {
        UseDefaultLevels(4);
        // This also writes 2 as the preference, so the stored values are deleted right after it.
        // Otherwise the case without a preference would find one.
        m_Quality->SetQualityLevel(2, false);
        PlayerPrefs::DeleteAll();
        if (c.stored)
            PlayerPrefs::SetInt(String("MorixGraphicsQuality"), c.preference);
        // Taken after the preference is stored, so a difference later can come from the awakenings
        // alone.
        const uint8_t dirtyBefore = PlayerPrefs::GetStore()->IsDirty();
        for (int awakening = 0; awakening < 2; ++awakening)
        {
            // Cleared inside the loop, so the second awakening has to produce the full set of
            // calls by itself.
            s_Calls.clear();
            m_Quality->AwakeFromLoad(kAwakeModeDefault);
            EXPECT_EQ(m_Quality->GetQualityLevel(), c.expected) << c.preference;
            const QualitySetting& level = m_Quality->GetLevels()[static_cast<size_t>(c.expected)];
            // The exact comparison also shows that an awakening makes the four cheap calls and
            // leaves out the two expensive ones.
            EXPECT_EQ(s_Calls, AppliedLevel(level.anisotropicTextures, level.textureQuality, level.lodBias, level.maximumLODLevel))
                << c.preference;
        }
        EXPECT_EQ(PlayerPrefs::HasKey(String("MorixGraphicsQuality")), c.stored);
        EXPECT_EQ(PlayerPrefs::GetStore()->IsDirty(), dirtyBefore);
    }
}

TEST_F(QualitySettingsTest, SetQualityLevelClampsWritesThePreferenceAndAppliesExpensiveChangesOnlyWhereTheyDiffer)
{
    UseDefaultLevels();
    // 99 is brought to 5 and -1 to 0, and the preference receives the clamped index, not the one
    // asked for. The default of -1 given to GetInt is no valid level, so a missing preference
    // fails the check.
    m_Quality->SetQualityLevel(99, false);
    EXPECT_EQ(m_Quality->GetQualityLevel(), 5);
    EXPECT_EQ(PlayerPrefs::GetInt(String("MorixGraphicsQuality"), -1), 5);
    m_Quality->SetQualityLevel(-1, false);
    EXPECT_EQ(m_Quality->GetQualityLevel(), 0);
    EXPECT_EQ(PlayerPrefs::GetInt(String("MorixGraphicsQuality"), -1), 0);

    // The preference is written on every call, also for the level already current.
    PlayerPrefs::DeleteAll();
    // Level 0 is already current here and the preference has just been deleted, so the value read
    // next must come from this call.
    m_Quality->SetQualityLevel(0, true);
    EXPECT_EQ(PlayerPrefs::GetInt(String("MorixGraphicsQuality"), -1), 0);

    const QualitySetting& high = m_Quality->GetLevels()[3];
    const QualitySetting& veryHigh = m_Quality->GetLevels()[4];
    // The expected lines are built as strings now, so they stay valid when the level list is
    // rebuilt further down and the two references above no longer hold.
    const std::vector<std::string> appliedHigh =
        AppliedLevel(high.anisotropicTextures, high.textureQuality, high.lodBias, high.maximumLODLevel);
    const std::vector<std::string> appliedVeryHigh =
        AppliedLevel(veryHigh.anisotropicTextures, veryHigh.textureQuality, veryHigh.lodBias, veryHigh.maximumLODLevel);

    // Moves from one level to another; expensive is the second argument of the measured call, and
    // calls is the complete log expected from it.
    struct Case
    {
        const char* what;
        int32_t from;
        int32_t to;
        bool expensive;
        std::vector<std::string> calls;
    };
    // Asking for expensive changes is not enough: one of two fields must differ. From 3 to 4
    // anti-aliasing goes from 0 to 2, so the two extra calls follow. From 2 to 3 both levels have
    // anti-aliasing 0 and vertical sync 1, so they do not. Even a move to the same level repeats
    // the four cheap calls.
    const Case cases[] = {
        {"anti-aliasing 0 to 2", 3, 4, true, Concat(appliedVeryHigh, kExpensive)},
        {"not asked for", 3, 4, false, appliedVeryHigh},
        {"the same level", 3, 3, true, appliedHigh},
        // "High" and "Medium" differ in much, but not in anti-aliasing or vertical sync.
        {"only cheap fields differ", 2, 3, true, appliedHigh},
        // "Low" has no vertical sync, "High" has.
        {"vertical sync 0 to 1", 1, 3, true, Concat(appliedHigh, kExpensive)},
    };
    for (const Case& c : cases)
    {
        // The starting level is set first and its calls are thrown away, so the log holds the
        // measured change alone.
        m_Quality->SetQualityLevel(c.from, false);
        s_Calls.clear();
        m_Quality->SetQualityLevel(c.to, c.expensive);
        EXPECT_EQ(s_Calls, c.calls) << c.what;
    }

    // Two levels that differ in their shadow distance only.
    UseDefaultLevels(2);
    // Copies the whole record, name included, and then changes one field. The expected calls are
    // therefore those of "Very Low", with nothing expensive although that was asked for.
    Level(1) = Level(0);
    Level(1).shadowDistance = 99;
    m_Quality->SetQualityLevel(0, false);
    s_Calls.clear();
    m_Quality->SetQualityLevel(1, true);
    EXPECT_EQ(s_Calls, AppliedLevel(0, 1, 0.3f, 0));
}

// Scene loads push the texture and LOD settings again, with a previous index of -1 that is
// never read; an index outside the list counts as a different level.
TEST_F(QualitySettingsTest, ApplyLevelChangeNeverReadsOutsideTheList)
{
    UseDefaultLevels(2);
    // Makes "Low" current, whose values 0, 0, 0.4 and 0 are the ones expected from both parts of
    // this test.
    m_Quality->SetQualityLevel(1, false);
    s_Calls.clear();
    // The log must hold the four cheap calls and no more. Since an index of -1 counts as
    // different, the expensive calls stay away here because this path does not ask for them.
    GetEngineCallbacks().sceneIntegrated.Invoke();
    EXPECT_EQ(s_Calls, AppliedLevel(0, 0, 0.4f, 0));
    // With two levels, 2 is the first index past the end, so it catches a bound that is off by
    // one; -1 and 1000 lie further out on both sides.
    for (int32_t previous : {-1, 2, 1000})
    {
        s_Calls.clear();
        m_Quality->ApplyLevelChange(previous, true);
        EXPECT_EQ(s_Calls, Concat(AppliedLevel(0, 0, 0.4f, 0), kExpensive)) << previous;
    }
}

TEST_F(QualitySettingsTest, SetQualityLevelByNameIsCaseSensitive)
{
    UseDefaultLevels();
    m_Quality->SetQualityLevel(0, false);
    // Removes the preference that the line above wrote. The HasKey check below can then show that
    // a name not found writes nothing.
    PlayerPrefs::DeleteAll();
    // "high" differs from a real name in case and "Hig" is a mere prefix of it. Both must return
    // false and leave the current level at 0.
    EXPECT_FALSE(m_Quality->SetQualityLevelByName(String("high"), true));
    EXPECT_FALSE(m_Quality->SetQualityLevelByName(String("Hig"), true));
    EXPECT_EQ(m_Quality->GetQualityLevel(), 0);
    EXPECT_FALSE(PlayerPrefs::HasKey(String("MorixGraphicsQuality")));
    EXPECT_TRUE(m_Quality->SetQualityLevelByName(String("High"), false));
    EXPECT_EQ(m_Quality->GetQualityLevel(), 3);
    EXPECT_EQ(PlayerPrefs::GetInt(String("MorixGraphicsQuality"), -1), 3);
    // The names come in level order, so a position in this list is also an index for
    // SetQualityLevel.
    const dynamic_array<String> names = m_Quality->GetLevelNames();
    ASSERT_EQ(names.size(), 6u);
    EXPECT_STREQ(names[4].c_str(), "Very High");
}

// The table the script properties are made from: each setter through its row, and the
// current level's field read back as the getters read it.
TEST_F(QualitySettingsTest, TheFieldTableSettersClampAndApplyAsTheyShould)
{
    // Values travel as double so that integer, byte and float properties fit one map; the macro's
    // cast turns them into the setter's type.
    struct Accessor
    {
        std::function<void(QualitySettings&, double)> set;
        std::function<double(const QualitySetting&)> get;
    };
    std::map<std::string, Accessor> accessors;
// The included file is a list of rows in terms of this macro, so defining it here turns each row
// into a map entry under the property's name. A row added to that file gets its accessor without a
// change in this test.
#define MORIX_QUALITY_FIELD(property, field, Type, Setter)                                                                                 \
    accessors[#property] = {[](QualitySettings& quality, double value) { quality.Setter(static_cast<Type>(value)); },                      \
                            [](const QualitySetting& level) { return static_cast<double>(level.field); }};
#include "Runtime/Settings/QualitySettingsFields.inc"
#undef MORIX_QUALITY_FIELD
    // Two rows with the same property name would share one entry and lower this number. The cases
    // below name 22 different properties, so with this count no row goes without a case.
    EXPECT_EQ(accessors.size(), 22u);

    // The value is passed to the setter, expected is what the current level holds afterwards, and
    // calls is what the setter told the subsystems.
    struct Case
    {
        const char* property;
        double value;
        double expected;
        std::vector<std::string> calls;
    };
    const std::vector<std::string> none;
    // The base is "High": anisotropic 1, limit 0, bias 1.0, maximum LOD 0. Setting the bias to 1.0
    // or vertical sync to 1 changes nothing and calls nothing, while vertical sync 7 becomes 4 and
    // makes the two expensive calls. Anti-aliasing 3 becomes 2 without a call, unlike in a level
    // change. A pixel light count of -1 and a soft particle value of 2 are stored as given.
    const Case cases[] = {
        {"pixelLightCount", -1, -1, none},
        {"shadows", 5, 2, none},
        {"shadowProjection", -4, 0, none},
        {"shadowCascades", 3, 2, none},
        {"shadowCascades", 0, 1, none},
        {"shadowDistance", -3, 0, none},
        {"shadowResolution", 9, 3, none},
        {"shadowmaskMode", 2, 1, none},
        {"shadowNearPlaneOffset", -1, 0, none},
        {"shadowCascade2Split", 1.5, 1, none},
        {"lodBias", 0, 0.01f, AppliedLevel(1, 0, 0.01f, 0)},
        {"lodBias", 1.0, 1.0, none},
        {"masterTextureLimit", 3, 3, AppliedLevel(1, 3, 1.0f, 0)},
        {"masterTextureLimit", 0, 0, none},
        {"maximumLODLevel", 12, 7, AppliedLevel(1, 0, 1.0f, 7)},
        {"particleRaycastBudget", 100, 100, AppliedLevel(1, 0, 1.0f, 0)},
        {"softParticles", 2, 2, none},
        {"softVegetation", 0, 0, none},
        {"vSyncCount", 2, 2, kExpensive},
        {"vSyncCount", 1, 1, none},
        {"vSyncCount", 7, 4, kExpensive},
        {"antiAliasing", 3, 2, none},
        {"antiAliasing", 16, 8, none},
        {"asyncUploadTimeSlice", 0, 1, none},
        {"asyncUploadTimeSlice", 50, 33, none},
        {"asyncUploadBufferSize", 1000, 512, none},
        {"asyncUploadBufferSize", 1, 2, none},
        {"realtimeReflectionProbes", 0, 0, none},
        {"billboardsFaceCameraPosition", 0, 0, none},
        {"resolutionScalingFixedDPIFactor", 20, 10, none},
        {"resolutionScalingFixedDPIFactor", 0.01, 0.1f, none},
        {"shadowDistance", NAN, 0, none},
        {"shadowNearPlaneOffset", NAN, 0, none},
        {"shadowCascade2Split", NAN, 0, none},
        {"resolutionScalingFixedDPIFactor", NAN, 0.1f, none},
    };
    for (const Case& c : cases)
    {
        // "High" current.
        UseDefaultLevels();
        m_Quality->SetQualityLevel(3, false);
        // A copy, not a reference: a reference would show the setter's change on both sides of the
        // last comparison and hide it.
        const QualitySetting otherBefore = m_Quality->GetLevels()[2];
        s_Calls.clear();
        // The lookup with at() throws for a property that the table does not have, where
        // operator[] would add an entry with empty functions.
        const Accessor& accessor = accessors.at(c.property);
        accessor.set(*m_Quality, c.value);
        EXPECT_EQ(accessor.get(m_Quality->GetCurrent()), c.expected) << c.property << " " << c.value;
        EXPECT_EQ(s_Calls, c.calls) << c.property << " " << c.value;
        // Only the current level changes.
        EXPECT_EQ(accessor.get(m_Quality->GetLevels()[2]), accessor.get(otherBefore)) << c.property;
    }

    // A value stored unchanged meets the load rules at the next consistency check, which a
    // change of the LOD bias runs. "Ultra" current.
    UseDefaultLevels();
    // The setter keeps -5 as it is. The bias change two lines further runs the consistency check,
    // which brings the count to 0.
    m_Quality->SetPixelLightCount(-5);
    EXPECT_EQ(m_Quality->GetCurrent().pixelLightCount, -5);
    m_Quality->SetLODBias(0.5f);
    EXPECT_EQ(m_Quality->GetCurrent().pixelLightCount, 0);
    // NaN is always a change.
    s_Calls.clear();
    // NaN differs from whatever is stored, itself included, so the setter cannot take the
    // unchanged path. The value ends at the minimum of 0.01, and one application of the level
    // leaves four calls.
    m_Quality->SetLODBias(NAN);
    EXPECT_EQ(m_Quality->GetCurrent().lodBias, 0.01f);
    EXPECT_EQ(s_Calls.size(), 4u);

    // The setter clamps the caller's vector in place, so split itself is checked as well as the
    // stored copy: -1 becomes 0 and 2 becomes 1. In the second vector both NaN parts become 0 and
    // the 0.25 stays.
    Vector3f split(-1.0f, 0.5f, 2.0f);
    m_Quality->SetShadowCascade4Split(split);
    EXPECT_EQ(split.x, 0.0f);
    EXPECT_EQ(split.z, 1.0f);
    EXPECT_EQ(m_Quality->GetCurrent().shadowCascade4Split.z, 1.0f);
    Vector3f nanSplit(NAN, 0.25f, NAN);
    m_Quality->SetShadowCascade4Split(nanSplit);
    EXPECT_EQ(m_Quality->GetCurrent().shadowCascade4Split, Vector3f(0.0f, 0.25f, 0.0f));
    s_Calls.clear();
    // 3 is brought down to 2, and the change applies the whole level.
    m_Quality->SetBlendWeights(3);
    EXPECT_EQ(m_Quality->GetCurrent().blendWeights, 2);
    m_Quality->SetAnisotropicFiltering(0);
    // Two applications, one for each setter: the first still has the anisotropic mode 2 of
    // "Ultra", the second has 0. The bias of 0.01 in both comes from the NaN stored above.
    EXPECT_EQ(s_Calls, Concat(AppliedLevel(2, 0, 0.01f, 0), AppliedLevel(0, 0, 0.01f, 0)));

    // After a change of level the getters answer the new level's values.
    m_Quality->SetQualityLevel(0, false);
    EXPECT_EQ(m_Quality->GetCurrent().particleRaycastBudget, 4);
}

// While playing, the LOD system never gets a level below the stripped one.
TEST_F(QualitySettingsTest, TheStrippedLODLevelBoundsTheMaximumLevelWhilePlaying)
{
    // Leaves "Very Low" alone, with a maximum LOD of 0. The larger of the level's value and the
    // stripped one is passed on: 2 for 0 and 2, then 5 for 5 and 2.
    UseDefaultLevels(1);
    m_Quality->SetStrippedMaximumLODLevel(2);
    // The bound applies while playing, so outside play mode the expectations below would not hold.
    ASSERT_TRUE(IsPlayModeActive());
    m_Quality->ApplyCurrentLevel();
    // The LOD level is the last of the four calls, so the end of the log is the line to look at.
    EXPECT_EQ(s_Calls.back(), "max lod 2");
    Level(0).maximumLODLevel = 5;
    s_Calls.clear();
    m_Quality->ApplyCurrentLevel();
    EXPECT_EQ(s_Calls.back(), "max lod 5");
    // Without a LOD group registry nothing is set there.
    s_RegistryExists = false;
    s_Calls.clear();
    m_Quality->ApplyCurrentLevel();
    // Both LOD services refuse and record nothing, which leaves the first two calls. The outer
    // parentheses keep the macro from splitting its argument at the comma in the braces.
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"anisotropic 0", "limit 1 reload"}));
}

// Without the subsystems above, the texture limit and anisotropic mode are kept so they read
// back, and nothing else is told.
TEST_F(QualitySettingsTest, WithoutTheSubsystemsAboveTheTextureSettingsAreKept)
{
    // Replaces the recorder that SetUp installed, which is why the log has to stay empty to the
    // end of this test.
    SetQualitySettingsServices(nullptr);
    UseDefaultLevels();
    m_Quality->SetQualityLevel(0, true);
    EXPECT_EQ(GetMasterTextureLimit(), 1);
    EXPECT_EQ(GetAnisotropicFilteringMode(), 0);
    // A second level with other values, from limit 1 and mode 0 to limit 0 and mode 2, shows that
    // the values are updated and not just constant answers.
    m_Quality->SetQualityLevel(5, true);
    EXPECT_EQ(GetMasterTextureLimit(), 0);
    EXPECT_EQ(GetAnisotropicFilteringMode(), 2);
    EXPECT_FALSE(SetLODGroupBias(1.0f));
    EXPECT_TRUE(s_Calls.empty());
}

// A manager awakened without a consistency check (an empty list) answers the default record
// and changes nothing, instead of reading at index -1.
TEST_F(QualitySettingsTest, ReadersHoldForAnEmptyList)
{
    // A stored preference of 3 must not become the index while there is no level 3, so the current
    // level stays 0.
    PlayerPrefs::SetInt(String("MorixGraphicsQuality"), 3);
    m_Quality->AwakeFromLoad(kAwakeModeDefault);
    EXPECT_EQ(m_Quality->GetQualityLevel(), 0);
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_STREQ(m_Quality->GetCurrent().name.c_str(), "Very Low");
    EXPECT_EQ(GetCurrentShadowDistance(), 15.0f);
    // From here on the calls would normally store or apply something; with an empty list they must
    // leave the index, the list and the log alone.
    m_Quality->SetLODBias(2.0f);
    m_Quality->SetShadows(1);
    m_Quality->SetQualityLevel(4, true);
    m_Quality->ApplyLevelChange(-1, true);
    EXPECT_EQ(m_Quality->GetQualityLevel(), 0);
    EXPECT_EQ(m_Quality->GetLevelCount(), 0);
    EXPECT_TRUE(s_Calls.empty());
    // Compares addresses: GetCurrent has to return a reference to a lasting default record, the
    // same one whose address the free function gives.
    EXPECT_EQ(GetCurrentQualityLevel(), &m_Quality->GetCurrent());
}

// A plain test without the fixture, because the fixture would put a manager in the slot.
TEST(QualitySettings, AccessorsAnswerNullBeforeTheManagersLoad)
{
    // A precondition: if another test leaves a manager in the slot, the null checks below mean
    // nothing.
    ASSERT_EQ(GetGameManagerByIndex(kManagerSlotQualitySettings), nullptr);
    EXPECT_EQ(GetQualitySettingsPtr(), nullptr);
    EXPECT_EQ(GetCurrentQualityLevel(), nullptr);
    // The distance falls back to the 15 of the default record, so callers get a usable number
    // without checking for a manager first.
    EXPECT_EQ(GetCurrentShadowDistance(), 15.0f);
    // The type is known to the manager context before an instance exists.
    EXPECT_STREQ(GetManagerContext().managerTypes[kManagerSlotQualitySettings]->className, "QualitySettings");
    EXPECT_EQ(QualitySettings::GetStaticTypeRecord()->classID, 47);
    EXPECT_STREQ(QualitySettings::GetStaticTypeRecord()->module, "Core");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
