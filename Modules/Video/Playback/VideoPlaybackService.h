#pragma once
// The playback service: the decode workers and every playback's main-thread step. The video
// manager drives it once per frame and through the player's pause; until the decode scheduler
// exists there is nothing to drive and each call returns at once.
//
// Main thread.

namespace morix::VideoPlaybackService
{
void Update();
void Pause();
void Resume();
void Shutdown();
} // namespace morix::VideoPlaybackService
