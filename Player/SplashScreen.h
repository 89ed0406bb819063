#pragma once
// The splash screen: a sequence of logos over a background colour or image while the first
// scene loads, then a half-second fade. Its content is the player settings' splash group; it
// draws with quads through the graphics device and presents its own frames.
//
// States: 0 not started, 1 showing logos (each at least 2 seconds), 2 fading out (0.5 s),
// 3 finished. The main loop begins it, draws it once per pass while it is up, starts the fade
// once the first scene loaded and stops when it reports finished; the frame render step also
// runs its step (SplashScreenFrameStep) once per display.
//
// The images it draws (the engine's logo sprite "MorixSplash-cube.png", the logos' sprites, the
// background textures) and the quads themselves come through a SplashScreenResources record:
// the player's own (SplashScreenResources.h), unless a test stands in for it. Without an engine
// logo the set-up stops before the logos, as when the built-in sprite is missing. The clock is
// the launch clock unless a test sets another.
//
// Main thread only.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Rect.h"
#include "Runtime/Settings/ObjectIDReference.h"

namespace morix
{
// A texture with the part of it to show and that part's width over height.
struct SplashImage
{
    const void* texture = nullptr;
    Rectf uv = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    float aspect = 1.0f;
};

struct SplashScreenResources
{
    // The engine's logo sprite; false when it is missing.
    bool (*engineLogo)(SplashImage& image) = nullptr;
    // True when the reference is the engine's logo sprite.
    bool (*isEngineLogo)(const ObjectIDReference& sprite) = nullptr;
    // A logo's sprite or a background texture; false when it cannot be loaded.
    bool (*sprite)(const ObjectIDReference& sprite, SplashImage& image) = nullptr;
    bool (*texture)(const ObjectIDReference& texture, SplashImage& image) = nullptr;
    // The white texture of the background without image.
    const void* (*whiteTexture)() = nullptr;
    // One quad in pixel space; the colour is as given (the material halves it).
    void (*drawQuad)(const void* texture, const Rectf& rectangle, const ColorRGBA& color, const Rectf& uv) = nullptr;
};
// A test's stand-in for the player's own resources; null restores those. The getter answers the
// stand-in, null while there is none.
void SetSplashScreenResources(const SplashScreenResources* resources);
const SplashScreenResources* GetSplashScreenResources();

enum SplashState : int32_t
{
    kSplashNotStarted = 0,
    kSplashShowingLogos = 1,
    kSplashFadingOut = 2,
    kSplashFinished = 3,
};

bool ShouldShowSplashScreen();
void BeginSplashScreen();
void BeginSplashFadeOut();
bool IsSplashFadingOrFinished();
// Advances a started splash and answers whether it finished; an unstarted one answers
// whether it will not be shown.
bool UpdateSplashAndIsFinished();
// Draws and presents one splash frame; clear: the background colour fills the target first.
void DrawSplashScreen(bool clear);
// The render step's per-display step.
void SplashScreenFrameStep();

SplashState GetSplashState();
int GetSplashLogoIndex();
double GetSplashPhaseDuration();
float GetSplashTotalDuration();
// Null restores the launch clock; also puts the splash back to state 0.
void SetSplashScreenClock(double (*now)());

// The pieces of the drawing, for their tests.
// The background's alpha during the fade, 1 at its start and 0 from 0.5 seconds on.
float SplashFadeAlpha(double secondsSinceFadeBegan);
// A logo's alpha over its phase: in over 0.8 seconds, out over the last 0.8; 0 outside.
float SplashLogoAlpha(double phaseStart, double phaseEnd, double now);
// The background colour tinted by the overlay opacity for the logo style.
ColorRGBA TintSplashBackground(const ColorRGBA& color, float overlayOpacity, int32_t logoStyle);
float SplashSRGBToLinear(float value);
// The box the logos are placed in on a screen of that size.
Rectf SplashLogoBox(float screenWidth, float screenHeight);
} // namespace morix
