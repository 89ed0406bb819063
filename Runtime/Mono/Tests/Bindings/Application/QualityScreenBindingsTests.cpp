// Quality levels, the screen's modes, the lightmaps and the no-allocation list helpers from C#
// scripts (QualityScreenScripts.cs) on real Mono: the level clamped and kept in the preference
// "MorixGraphicsQuality" (read back from a written preferences file), queued frames clamped,
// a resolution request applied only at the frame's end, full-screen requested only on a
// change, lightmaps replaced only when every element is given, and list sizes kept inside the
// item array.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Settings/PlayerPrefsStore.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/QualitySettingsServices.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Calls methods of the script class QualityScreenScripts and compares what they return, as a
// string or a boxed value, with native state. Each fixture first puts a native object of its own
// (quality settings over a null device, a recording screen, lightmap settings) where the engine
// looks for the current one, and takes it out again afterwards, because those places are shared by
// the whole process. A test then changes state from the script side and checks it on the native
// side, or the other way round. Value arguments travel as addresses of locals, so each must be a
// variable that outlives the call.
template<class... Arguments>
std::string Quality(const char* method, Arguments... arguments)
{
    // The closing nullptr keeps the array from having zero length when a method takes no
    // arguments. The count passed on leaves it out: with two arguments the array has three entries
    // and the count is 2.
    void* list[] = {static_cast<void*>(arguments)..., nullptr};
    return test::CallForString("QualityScreenScripts", method, list, static_cast<int>(sizeof...(Arguments)));
}

// Both parameters go by address, as Mono's invoke expects for value types, so the script reads
// this function's own copies. The returned number is the level the script reports after the
// change, not the one asked for.
int32_t SetLevel(int32_t level, bool expensive)
{
    void* arguments[] = {&level, &expensive};
    return test::Unboxed<int32_t>(test::CallTestMethod("QualityScreenScripts", "SetLevel", arguments, 2));
}

// The six default levels in their slot, at level 2, over a device that keeps its queued frames.
class QualityLevelBindings : public testing::Test
{
protected:
    // The tests below rely on exactly six levels, for instance when 99 is clamped to 5, so another
    // count stops the test here. The preference is deleted last, so that it is absent at the start
    // whatever the calls above have stored.
    void SetUp() override
    {
        m_Quality = m_Made.Make<QualitySettings>();
        SetGameManagerByIndex(kManagerSlotQualitySettings, m_Quality);
        m_Quality->Reset();
        ASSERT_EQ(m_Quality->GetLevelCount(), 6);
        m_Quality->SetQualityLevel(2, false);
        SetMainGfxDevice(&m_Device);
        PlayerPrefs::DeleteKey(String(QualitySettings::kQualityPreferenceKey));
    }
    // The device is a member of the fixture, so the global pointer to it has to be cleared before
    // the fixture is destroyed. The preference is process-wide and would otherwise be seen by
    // later tests.
    void TearDown() override
    {
        SetMainGfxDevice(nullptr);
        PlayerPrefs::DeleteKey(String(QualitySettings::kQualityPreferenceKey));
    }

    test::MadeManagers m_Made;
    QualitySettings* m_Quality = nullptr;
    NullGfxDevice m_Device;
};

TEST_F(QualityLevelBindings, TheLevelIsClampedAndKeptInThePreferencesFile)
{
    struct Row
    {
        int32_t asked;
        int32_t chosen;
    };
    // With six levels the valid indices are 0 to 5: 99 ends at 5, -3 at 0, and 4 is kept as it is.
    const Row rows[] = {{99, 5}, {-3, 0}, {4, 4}};
    test::TempFolder folder;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.asked);
        EXPECT_EQ(SetLevel(row.asked, false), row.chosen);
        EXPECT_EQ(m_Quality->GetQualityLevel(), row.chosen);
        // Written out as the player writes its preferences, and read back from the file.
        const String path(folder.Join("prefs").c_str());
        ASSERT_TRUE(PlayerPrefs::GetStore()->WriteFile(path));
        PlayerPrefsStore written;
        ASSERT_TRUE(written.ReadFile(path));
        // The default of -1 is no valid level, so a key missing from the file cannot be mistaken
        // for the stored level 0.
        EXPECT_EQ(written.GetInt(String(QualitySettings::kQualityPreferenceKey), -1), row.chosen);
    }
    EXPECT_EQ(Quality("StepLevels"), "0 2") << "decrease stops at 0; increase steps one at a time";
}

// A variable outside the test because the callback that counts has no captures and so can reach
// only static storage.
int s_Reapplied = 0;

TEST_F(QualityLevelBindings, ExpensiveChangesAreAppliedOnlyWhenAsked)
{
    // The levels differ in anti-aliasing, so each change is an expensive one.
    for (int32_t level = 0; level < m_Quality->GetLevelCount(); ++level)
        m_Quality->GetLevelsForWriting()[static_cast<size_t>(level)].antiAliasing = level % 2 == 0 ? 0 : 4;
    const QualitySettingsServices* previous = GetQualitySettingsServices();
    // Starts from a copy of the installed table, so that the other callbacks stay as they were and
    // only the resolution one is replaced.
    QualitySettingsServices counting = previous != nullptr ? *previous : QualitySettingsServices{};
    counting.ReapplyResolution = [] { ++s_Reapplied; };
    SetQualitySettingsServices(&counting);
    s_Reapplied = 0;
    // The fixture starts at level 2 with anti-aliasing 0 and level 3 has 4, so this step is an
    // expensive change made without the flag. The step to level 4 goes back from 4 to 0 with the
    // flag set, and is the one that counts.
    EXPECT_EQ(SetLevel(3, false), 3);
    EXPECT_EQ(s_Reapplied, 0) << "without the flag";
    EXPECT_EQ(SetLevel(4, true), 4);
    EXPECT_EQ(s_Reapplied, 1) << "with it";
    // The counting table lives on this function's stack, so the earlier pointer must be back
    // before the function returns. The checks above are EXPECTs, which do not leave the test
    // early, so this line is reached even when one of them fails.
    SetQualitySettingsServices(previous);
}

TEST_F(QualityLevelBindings, NamesAreANewArrayOnEveryRead)
{
    // The six names come in level order, joined by commas, with a flag after them; the text
    // depends on the default names that Reset gives the levels.
    EXPECT_EQ(Quality("Names"), "Very Low,Low,Medium,High,Very High,Ultra False");
}

TEST_F(QualityLevelBindings, QueuedFramesAreClampedToMinusOneAndTen)
{
    struct Row
    {
        int32_t asked;
        int32_t passed;
    };
    // The accepted range is -1 to 10 with both ends included: 25 becomes 10, -7 becomes -1, while
    // 10, 3 and 0 pass unchanged. The value is checked twice, as the script reads it back and as
    // the device holds it.
    for (const Row& row : {Row{25, 10}, Row{-7, -1}, Row{3, 3}, Row{10, 10}, Row{0, 0}})
    {
        int32_t frames = row.asked;
        EXPECT_EQ(test::Unboxed<int32_t>(test::ScriptResult("QualityScreenScripts", "QueuedFrames", &frames)), row.passed) << row.asked;
        EXPECT_EQ(m_Device.GetMaxBufferedFrames(), row.passed);
    }
}

TEST_F(QualityLevelBindings, CascadesFilteringAndWeightsActOnTheCurrentLevel)
{
    // Each component is clamped to 0 to 1 by itself: 0.1 stays, 1.5 becomes 1 and -0.2 becomes 0.
    // The fixture's current level is 2, so the look at level 3 further down shows whether the
    // write spilled over.
    float x = 0.1f, y = 1.5f, z = -0.2f;
    EXPECT_EQ(Quality("Cascades", &x, &y, &z), "0.1 1 0");
    int32_t filtering = 2, weights = 4;
    EXPECT_EQ(Quality("FilteringAndWeights", &filtering, &weights), "2 4");
    EXPECT_EQ(m_Quality->GetCurrent().blendWeights, 4);
    EXPECT_NE(m_Quality->GetLevels()[3].shadowCascade4Split.y, 1.0f) << "other levels keep theirs";
}

// A screen that reports a fixed mode list and records what it is asked to apply.
struct RecordingScreen : ScreenManager
{
    int GetWidth() const override { return current.width; }
    int GetHeight() const override { return current.height; }
    Resolution GetCurrentResolution() const override { return current; }
    bool IsFullscreen() const override { return fullscreen; }
    float GetDPI() const override { return 96.0f; }
    // Appends the modes without clearing the list first, so the caller has to pass an empty one.
    void GetResolutions(dynamic_array<Resolution>& out) const override
    {
        out.push_back(Resolution{640, 480, 60});
        out.push_back(Resolution{1280, 720, 75});
    }
    // Takes the request at once by overwriting the state the getters above report, and counts it.
    // The count is how a test tells a request that is only pending, which leaves it at 0, from one
    // that was applied.
    bool SetResolutionImmediate(int width, int height, bool full, int refreshRate) override
    {
        current = Resolution{width, height, refreshRate};
        fullscreen = full;
        ++applied;
        return true;
    }
    // The starting mode is deliberately distinct from both listed modes, so a test can tell the
    // current mode from an entry of the list.
    Resolution current{800, 600, 60};
    bool fullscreen = false;
    int applied = 0;
};

class ScreenBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        // The recording screen is a member of the fixture, so the earlier instance is remembered
        // here and put back in TearDown before the member is destroyed.
        m_Previous = ScreenManagerInstance();
        SetScreenManagerInstance(&m_Screen);
    }
    void TearDown() override { SetScreenManagerInstance(m_Previous); }

    RecordingScreen m_Screen;
    ScreenManager* m_Previous = nullptr;
};

TEST_F(ScreenBindings, AResolutionRequestIsAppliedAtTheFramesEnd)
{
    EXPECT_EQ(Quality("Resolution"), "800x600@60 | 640x480@60 1280x720@75");
    int32_t width = 1280, height = 720;
    bool full = true;
    Quality("RequestResolution", &width, &height, &full);
    EXPECT_EQ(m_Screen.applied, 0) << "only requested";
    // The first nine characters still show the old 800x600 mode after the request. Only
    // ApplyPendingResolution, called by hand here in place of a frame's end, moves the screen to
    // the new one.
    EXPECT_EQ(Quality("Resolution").substr(0, 9), "800x600@6");
    EXPECT_TRUE(m_Screen.ApplyPendingResolution()) << "the end of the frame";
    EXPECT_EQ(m_Screen.applied, 1);
    EXPECT_EQ(Quality("Resolution").substr(0, 11), "1280x720@50");
    EXPECT_TRUE(test::Unboxed<bool>(test::CallTestMethod("QualityScreenScripts", "FullScreen")));
}

TEST_F(ScreenBindings, FullScreenIsRequestedOnlyWhenItChanges)
{
    bool value = false;
    Quality("SetFullScreen", &value);
    EXPECT_EQ(m_Screen.GetPendingFullscreenRequest(), kNoPendingValue) << "already windowed: nothing asked";
    value = true;
    Quality("SetFullScreen", &value);
    EXPECT_EQ(m_Screen.GetPendingFullscreenRequest(), 1);
    // The pending request is the state compared with now.
    value = false;
    // The screen itself is still windowed, as nothing has been applied. Compared with the screen,
    // false would be no change and the request would stay at 1; compared with the pending request
    // it is a change, so the request becomes 0.
    Quality("SetFullScreen", &value);
    EXPECT_EQ(m_Screen.GetPendingFullscreenRequest(), 0);
}

TEST_F(ScreenBindings, SizesOrientationsAndSleepGoThroughTheScreenManager)
{
    EXPECT_EQ(Quality("ScreenValues"), "800 600 96 -1 True False 800x600");
    EXPECT_EQ(m_Screen.GetRequestedOrientation(), 4);
    EXPECT_EQ(m_Screen.GetEnabledOrientations(), 4u);
}

class LightmapBindings : public test::ObjectModelBindingTest
{
protected:
    // The base fixture is constructed before this body runs, so objects can already be produced
    // here. The lightmap settings take over the manager slot and the earlier occupant is kept for
    // the destructor.
    LightmapBindings()
    {
        m_Saved = GetGameManagerByIndexUnchecked(kManagerSlotLightmapSettings);
        m_Settings = Produce<LightmapSettings>("");
        SetGameManagerByIndex(kManagerSlotLightmapSettings, m_Settings);
        m_Color = Produce<Texture2D>("Color");
        m_Mask = Produce<Texture2D>("Mask");
    }
    // The slot gets its earlier occupant back before the settings are deleted, so that it never
    // points at a deleted object.
    ~LightmapBindings() override
    {
        SetGameManagerByIndex(kManagerSlotLightmapSettings, m_Saved);
        for (Object* object : {static_cast<Object*>(m_Settings), static_cast<Object*>(m_Color), static_cast<Object*>(m_Mask)})
            Object::Delete(object);
    }
    // Makes a registered engine object of type T and names it, since the scripts print objects by
    // name. The caller must release it with Object::Delete, as the destructor does for the three
    // objects made here.
    template<class T>
    static T* Produce(const char* name)
    {
        auto* object = static_cast<T*>(ProduceObject(&T::s_TypeRecord, &T::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        object->SetName(name);
        return object;
    }

    LightmapSettings* m_Settings = nullptr;
    Texture2D* m_Color = nullptr;
    Texture2D* m_Mask = nullptr;
    Object* m_Saved = nullptr;
};

TEST_F(LightmapBindings, ANullElementIsRefusedWithItsIndexAndChangesNothing)
{
    bool secondNull = false;
    EXPECT_EQ(Quality("SetLightmaps", M(m_Color), M(m_Mask), &secondNull), "returned");
    EXPECT_EQ(Quality("Lightmaps"), "[Color,null,Mask][null,null,null]");
    ASSERT_EQ(m_Settings->GetLightmaps().size(), 2u);
    EXPECT_EQ(m_Settings->GetLightmaps()[0].m_ShadowMask.GetInstanceID(), m_Mask->GetInstanceID());

    secondNull = true;
    // Element 0 is a valid new entry with the mask as its colour, and only element 1 is null. As
    // the next read still shows Color first, the whole array is checked before a single element is
    // stored.
    EXPECT_EQ(Quality("SetLightmaps", M(m_Mask), nullptr, &secondNull), "System.NullReferenceException|Element 1 is null");
    EXPECT_EQ(Quality("Lightmaps"), "[Color,null,Mask][null,null,null]") << "unchanged";

    EXPECT_EQ(Quality("ClearLightmaps"), "returned 0");
}

TEST_F(LightmapBindings, ModesAboveOneAreRefused)
{
    struct Row
    {
        int32_t mode;
        std::string expected;
    };
    // The rows run in order on the same settings. The 1 that ends both refused rows is the mode
    // left by the row before them, so reordering the rows changes the expected text.
    const Row rows[] = {
        {0, "returned 0"},
        {1, "returned 1"},
        {2, "System.ArgumentException|Invalid value for lightmaps mode 1"},
        {-1, "System.ArgumentException|Invalid value for lightmaps mode 1"},
    };
    for (const Row& row : rows)
    {
        int32_t mode = row.mode;
        EXPECT_EQ(Quality("LightmapsMode", &mode), row.expected) << row.mode;
    }
}

TEST(NoAllocHelpersBindings, SizesStayInsideTheItemArray)
{
    struct Row
    {
        int32_t size;
        std::string expected;
    };
    // The item array has four elements, so sizes 0 to 4 are accepted with both ends included; 5
    // and -1 fall just outside and throw.
    const Row rows[] = {
        {3, "returned 3"},
        {4, "returned 4"},
        {0, "returned 0"},
        {5, "System.ArgumentException|list size 5 is outside its item array of 4 elements 1"},
        {-1, "System.ArgumentException|list size -1 is outside its item array of 4 elements 1"},
    };
    for (const Row& row : rows)
    {
        int32_t size = row.size;
        EXPECT_EQ(Quality("ResizeList", &size), row.expected) << row.size;
    }
    EXPECT_EQ(Quality("ExtractArray"), "3 5 True");
}

TEST(QualityScreenBindingsRegistration, EveryDeclaredCallIsRegisteredOnce)
{
    // Takes the calls each class declares and expects one registration for each. The trace names
    // the class, as the check itself is shared by the four.
    for (const char* className : {"QualitySettings", "Screen", "LightmapSettings", "NoAllocHelpers"})
    {
        SCOPED_TRACE(className);
        test::ExpectDeclaredCallsRegisteredOnce(className);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
