#pragma once
// What screen capture asks of the player above it: its place in the frame, whether frames are
// rendered, and one display rendered as the frame render step renders it. The player installs
// the record at start-up (see Runtime/Foundation/Callbacks/UpCallSlot.h); without it no frame
// hook is set and a super-sized capture renders nothing between its read-backs.
//
// Threads: installed on the main thread; called on the main thread.

namespace morix
{
struct ScreenCaptureHost
{
    // Puts the hook into the module's frame position (after the frame has rendered); null
    // clears it.
    void (*SetFrameHook)(void (*hook)()) = nullptr;
    bool (*IsFrameRenderingEnabled)() = nullptr;
    // The display's pre-render hooks, its cameras, the overlay with sRGB writing off, and its
    // post-render hook.
    void (*RenderDisplay)(int displayIndex) = nullptr;
};
// The record must stay valid until it is replaced; null removes it.
void SetScreenCaptureHost(const ScreenCaptureHost* host);
const ScreenCaptureHost* GetScreenCaptureHost();
} // namespace morix
