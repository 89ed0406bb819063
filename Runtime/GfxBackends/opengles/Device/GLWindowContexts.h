#pragma once
// The OpenGL contexts of the player's windows: making a context record for a window (and the
// master context for the main window), the swap interval, making the active record current
// and presenting it, for the OpenGL device and its window glue. Context creation itself
// (attributes, the version step-down) and the process-wide master and active records are
// GLContext.h's.
//
// Threads: main thread; the operations that create, make current, clear or present take the
// device's thread ownership first when a device exists and the caller does not own it.

#include "Runtime/GfxBackends/opengles/Device/GLContext.h"
#include "Runtime/Platform/Linux/ScreenManagerLinux.h"

namespace morix
{
// A new record for the window with a new context, after which the current context's
// framebuffer is cleared and that context made current again; null (nothing kept) when no
// context can be made.
GLContext* CreateContextForWindow(SDL_Window* window);
// CreateContextForWindow at the level (a level outside 5 to 12 asks for 4.5); the record
// becomes the master context and the level read back from SDL the created level. Null when
// creation fails.
GLContext* CreateMasterContextForWindow(SDL_Window* window, GLContextLevel level);
GLContext* CreateMasterContextForMainWindow(GLContextLevel level);
// min(interval, the device's largest vertical-sync count) for the record's context; nothing
// for a null record.
void SetContextSwapInterval(GLContext* record, int interval);
// Reads the current window and context, clears the bound framebuffer to opaque black through
// the device when one exists, and makes that pair current again.
bool ClearAndRestoreCurrentContext();
// False, without calling SDL, when there is no active record or it has no context.
bool ActivateCurrentContext();
// Releases the thread's context when the device runs threaded.
void ReleaseContextIfThreaded();
void PresentCurrentContext();
bool HasMasterContext();
void DestroyMasterContext();
} // namespace morix
