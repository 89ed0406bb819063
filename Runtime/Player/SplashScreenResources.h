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
// Installed and removed with the player layer.
void InstallSplashScreenResources();
void RemoveSplashScreenResources();
} // namespace morix
