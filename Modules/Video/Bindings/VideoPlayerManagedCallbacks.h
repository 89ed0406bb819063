#pragma once
// The managed methods the player's events are delivered through, one table per scripting
// domain: built on first use, rebuilt when a new domain is created and freed before a domain
// unloads. The module installs DeliverVideoPlayerEventToScripts as the players' event listener.
//
// Main thread.

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Modules/Video/VideoPlayer.h"

namespace morix
{
extern const char* const kVideoModuleAssembly;

struct VideoPlayerManagedCallbacks
{
    MonoClass* videoClipPlayableClass;
    MonoMethod* invokeClockResyncOccurred;
    MonoMethod* invokeErrorReceived;
    // Looked up for completeness; the engine never raises frame dropped.
    MonoMethod* invokeFrameDropped;
    MonoMethod* invokeFrameReady;
    MonoMethod* invokeLoopPointReached;
    MonoMethod* invokePrepareCompleted;
    MonoMethod* invokeSeekCompleted;
    MonoMethod* invokeStarted;
};

// The table of the current domain (built when missing); null without a scripting runtime.
const VideoPlayerManagedCallbacks* GetVideoPlayerManagedCallbacks();
void LookupVideoPlayerManagedCallbacks();
void ReleaseVideoPlayerManagedCallbacks();

// The players' event listener: calls the event's static managed method with the player's
// managed object and the event's argument; false when the handler threw (logged).
bool DeliverVideoPlayerEventToScripts(VideoPlayer& player, const VideoPlayerEvent& event, void* userData);
} // namespace morix
