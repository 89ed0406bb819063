#pragma once
// The images and quads of the splash screen, from the rendering side: background textures by
// reference, the built-in white texture for a background without image, and quads drawn in
// immediate mode through the splash material (the shader "Hidden/Internal-GUITexture", hide
// flags 61, made on first use; without that shader no quad is drawn). This build has no
// sprites: the engine's logo sprite and logo sprites are never found, so the splash shows its
// background alone.
//
// Threads: main thread.

namespace morix
{
struct SplashScreenResources;

// The splash screen's resources of the player (SplashScreen.h).
const SplashScreenResources& GetPlayerSplashScreenResources();
// Forgets the splash material, with the player layer's clean-up (the objects go with the engine).
void ReleaseSplashScreenResources();
} // namespace morix
