#pragma once
// The "Video" module's registration: its two classes (VideoClip, VideoPlayer) register with the
// module's classes; the module adds its binding registration, writes its two frame slots at
// engine initialisation, fills the byte readers' URL hook with web-request downloads there
// (VideoUrlDownloads.h) and clears the render slot at shutdown:
//
//   position 59 (before the behaviours' Update): the video manager's update, every frame;
//   position 91 (after LateUpdate): the players' render-texture pass, only while frames are
//   rendered, the current graphics device is ready and the video module exists.
//
// Main thread.

namespace morix
{
void RegisterVideoModule();

// The module's list callbacks (named for the tests that run them by hand).
void InitializeVideoModule();
void InstallVideoFrameSlots();
void RemoveVideoRenderSlot();
// The player's and the clip's internal calls; the players' events go to their managed handlers
// from then on.
void RegisterVideoModuleBindings();
} // namespace morix
