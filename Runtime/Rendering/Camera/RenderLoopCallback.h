#pragma once
// The one operation through which a camera's render draws the visible scene. The built-in
// pipeline's loop is installed here once it exists; until then the default draws nothing, and
// tests install one that records the cameras it is handed.
//
// Threads: main thread (or the thread that owns the current device).

#include <cstdint>

namespace morix
{
class Camera;
struct CullResults;

class RenderLoopCallback
{
public:
    virtual ~RenderLoopCallback() = default;
    virtual void Render(Camera& camera, int32_t renderFlags, CullResults& cullResults) = 0;
};

// The loop every camera render uses; null restores the default. The object must outlive its
// installation.
void SetRenderLoopCallback(RenderLoopCallback* callback);
RenderLoopCallback& GetRenderLoopCallback();
} // namespace morix
