#pragma once
// The OpenGL back end's window glue (Runtime/Platform/Linux/WindowGlue.h) for OpenGL core, the
// kind that draws into the player's windows: the window's GL attributes, the master context
// made for the window at the renderer choice and given the main window, the main window's
// context and swap interval at start-up and after every size change, framebuffer 0 as the
// window's target, and the downscaled viewport in full screen below the desktop size.
//
// Main thread only.

namespace morix
{
struct WindowGlue;

const WindowGlue& GetGLWindowGlue();
// The layer's start-up and clean-up: the record in the slot of OpenGL core, and out of it.
void RegisterGLWindowGlue();
void UnregisterGLWindowGlue();
} // namespace morix
