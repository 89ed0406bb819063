/*
 * Runs the splash screen as a clock-driven sequence: the logos one after another, a fade-out, then
 * finished. The state lives in s_Splash. Advance moves it on by at most one phase a call and is
 * reached from the per-frame step, the polling call and the draw call. Alphas and zooms are worked
 * out at each draw from the phase times, so they follow the clock rather than a frame count.
 * Images and quads go through a table of callbacks that a test can replace, as it can the clock.
 */
#include "Player/SplashScreen.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Time/Clocks.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Player/FrameRender.h"
#include "Player/SplashScreenResources.h"

namespace morix
{
namespace
{
constexpr double kMinimumLogoSeconds = 2.0;
constexpr double kFadeSeconds = 0.5;
constexpr double kLogoRampSeconds = 0.8;
constexpr float kZoomRate = 0.05f;
constexpr float kLogoScale = 0.8f;

struct SplashLogoPhase
{
    bool present = false;
    SplashImage image;
    ColorRGBA color = ColorRGBA(1, 1, 1, 1);
};

struct SplashStateRecord
{
    SplashState state = kSplashNotStarted;
    // Start of the whole splash, which times the background zoom and the engine logo shown beside
    // the others; phaseStart is renewed with each phase.
    double splashStart = 0.0;
    double phaseStart = 0.0;
    double phaseDuration = 0.0;
    int logoIndex = 0;
    float totalDuration = 0.0f;
    float backgroundZoom = 0.0f;
    float logoZoom = 0.0f;
    bool hasEngineLogo = false;
    SplashImage engineLogo;
    SplashLogoPhase current;
    bool engineLogoBeside = false;
};

constinit SplashStateRecord s_Splash;
using SplashClock = double (*)();
constinit SplashClock s_Clock = nullptr;
constinit UpCallSlot<const SplashScreenResources*> s_Resources;

double Now() { return s_Clock != nullptr ? s_Clock() : SecondsSinceLaunch(); }

// The stand-in a test set, else the player's own.
const SplashScreenResources* Resources()
{
    const SplashScreenResources* standIn = s_Resources.Get();
    return standIn != nullptr ? standIn : &GetPlayerSplashScreenResources();
}

const SplashScreenSettings* Settings()
{
    const PlayerSettings* player = GetPlayerSettingsIfPresent();
    return player != nullptr ? &player->m_SplashScreen : nullptr;
}

ColorRGBA LogoStyleColor(const SplashScreenSettings* settings)
{
    // Style 0 gives black logos; other styles, and no settings, give white.
    return settings != nullptr && settings->m_SplashScreenLogoStyle == 0 ? ColorRGBA(0, 0, 0, 1) : ColorRGBA(1, 1, 1, 1);
}

bool IsEngineLogo(const ObjectIDReference& sprite)
{
    const SplashScreenResources* resources = Resources();
    return resources != nullptr && resources->isEngineLogo != nullptr && resources->isEngineLogo(sprite);
}

void SelectEngineLogo(double duration)
{
    s_Splash.current.present = true;
    s_Splash.current.image = s_Splash.engineLogo;
    s_Splash.current.color = LogoStyleColor(Settings());
    s_Splash.phaseDuration = duration;
}

// False when the index is past the logos; an entry whose sprite is missing shows nothing for
// its time.
bool SelectLogo(int index)
{
    const SplashScreenSettings* settings = Settings();
    if (settings == nullptr || index < 0 || static_cast<size_t>(index) >= settings->m_SplashScreenLogos.size())
    {
        s_Splash.current = SplashLogoPhase();
        return false;
    }
    const SplashScreenLogo& entry = settings->m_SplashScreenLogos[static_cast<size_t>(index)];
    const double duration = std::max(kMinimumLogoSeconds, static_cast<double>(entry.duration));
    if (IsEngineLogo(entry.logo))
    {
        SelectEngineLogo(duration);
        return true;
    }
    // Cleared first, so that an entry whose sprite fails to load cannot go on showing the logo
    // before it.
    s_Splash.current = SplashLogoPhase();
    const SplashScreenResources* resources = Resources();
    if (resources != nullptr && resources->sprite != nullptr)
        s_Splash.current.present = resources->sprite(entry.logo, s_Splash.current.image);
    s_Splash.phaseDuration = duration;
    return true;
}

void SetUp()
{
    const SplashScreenSettings* settings = Settings();
    const int32_t animation = settings != nullptr ? settings->m_SplashScreenAnimation : 0;
    // Animation 1 uses fixed zooms and 2 those of the settings; others give 0, which holds the
    // picture still. Case 2 can read settings unchecked because animation is 0 without them.
    s_Splash.backgroundZoom = animation == 1 ? 0.2f : animation == 2 ? settings->m_SplashScreenBackgroundAnimationZoom : 0.0f;
    s_Splash.logoZoom = animation == 1 ? 0.6f : animation == 2 ? settings->m_SplashScreenLogoAnimationZoom : 0.0f;
    s_Splash.phaseDuration = 0.0;
    s_Splash.logoIndex = 0;
    s_Splash.current = SplashLogoPhase();

    const SplashScreenResources* resources = Resources();
    s_Splash.hasEngineLogo = resources != nullptr && resources->engineLogo != nullptr && resources->engineLogo(s_Splash.engineLogo);
    if (!s_Splash.hasEngineLogo)
        return;

    float total = 0.0f;
    bool listsEngineLogo = false;
    if (settings != nullptr)
    {
        for (const SplashScreenLogo& logo : settings->m_SplashScreenLogos)
        {
            // The same minimum as in SelectLogo, so the sum matches the time the logos take:
            // entries of 1 s and 3 s give 2 + 3 = 5.
            total += std::max(static_cast<float>(kMinimumLogoSeconds), logo.duration);
            listsEngineLogo = listsEngineLogo || IsEngineLogo(logo.logo);
        }
    }
    s_Splash.totalDuration = std::max(static_cast<float>(kMinimumLogoSeconds), total);

    const bool showEngineLogo = settings == nullptr || settings->m_ShowMorixSplashLogo;
    s_Splash.engineLogoBeside = showEngineLogo && !listsEngineLogo;
    // With no logos listed, the engine logo becomes the sole phase for 2 s and is drawn centred
    // instead of beside another.
    if (!SelectLogo(0) && showEngineLogo)
    {
        s_Splash.engineLogoBeside = false;
        SelectEngineLogo(kMinimumLogoSeconds);
    }
}

void Advance()
{
    if (s_Splash.state == kSplashNotStarted)
        BeginSplashScreen();
    if (s_Splash.state == kSplashFinished)
        return;
    const double now = Now();
    if (now - s_Splash.phaseStart < s_Splash.phaseDuration)
        return;
    if (s_Splash.state == kSplashShowingLogos)
    {
        if (!SelectLogo(++s_Splash.logoIndex))
        {
            s_Splash.state = kSplashFadingOut;
            s_Splash.phaseDuration = kFadeSeconds;
        }
    }
    else if (s_Splash.state == kSplashFadingOut)
        s_Splash.state = kSplashFinished;
    // Counted from now and not from the planned end, so a late call does not shorten what follows:
    // a 2 s logo left at 2.3 s gives the next one its full time from 2.3 s.
    s_Splash.phaseStart = now;
}

bool ConvertsToLinear()
{
    const GfxDevice* device = CurrentGfxDevice();
    const GfxDeviceRenderer renderer = device != nullptr ? device->GetRenderer() : GfxDeviceRenderer::None;
    return GetActiveColorSpace() == kColorSpaceLinear && (renderer == GfxDeviceRenderer::Metal || renderer == GfxDeviceRenderer::Vulkan);
}

ColorRGBA ToLinear(ColorRGBA color)
{
    color.r = SplashSRGBToLinear(color.r);
    color.g = SplashSRGBToLinear(color.g);
    color.b = SplashSRGBToLinear(color.b);
    return color;
}

void DrawQuad(const void* texture, const Rectf& rectangle, const ColorRGBA& color, const Rectf& uv)
{
    const SplashScreenResources* resources = Resources();
    if (resources != nullptr && resources->drawQuad != nullptr && texture != nullptr)
        resources->drawQuad(texture, rectangle, color, uv);
}

Rectf ShrinkAboutCentre(const Rectf& rectangle, float scaleX, float scaleY)
{
    const float width = rectangle.width * scaleX;
    const float height = rectangle.height * scaleY;
    return Rectf(rectangle.x + (rectangle.width - width) * 0.5f, rectangle.y + (rectangle.height - height) * 0.5f, width, height);
}

void DrawBackground(const SplashScreenSettings* settings, float width, float height, double now)
{
    const SplashScreenResources* resources = Resources();
    SplashImage image;
    bool portrait = false;
    bool hasImage = false;
    // The landscape image has to load before the portrait one is tried, and the portrait one
    // replaces it if the screen is taller than wide. hasImage implies settings, which the code
    // further down relies on.
    if (settings != nullptr && resources != nullptr && resources->texture != nullptr &&
        resources->texture(settings->m_SplashScreenBackgroundLandscape, image))
    {
        hasImage = true;
        SplashImage portraitImage;
        if (height > width && resources->texture(settings->m_SplashScreenBackgroundPortrait, portraitImage))
        {
            image = portraitImage;
            portrait = true;
        }
    }
    const ColorRGBA background = settings != nullptr ? settings->m_SplashScreenBackgroundColor : kSplashScreenBackgroundColor;
    ColorRGBA color = hasImage ? ColorRGBA(1, 1, 1, 1)
                               : TintSplashBackground(background, settings != nullptr ? settings->m_SplashScreenOverlayOpacity : 0.0f,
                                                      settings != nullptr ? settings->m_SplashScreenLogoStyle : 1);
    if (ConvertsToLinear())
        color = ToLinear(color);
    if (s_Splash.state == kSplashFadingOut)
        color.a = SplashFadeAlpha(now - s_Splash.phaseStart);

    const Rectf screen(0.0f, 0.0f, width, height);
    if (!hasImage)
    {
        DrawQuad(resources != nullptr && resources->whiteTexture != nullptr ? resources->whiteTexture() : nullptr, screen, color,
                 Rectf(0.0f, 0.0f, 1.0f, 1.0f));
        return;
    }
    const float aspect = portrait ? settings->m_SplashScreenBackgroundPortraitAspect : settings->m_SplashScreenBackgroundLandscapeAspect;
    const Rectf uvSetting = portrait ? settings->m_SplashScreenBackgroundPortraitUvs : settings->m_SplashScreenBackgroundLandscapeUvs;
    // Width at which the image would just fill the screen height; the texture window is cropped on
    // one axis so the image covers the screen undistorted. On 1920 x 1080, aspect 1 gives 1080, so
    // v = 0.5625 cuts top and bottom; aspect 2 gives 2160, so u = 0.889 cuts the sides.
    const float fitted = height * aspect;
    const float u = width > fitted ? 1.0f : width / fitted;
    const float v = width > fitted ? fitted / width : 1.0f;
    Rectf uv = ShrinkAboutCentre(uvSetting, u, v);
    const float total = s_Splash.totalDuration;
    const float k = kZoomRate * s_Splash.backgroundZoom;
    const float elapsed = static_cast<float>(now - s_Splash.splashStart);
    // Goes from 1 at the start to 1 / (total * k + 1) at the end of the logos, and a smaller
    // window makes the image look larger. With total 5 and backgroundZoom 0.2, k is 0.01 and zoom
    // falls from 1 to 0.952; it goes on falling during the fade-out.
    const float zoom = ((total - elapsed) * k + 1.0f) / (total * k + 1.0f);
    uv = ShrinkAboutCentre(uv, zoom, zoom);
    DrawQuad(image.texture, screen, color, uv);
}

// Fits a logo shown from t0 to t1 into a box. With anchored, its centre lies half the scaled box
// height from into.y rather than in the middle of into.
void DrawLogo(const SplashImage& image, ColorRGBA color, float scale, bool zoom, bool anchored, double t0, double t1, double now,
              const Rectf& into)
{
    if (image.texture == nullptr)
        return;
    const float alpha = SplashLogoAlpha(t0, t1, now);
    if (alpha <= 0.0f)
        return;
    color.a = alpha;
    // The divisor shrinks to 1 at t1: with logoZoom 0.6 and 2 s left, 0.8 is divided by 1.06,
    // giving 0.755, and reaches 0.8 at the end.
    if (zoom)
        scale /= kZoomRate * s_Splash.logoZoom * static_cast<float>(t1 - now) + 1.0f;
    const float boxWidth = scale * into.width;
    const float boxHeight = scale * into.height;
    float logoWidth = boxWidth;
    float logoHeight = image.aspect > 0.0f ? boxWidth / image.aspect : boxHeight;
    // Fitting by width came out too high, so fit by height instead: a 400 x 100 box and aspect 2
    // give 400 x 200 first, then 200 x 100.
    if (boxWidth > image.aspect * boxHeight)
    {
        logoWidth = image.aspect * boxHeight;
        logoHeight = boxHeight;
    }
    const float x = into.x + (into.width - logoWidth) * 0.5f;
    const float y = anchored ? into.y + boxHeight * 0.5f - logoHeight * 0.5f : into.y + (into.height - logoHeight) * 0.5f;
    if (ConvertsToLinear())
        color = ToLinear(color);
    DrawQuad(image.texture, Rectf(x, y, logoWidth, logoHeight), color, image.uv);
}

void DrawLogos(const SplashScreenSettings* settings, float width, float height, double now)
{
    const float m = std::min(width, height);
    Rectf box = SplashLogoBox(width, height);
    const double phaseEnd = s_Splash.phaseStart + s_Splash.phaseDuration;
    if (s_Splash.engineLogoBeside)
    {
        if (s_Splash.current.present)
            DrawLogo(s_Splash.current.image, s_Splash.current.color, kLogoScale, true, true, s_Splash.phaseStart, phaseEnd, now,
                     Rectf(box.x, height * 0.5f, box.width, height * 0.5f));
        // Timed over the whole run of logos and not one phase, so it does not fade between them.
        // Its strip is 0.21 of the shorter side high, centred at 0.275 of the box height: on 1920
        // x 1080, 226.8 high from y = 183.6.
        DrawLogo(s_Splash.engineLogo, LogoStyleColor(settings), 1.0f, false, false, s_Splash.splashStart,
                 s_Splash.splashStart + s_Splash.totalDuration, now,
                 Rectf(box.x, box.y + 0.275f * box.height - 0.105f * m, box.width, 0.21f * m));
        return;
    }
    if (!s_Splash.current.present)
        return;
    float scale = kLogoScale;
    // The engine logo, listed among the others or shown alone, gets the same strip height, centred
    // in the box, at full scale. hasEngineLogo keeps two null textures from counting as a match.
    if (s_Splash.current.image.texture == s_Splash.engineLogo.texture && s_Splash.hasEngineLogo)
    {
        box = Rectf(box.x, box.y + box.height * 0.5f - 0.105f * m, box.width, 0.21f * m);
        scale = 1.0f;
    }
    DrawLogo(s_Splash.current.image, s_Splash.current.color, scale, true, false, s_Splash.phaseStart, phaseEnd, now, box);
}
} // namespace

void SetSplashScreenResources(const SplashScreenResources* resources) { s_Resources.Set(resources); }
const SplashScreenResources* GetSplashScreenResources() { return s_Resources.Get(); }

bool ShouldShowSplashScreen()
{
    const SplashScreenSettings* settings = Settings();
    return settings != nullptr && settings->m_ShowMorixSplashScreen;
}

void BeginSplashScreen()
{
    s_Splash.state = kSplashShowingLogos;
    s_Splash.splashStart = s_Splash.phaseStart = Now();
    SetUp();
}

// Cuts short whatever phase is running; called during a fade, it starts the fade again.
void BeginSplashFadeOut()
{
    s_Splash.state = kSplashFadingOut;
    s_Splash.phaseDuration = kFadeSeconds;
    s_Splash.phaseStart = Now();
}

bool IsSplashFadingOrFinished() { return s_Splash.state == kSplashFadingOut || s_Splash.state == kSplashFinished; }

bool UpdateSplashAndIsFinished()
{
    // Polling does not start the splash. Until something else does, the answer is yes if none is
    // to be shown and no if one is still due.
    if (s_Splash.state == kSplashNotStarted)
        return !ShouldShowSplashScreen();
    Advance();
    return s_Splash.state == kSplashFinished;
}

void DrawSplashScreen(bool clear)
{
    const VRDeviceModuleInterface* xr = GetVRDeviceInterface();
    if (xr != nullptr && xr->ShowsOwnSplashScreen != nullptr && xr->ShowsOwnSplashScreen())
    {
        s_Splash.state = kSplashFinished;
        return;
    }
    // Starts the splash if nothing has yet. It runs before the device checks, so time moves on
    // even when nothing can be drawn.
    Advance();
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    const bool wasInsideFrame = device->IsInsideFrame();
    if (!device->IsValidState())
    {
        device->HandleInvalidState();
        return;
    }
    if (!wasInsideFrame)
        device->BeginFrame();
    const SplashScreenSettings* settings = Settings();
    if (clear)
        device->Clear(kGfxClearAll, settings != nullptr ? settings->m_SplashScreenBackgroundColor : kSplashScreenBackgroundColor, 1.0f, 0);

    const ScreenManager* screen = ScreenManagerInstance();
    const float width = screen != nullptr ? static_cast<float>(screen->GetWidth()) : 0.0f;
    const float height = screen != nullptr ? static_cast<float>(screen->GetHeight()) : 0.0f;
    const double now = Now();
    if (s_Splash.state != kSplashFinished)
        DrawBackground(settings, width, height, now);
    if (s_Splash.state == kSplashShowingLogos)
        DrawLogos(settings, width, height, now);
    if (!wasInsideFrame)
        device->EndFrame();

    const int blit = GetScreenBlitArgument();
    // The write mode is set for the present and put back afterwards, so later drawing finds it as
    // it was.
    const bool sRGBWrite = device->GetSRGBWrite();
    device->SetSRGBWrite(GetActiveColorSpace() == kColorSpaceLinear);
    device->PrepareForPresent(0);
    device->PresentFrame(blit);
    device->SetSRGBWrite(sRGBWrite);
}

void SplashScreenFrameStep()
{
    if (s_Splash.state != kSplashNotStarted)
        Advance();
    // No clear while fading out, so the fading background blends over what the target already
    // holds.
    if ((s_Splash.state != kSplashNotStarted || ShouldShowSplashScreen()) && s_Splash.state != kSplashFinished)
        DrawSplashScreen(s_Splash.state == kSplashNotStarted || s_Splash.state == kSplashShowingLogos);
}

SplashState GetSplashState() { return s_Splash.state; }
int GetSplashLogoIndex() { return s_Splash.logoIndex; }
double GetSplashPhaseDuration() { return s_Splash.phaseDuration; }
float GetSplashTotalDuration() { return s_Splash.totalDuration; }

void SetSplashScreenClock(double (*now)())
{
    s_Clock = now;
    // Times taken from one clock mean nothing on another, so the splash goes back to not started.
    // A null clock returns to the time since launch.
    s_Splash = SplashStateRecord();
}

float SplashFadeAlpha(double secondsSinceFadeBegan)
{
    // The factor 2 is 1 / kFadeSeconds, so the two have to change together. The curve eases at
    // both ends: after 0.125 s, f is 0.25 and alpha 0.844.
    const double f = std::min(1.0, std::max(0.0, 2.0 * secondsSinceFadeBegan));
    return static_cast<float>(1.0 - (3.0 * f * f - 2.0 * f * f * f));
}

float SplashLogoAlpha(double phaseStart, double phaseEnd, double now)
{
    // The nearer end of the phase decides: in a 2 s phase alpha is 0.5 at 0.4 s, 1 at 1 s and 0.5
    // again at 1.6 s. At or outside the ends it is 0.
    const double ramp = std::min(phaseEnd - now, now - phaseStart) / kLogoRampSeconds;
    if (ramp <= 0.0)
        return 0.0f;
    return static_cast<float>(std::min(ramp, 1.0));
}

ColorRGBA TintSplashBackground(const ColorRGBA& color, float overlayOpacity, int32_t logoStyle)
{
    const float p = std::max(0.0f, overlayOpacity);
    if (p <= 0.0f)
        return color;
    if (logoStyle == 1)
    {
        const float h = std::max(color.r, std::max(color.g, color.b));
        if (h <= 0.5f)
            return color;
        // Blends towards black so that at full opacity the brightest channel lands on 0.5: 0.8
        // gives t = 0.375, and 0.8 * 0.625 = 0.5. An opacity of 0.5 halves t and leaves 0.65. h is
        // above 0.5 here, so the divisor is never 0.
        const float t = (1.0f - 0.5f / h) * p;
        return ColorRGBA(color.r * (1.0f - t), color.g * (1.0f - t), color.b * (1.0f - t), color.a * (1.0f - t) + t);
    }
    const float h = std::min(color.r, std::min(color.g, color.b));
    if (h >= 0.5f)
        return color;
    // The mirror case, towards white for dark logos: at full opacity a darkest channel of 0.2
    // gives t = 0.375, and 0.2 * 0.625 + 0.375 = 0.5.
    const float t = (1.0f - 0.5f / (1.0f - h)) * p;
    return ColorRGBA(color.r * (1.0f - t) + t, color.g * (1.0f - t) + t, color.b * (1.0f - t) + t, color.a * (1.0f - t) + t);
}

float SplashSRGBToLinear(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 2.2f);
}

Rectf SplashLogoBox(float screenWidth, float screenHeight)
{
    const float m = std::min(screenWidth, screenHeight);
    // Centred, with a quarter of the longer side's excess added as a margin at each end: 1920 x
    // 1080 gives (210, 0, 1500, 1080), and a square screen gives the whole screen.
    return Rectf((screenWidth - m) / 4.0f, (screenHeight - m) / 4.0f, (m + screenWidth) / 2.0f, (m + screenHeight) / 2.0f);
}
} // namespace morix
