#pragma once
// The outcome of culling one camera. The scene is not culled yet in this build: the results
// only say whether the camera's cull ran.
//
// Threads: made, filled and read on the main thread.

namespace morix
{
struct CullResults
{
    bool isCulled = false;
};
} // namespace morix
