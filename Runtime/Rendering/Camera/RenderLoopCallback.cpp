#include "Runtime/Rendering/Camera/RenderLoopCallback.h"

namespace morix
{
namespace
{
// The built-in pipeline's loop comes with the render loops; until then a camera's render
// draws nothing.
class EmptyRenderLoopCallback final : public RenderLoopCallback
{
public:
    void Render(Camera&, int32_t, CullResults&) override {}
};

EmptyRenderLoopCallback s_EmptyRenderLoop;
constinit RenderLoopCallback* s_RenderLoop = nullptr;
} // namespace

void SetRenderLoopCallback(RenderLoopCallback* callback) { s_RenderLoop = callback; }
RenderLoopCallback& GetRenderLoopCallback() { return s_RenderLoop != nullptr ? *s_RenderLoop : s_EmptyRenderLoop; }
} // namespace morix
