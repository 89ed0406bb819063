#include "Player/SplashScreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Player/PlayerEngine.h"
#include "Player/PlayerEntry.h"
#include "Player/Tests/Fixtures/FrameTestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The images the splash asks for and the quads it draws, recorded; the engine's logo is the
// reference with instance ID 1, every other logo sprite loads as a texture of its own.
int s_EngineLogoTexture = 0;
int s_LogoTexture = 0;
int s_WhiteTexture = 0;
struct Quad
{
    const void* texture;
    Rectf rectangle;
    ColorRGBA color;
};
std::vector<Quad> s_Quads;
double s_Now = 0.0;

const SplashScreenResources kResources = {
    [](SplashImage& image) {
        image.texture = &s_EngineLogoTexture;
        image.aspect = 2.0f;
        return true;
    },
    [](const ObjectIDReference& sprite) { return sprite.instanceID == 1; },
    [](const ObjectIDReference&, SplashImage& image) {
        image.texture = &s_LogoTexture;
        image.aspect = 1.0f;
        return true;
    },
    [](const ObjectIDReference&, SplashImage&) { return false; },
    []() -> const void* { return &s_WhiteTexture; },
    [](const void* texture, const Rectf& rectangle, const ColorRGBA& color, const Rectf&) {
        s_Quads.push_back({texture, rectangle, color});
    },
};

class SplashScreenTest : public test::FrameTestWorld
{
protected:
    void SetUp() override
    {
        FrameTestWorld::SetUp();
        m_SavedSettings = GetGameManagerByIndexUnchecked(kManagerSlotPlayerSettings);
        settings = static_cast<PlayerSettings*>(ProduceObject(PlayerSettings::GetStaticTypeRecord(), PlayerSettings::GetStaticTypeRecord(),
                                                              0, kMemBaseObject, CreationMode::kRegister));
        settings->Reset();
        SetGameManagerByIndex(kManagerSlotPlayerSettings, settings);
        m_SavedResources = GetSplashScreenResources();
        SetSplashScreenResources(&kResources);
        SetSplashScreenClock([] { return s_Now; });
        s_Now = 0.0;
        s_Quads.clear();
    }
    void TearDown() override
    {
        SetSplashScreenClock(nullptr);
        // The player layer's record goes back for the tests that follow.
        SetSplashScreenResources(m_SavedResources);
        SetGameManagerByIndex(kManagerSlotPlayerSettings, m_SavedSettings);
        Object::Delete(settings);
        FrameTestWorld::TearDown();
    }
    void AddLogo(InstanceID sprite, float duration)
    {
        settings->m_SplashScreen.m_SplashScreenLogos.push_back(SplashScreenLogo{ObjectIDReference{sprite}, duration});
    }
    // The state after the advance at the time.
    SplashState At(double seconds)
    {
        s_Now = seconds;
        UpdateSplashAndIsFinished();
        return GetSplashState();
    }

    PlayerSettings* settings = nullptr;

private:
    Object* m_SavedSettings = nullptr;
    const SplashScreenResources* m_SavedResources = nullptr;
};

// No logos and the engine logo on: the engine logo alone for 2 seconds, then the half-second
// fade; the splash is shown by default and finished only at the end.
TEST_F(SplashScreenTest, TheEngineLogoAloneThenTheFade)
{
    EXPECT_TRUE(ShouldShowSplashScreen());
    EXPECT_FALSE(UpdateSplashAndIsFinished()) << "not begun, but it will be shown";
    BeginSplashScreen();
    EXPECT_EQ(GetSplashState(), kSplashShowingLogos);
    EXPECT_EQ(GetSplashPhaseDuration(), 2.0);
    EXPECT_EQ(At(1.99), kSplashShowingLogos);
    EXPECT_FALSE(IsSplashFadingOrFinished());
    EXPECT_EQ(At(2.0), kSplashFadingOut);
    EXPECT_TRUE(IsSplashFadingOrFinished());
    EXPECT_EQ(At(2.49), kSplashFadingOut);
    EXPECT_EQ(At(2.5), kSplashFinished);
    EXPECT_TRUE(UpdateSplashAndIsFinished());
}

// Each logo shows at least 2 seconds; the engine logo, not among them, shows beside them for
// the whole splash.
TEST_F(SplashScreenTest, LogosShowAtLeastTwoSeconds)
{
    AddLogo(5, 1.0f);
    AddLogo(6, 5.0f);
    BeginSplashScreen();
    EXPECT_EQ(GetSplashTotalDuration(), 7.0f);
    EXPECT_EQ(GetSplashPhaseDuration(), 2.0);
    EXPECT_EQ(At(2.0), kSplashShowingLogos);
    EXPECT_EQ(GetSplashLogoIndex(), 1);
    EXPECT_EQ(GetSplashPhaseDuration(), 5.0);
    EXPECT_EQ(At(6.9), kSplashShowingLogos);
    EXPECT_EQ(At(7.0), kSplashFadingOut);
    EXPECT_EQ(At(7.5), kSplashFinished);

    // The main loop's fade, once the first scene has loaded, cuts the logos short.
    BeginSplashScreen();
    s_Now = 8.0;
    BeginSplashFadeOut();
    EXPECT_EQ(At(8.4), kSplashFadingOut);
    EXPECT_EQ(At(8.5), kSplashFinished);
}

// Without the engine's logo and without logos only the background shows, and the fade begins
// at the first advance; without the resources (no engine logo) the set-up stops the same way.
TEST_F(SplashScreenTest, NothingToShowFadesAtOnce)
{
    settings->m_SplashScreen.m_ShowMorixSplashLogo = false;
    BeginSplashScreen();
    EXPECT_EQ(At(0.0), kSplashFadingOut);
    SetSplashScreenResources(nullptr);
    settings->m_SplashScreen.m_ShowMorixSplashLogo = true;
    AddLogo(5, 3.0f);
    BeginSplashScreen();
    EXPECT_EQ(At(0.0), kSplashFadingOut);
    settings->m_SplashScreen.m_ShowMorixSplashScreen = false;
    SetSplashScreenClock([] { return s_Now; });
    EXPECT_TRUE(UpdateSplashAndIsFinished()) << "a splash that will not be shown counts as finished";
}

// One splash frame: the background colour cleared, the background quad over the screen, the
// logo fitted into the logo box at its ramp's alpha, then the splash's own present.
TEST_F(SplashScreenTest, OneFrameDrawsAndPresents)
{
    settings->m_SplashScreen.m_ShowMorixSplashLogo = false;
    AddLogo(5, 4.0f);
    settings->m_SplashScreen.m_SplashScreenOverlayOpacity = 0.0f;
    settings->m_SplashScreen.m_SplashScreenAnimation = 0;
    BeginSplashScreen();
    test::FrameLog().clear();
    s_Now = 0.4;
    DrawSplashScreen(true);
    const ColorRGBA background = settings->m_SplashScreen.m_SplashScreenBackgroundColor;
    char clear[64];
    std::snprintf(clear, sizeof(clear), "clear 7 %.3f %.3f %.3f", background.r, background.g, background.b);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"begin frame", clear, "end frame", "present -1"}));
    ASSERT_EQ(s_Quads.size(), 2u);
    EXPECT_EQ(s_Quads[0].texture, &s_WhiteTexture);
    EXPECT_EQ(s_Quads[0].rectangle, Rectf(0, 0, 0, 0)) << "no screen manager: an empty screen";
    EXPECT_EQ(s_Quads[1].texture, &s_LogoTexture);
    EXPECT_FLOAT_EQ(s_Quads[1].color.a, 0.5f) << "0.4 s into a 0.8 s ramp";
}

// A splash frame of the entry's loop waits for the limiter before it draws and presents: with
// no target rate set, at the display's rate (60 a second when there is no display to ask).
TEST_F(SplashScreenTest, AFrameOfTheEntrysLoopIsPacedBeforeItPresents)
{
    settings->m_SplashScreen.m_ShowMorixSplashLogo = false;
    BeginSplashScreen();
    test::FrameLog().clear();
    s_Now = 0.1;
    ASSERT_NE(engine::GetPlayerEngineSteps().updateSplash, nullptr);
    engine::GetPlayerEngineSteps().updateSplash(true);
    const std::vector<std::string> log = TakeLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "limit 60");
    EXPECT_EQ(log.back(), "present -1");
}

// A display that says how fast it refreshes; 0 says nothing.
class RefreshingScreen : public ScreenManager
{
public:
    explicit RefreshingScreen(int hertz) : m_Hertz(hertz) {}
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    Resolution GetCurrentResolution() const override
    {
        Resolution resolution;
        resolution.width = 640;
        resolution.height = 480;
        resolution.refreshRate = m_Hertz;
        return resolution;
    }

private:
    int m_Hertz;
};

// The whole splash through the entry's loop on the time manager's own limiter, the clock moved
// only by its sleeps and by 2 ms of work a frame: the presents are the frames the splash's
// timeline (the engine's logo for 2 s, then the 0.5 s fade) asks for at the game's rate, but
// never faster than the display refreshes nor above 120 a second, whether the game's frames are
// left to the limiter or to the display's interval.
TEST_F(SplashScreenTest, TheSplashPresentsTheFramesItsTimelineAsksForAtTheDisplaysRate)
{
    struct Case
    {
        const char* what;
        int target;
        int refresh; // -1: no screen manager
        int vSyncCount;
        double rate;
    };
    const Case cases[] = {
        {"no target, no display to ask", -1, -1, 0, 60.0},
        {"no target, a 50 Hz display", -1, 50, 0, 50.0},
        {"no target, a display that reports no rate", -1, 0, 0, 60.0},
        {"a target of 30", 30, -1, 0, 30.0},
        {"a target above the display's rate", 500, 75, 0, 75.0},
        {"a 240 Hz display", -1, 240, 0, 120.0},
        {"the display's interval paces the game", -1, 144, 1, 120.0},
        {"every second interval of a 60 Hz display", -1, 60, 2, 30.0},
    };
    ScreenManager* savedScreen = ScreenManagerInstance();
    QualitySettings* quality = Make<QualitySettings>(kManagerSlotQualitySettings);
    const int savedTarget = GetTargetFrameRate();
    SetFrameRateLimiter(nullptr);
    time->SetClock(TimeManagerClock{[](void*) { return s_Now; }, [](double seconds, void*) { s_Now += seconds; }, nullptr});
    for (const Case& c : cases)
    {
        RefreshingScreen screen(c.refresh);
        SetScreenManagerInstance(c.refresh >= 0 ? &screen : nullptr);
        SetTargetFrameRate(c.target);
        for (QualitySetting& level : quality->GetLevelsForWriting())
            level.vSyncCount = c.vSyncCount;
        s_Now = 100.0;
        SetSplashScreenClock([] { return s_Now; });
        BeginSplashScreen();
        const double began = s_Now;
        test::FrameLog().clear();
        PlayerStartupState state;
        state.splashActive = true;
        int passes = 0;
        for (; state.splashActive && passes < 100000; ++passes)
        {
            RunSplashFrame(state, engine::GetPlayerEngineSteps());
            s_Now += 0.002;
        }
        int presents = 0;
        for (const std::string& event : TakeLog())
            presents += event.rfind("present", 0) == 0 ? 1 : 0;
        // Each of the two phases ends at the first frame past its time. The limiter wakes 0.1 ms
        // before each period ends: up to 1.2 % more frames at 120 Hz.
        const double timeline = s_Now - began;
        EXPECT_GE(timeline, 2.5) << c.what;
        EXPECT_LE(timeline, 2.5 + 2.0 / c.rate + 0.01) << c.what;
        EXPECT_LE(presents, timeline * c.rate * 1.02 + 1.0) << c.what;
        EXPECT_GE(presents, timeline * c.rate - 2.0) << c.what << ": paced, not starved";
    }
    SetScreenManagerInstance(savedScreen);
    SetTargetFrameRate(savedTarget);
    SetGameManagerByIndex(kManagerSlotQualitySettings, nullptr);
}

TEST(SplashScreenDrawing, FadeRampTintAndColourSpace)
{
    EXPECT_FLOAT_EQ(SplashFadeAlpha(0.0), 1.0f);
    EXPECT_FLOAT_EQ(SplashFadeAlpha(0.25), 0.5f);
    EXPECT_FLOAT_EQ(SplashFadeAlpha(0.5), 0.0f);
    EXPECT_FLOAT_EQ(SplashFadeAlpha(3.0), 0.0f);

    // A 2-second phase: full at 0.8 s, fading from 1.2 s.
    EXPECT_FLOAT_EQ(SplashLogoAlpha(0.0, 2.0, 0.4), 0.5f);
    EXPECT_FLOAT_EQ(SplashLogoAlpha(0.0, 2.0, 0.8), 1.0f);
    EXPECT_FLOAT_EQ(SplashLogoAlpha(0.0, 2.0, 1.2), 1.0f);
    EXPECT_FLOAT_EQ(SplashLogoAlpha(0.0, 2.0, 1.6), 0.5f);
    EXPECT_FLOAT_EQ(SplashLogoAlpha(0.0, 2.0, 2.0), 0.0f);

    EXPECT_EQ(SplashLogoBox(600, 600), Rectf(0, 0, 600, 600)) << "a square screen is the whole box";
    EXPECT_EQ(SplashLogoBox(1000, 500), Rectf(125, 0, 750, 500));

    EXPECT_NEAR(SplashSRGBToLinear(0.5f), 0.214f, 0.001f);
    EXPECT_FLOAT_EQ(SplashSRGBToLinear(0.04f), 0.04f / 12.92f);
    EXPECT_FLOAT_EQ(SplashSRGBToLinear(1.0f), 1.0f);

    const ColorRGBA light(0.8f, 0.6f, 0.4f, 1.0f);
    const ColorRGBA darkened = TintSplashBackground(light, 1.0f, 1);
    const float t = 1.0f - 0.5f / 0.8f;
    EXPECT_FLOAT_EQ(darkened.r, 0.8f * (1.0f - t));
    EXPECT_FLOAT_EQ(darkened.a, 1.0f);
    EXPECT_EQ(TintSplashBackground(ColorRGBA(0.4f, 0.3f, 0.2f, 1.0f), 1.0f, 1).r, 0.4f) << "nothing above 0.5 to darken";
    const ColorRGBA lightened = TintSplashBackground(ColorRGBA(0.2f, 0.6f, 0.8f, 1.0f), 0.5f, 0);
    const float u = (1.0f - 0.5f / 0.8f) * 0.5f;
    EXPECT_FLOAT_EQ(lightened.r, 0.2f * (1.0f - u) + u);
    EXPECT_EQ(TintSplashBackground(light, -1.0f, 1).r, 0.8f) << "a negative opacity counts as none";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
