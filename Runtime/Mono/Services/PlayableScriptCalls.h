#pragma once
// The scripting runtime's side of the playables: the services the playable runtime calls up
// through (class walks, method search, new behaviour objects, the callback invoker; see
// Runtime/Director/PlayableScriptCallbacks.h), and the questions the engine asks a managed
// playable asset: whether an object is one, its duration, and a new playable made from it.
//
// Main thread, with the runtime attached.

#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Director/PlayableHandles.h"

namespace morix
{
// Installed by the scripting runtime's start-up, removed by its shutdown.
void InstallPlayableScriptCalls();
void RemovePlayableScriptCalls();

// A script behaviour object whose class derives from, or implements, the managed
// "PlayableAsset"; false for 0 and for objects that are none (loaded on demand).
bool IsPlayableAsset(InstanceID asset);
// The asset's managed duration, +infinity when the method leaves it; false (and "Could not find
// GetPlayableAssetDuration method" when the core module lacks it) for anything else.
bool GetPlayableAssetDuration(InstanceID asset, double& duration);
// The playable the asset makes in the graph for the owner; the null playable handle when the
// graph is invalid, the object is no playable asset with a managed object, the core module
// lacks the method ("Could not find Create Playable method") or the asset gives no valid
// playable.
PlayableHandle CreatePlayableFromAsset(InstanceID asset, const PlayableGraphHandle& graph, Object* owner);
} // namespace morix
