#pragma once
// A scriptable pipeline's own cull: the same culling stages a camera's cull runs, driven
// wholly by a ScriptableCullingParameters record that managed code may have edited (planes,
// masks, shadow distance, flags). The result belongs to the scriptable render context that
// asked for it, which releases it with ReleaseCullResults when it is destroyed.
//
//     ScriptableCullCallback callback = context.GetCullCallback();
//     CullResults* results = ScriptableCull(callback, parameters);   // null: refused, logged
//     ...                                                           // queries, draws
//     ReleaseCullResults(results);
//
// Results made here stay in a list of live results until released: records that managed code
// hands back (a managed CullResults, a DrawShadowsSettings) carry the pointer in script memory,
// so the commands take it only when IsLiveScriptableCullResults says it is one of ours.
//
// Threads: main thread. The cull's jobs run on workers; every reader waits for the fence of
// the output it reads.

#include "Runtime/Rendering/Culling/NodeCullParameters.h"

namespace morix
{
struct CullResults;
struct ScriptableCullingParameters;

// The cull callback and user value of a scriptable render context: every scriptable cull made
// through the context runs the callback at the end of each node-cull range.
struct ScriptableCullCallback
{
    CustomNodeCullFunction function = nullptr;
    void* userData = nullptr;
};

// Null, with an error logged and nothing allocated, when the record has no valid planes
// (count outside 1..10) or names no camera (cameraInstanceID 0).
CullResults* ScriptableCull(const ScriptableCullCallback& callback, const ScriptableCullingParameters& parameters);
// Waits for the cull's jobs (the destructor does) and frees it; null is ignored.
void ReleaseCullResults(CullResults* results);
// True when results came from ScriptableCull and has not been released.
bool IsLiveScriptableCullResults(const void* results);
} // namespace morix
