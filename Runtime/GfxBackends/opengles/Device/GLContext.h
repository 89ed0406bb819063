#pragma once
// The player's OpenGL contexts on SDL2 (the levels' versions are in GLContextLevels.h): the
// context record of one window, the creation of a core-profile context that steps down from the
// requested version to the newest the driver grants, the one master context (contexts are made
// with sharing on while another is current, so they share its objects), the active context that
// rendering goes to, and presenting.
//
// Creating a context never changes which context is current. The process-wide pointers
// (master, active, created level) are plain values: main thread, or any thread inside the
// device's ownership bracket while the render thread is held off. SDL's current context is
// per thread.

#include <cstdint>

#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Runtime/GfxBackends/opengles/Api/GLContextLevels.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"

namespace morix
{
// One window's context.
class GLContext
{
public:
    GLContext() = default;
    GLContext(SDL_Window* window, SdlGLContext context) : m_Window(window), m_Context(context) {}

    SDL_Window* GetWindow() const { return m_Window; }
    void SetWindow(SDL_Window* window) { m_Window = window; }
    SdlGLContext GetContext() const { return m_Context; }
    bool IsValid() const { return m_Context != nullptr; }

    // The main window and the thread's current SDL context.
    void InitFromCurrent();
    // Makes the context current on its window; logs "GLContext: failed to activate %p\n".
    bool Activate();
    // Activate inside the device's ownership bracket; then, unless told to skip it and when a
    // device exists, tells an OpenGL device that this is its active context.
    bool MakeCurrent(bool skipNotification);

private:
    SDL_Window* m_Window = nullptr;
    SdlGLContext m_Context = nullptr;
};

// Core profile at the level's version; a level outside 5 to 12 asks for 4.5.
void SetGLContextVersion(GLContextLevel level);
// The core level of the requested version, 0 when it is not in the table.
GLContextLevel GetGLContextLevel();
// A new context for the window with the attributes in force, stepping the requested core
// version down one level at a time to 3.2; null, after "Unable to find a supported OpenGL
// core profile\n", when none is granted.
SdlGLContext CreateGLContextForWindow(SDL_Window* window);

// The master context, made for the main window at the requested level when there is none
// (null when that fails).
GLContext* GetMasterGraphicsContext();
bool HasMasterGraphicsContext();
void SetMasterGraphicsContext(GLContext* context);
GLContext* GetActiveGraphicsContext();
void SetActiveGraphicsContext(GLContext* context);
void SetCreatedContextLevel(GLContextLevel level);
GLContextLevel GetCreatedContextLevel();
// The OpenGL device's own level (kGLContextLevelCore45 until the device sets it).
void SetDefaultContextLevel(GLContextLevel level);
// The level the options force, else the default level.
GLContextLevel GetRequestedContextLevel();

bool ActivateMasterGraphicsContext();
// False, touching nothing, when there is no active context.
bool ActivateActiveGraphicsContext();
// Leaves any other context for the master (destroying the one left) and answers the
// active context.
GLContext* ReturnToMasterGraphicsContext();
// Destroys the caller's context and clears its pointer; the master context is refused (it
// goes only with DestroyMasterGraphicsContext) and stays usable.
void DestroyGraphicsContext(GLContext** handle);
void DestroyMasterGraphicsContext();
// A record of the window's new context, the master's or another's; it goes with
// DestroyGraphicsContext, or DestroyMasterGraphicsContext for the master.
GLContext* NewGraphicsContextRecord(SDL_Window* window, SdlGLContext context);
// The records made and not destroyed yet (any thread).
int GetGraphicsContextRecordCount();
// Copies a downscaled rendering into the window (the screen manager's step), swaps the
// context's window and runs the OpenGL device's after-present step.
void PresentGraphicsContext(GLContext* context);
} // namespace morix
