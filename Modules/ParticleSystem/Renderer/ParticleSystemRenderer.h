#pragma once
// ParticleSystemRenderer: the renderer of a particle system's particles (class 199, renderer
// type 8, module "ParticleSystem"). It holds the renderer base's settings; the particles'
// geometry is not built yet, so it gives no render node.
//
// Main thread.

#include "Runtime/Rendering/Renderers/Renderer.h"

namespace morix
{
class ParticleSystemRenderer final : public Renderer
{
public:
    explicit ParticleSystemRenderer(MemoryLabel label);
    ~ParticleSystemRenderer() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;
};

// Main thread, before type indices are assigned.
void RegisterClass_ParticleSystemRenderer();
} // namespace morix
