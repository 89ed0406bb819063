#pragma once
// The frame render step and the present. Once per frame, at frame position 95, RenderFrame
// renders what goes to the screen: the cameras that render into textures, then per active
// display its cameras, the screen-space canvases, the GUI, the splash screen's step; it never
// presents. The present follows by the device's present mode: mode 0 (the device shows the
// previous frame at the start of the next) presents at position 15 of the next frame, mode 1
// at position 99 of the same frame; right after a resolution change (position 102) the next
// frame presents at its own end whatever the mode, and nothing stale is shown. In batch mode
// nothing is rendered or presented.
//
// Two flags connect the steps, both true at start: present pending (set by the render step,
// cleared by the present and by an applied resolution change) and present immediately (set by
// an applied resolution change, cleared at the end of every EndFrameAndPresent).
//
// A device that is lost and cannot be restored skips the frame: "Skipped rendering frame
// because GfxDevice is in invalid state (device lost)", once per frame.
//
// Main thread.

namespace morix
{
// Positions 95, 99, 15, 16 and 112.
void RenderFrame();
// One display's part of RenderFrame again (its cameras, canvases and the overlay with sRGB
// writing off), for the super-sized screenshot's extra renders.
void RenderDisplayAgain(int displayIndex);
void EndFrameAndPresent();
void PresentDeferredFrame();
void ResetFrameStatsEarly();
void ResetFrameStatsLate();
// The present itself: the XR device's, else the device's with the screen blit's argument.
void PresentFrameToScreen();
// The present's blit argument: the screen manager's blit when the capabilities ask for one, else -1.
int GetScreenBlitArgument();

bool IsPresentPending();
void SetPresentPending(bool pending);
bool IsPresentImmediately();
void SetPresentImmediately(bool immediately);
} // namespace morix
