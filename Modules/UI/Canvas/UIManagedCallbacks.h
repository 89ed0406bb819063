#pragma once
// The managed method native canvas code calls: the static "SendWillRenderCanvases" of "Canvas"
// (namespace "MorixEngine", "MorixEngine.UIModule.dll"), which raises the scripts'
// willRenderCanvases event before the frame's canvases update. Looked up on first use and kept
// until the scripting domain unloads; looked up again once the next domain exists. A game that
// does not load the assembly calls nothing (and logs nothing); an assembly without the method
// logs the failed look-up once per domain.
//
// Main thread (the thread that calls into scripts).

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
extern const char* const kUIModuleAssembly; // "MorixEngine.UIModule.dll"

// The method, null without a scripting manager, the assembly or the method.
MonoMethod* GetSendWillRenderCanvasesMethod();
// Forgets the method; the next use looks it up again.
void ReleaseUIManagedCallbacks();
// Calls the method; an exception it throws is logged and goes no further.
void SendWillRenderCanvases();
} // namespace morix
