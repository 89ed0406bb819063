#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(ParticleSystemRenderer);

ParticleSystemRenderer::ParticleSystemRenderer(MemoryLabel label) : Renderer(kRendererParticleSystem, label) {}
ParticleSystemRenderer::~ParticleSystemRenderer() = default;

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(ParticleSystemRenderer);

// No particle geometry yet: the renderer gives no node.
int32_t ParticleSystemRenderer::FillRenderNode(RenderNodeQueue&, const RenderNodeFillArgs&) { return -1; }

void RegisterClass_ParticleSystemRenderer()
{
    RegisterClass<ParticleSystemRenderer>({.className = "ParticleSystemRenderer",
                                           .module = "ParticleSystem",
                                           .classID = 199,
                                           .base = &Renderer::s_TypeRecord,
                                           .flags = kClassSealed});
}
} // namespace morix
