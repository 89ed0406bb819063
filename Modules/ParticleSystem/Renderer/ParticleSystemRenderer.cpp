#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(ParticleSystemRenderer);

ParticleSystemRenderer::ParticleSystemRenderer(MemoryLabel label)
    : Renderer(kRendererParticleSystem, label)
    , m_ParticleBounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f))
{
}
ParticleSystemRenderer::~ParticleSystemRenderer() = default;

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(ParticleSystemRenderer);

// No particle geometry yet: the renderer gives no node.
int32_t ParticleSystemRenderer::FillRenderNode(RenderNodeQueue&, const RenderNodeFillArgs&) { return -1; }

void ParticleSystemRenderer::BecameVisible()
{
    Renderer::BecameVisible();
    if (ParticleSystem* system = m_GameObject != nullptr ? m_GameObject->QueryComponent<ParticleSystem>() : nullptr)
        system->ResumeFromCull();
}

void ParticleSystemRenderer::BecameInvisible()
{
    Renderer::BecameInvisible();
    if (ParticleSystem* system = m_GameObject != nullptr ? m_GameObject->QueryComponent<ParticleSystem>() : nullptr)
        system->Cull();
}

void ParticleSystemRenderer::SetLocalBounds(const AABB& bounds)
{
    m_ParticleBounds = bounds;
    // Until the geometry comes the renderer's record carries the box as it is given.
    m_RenderData.worldAABB = bounds;
    m_RenderData.localAABB = bounds;
    MarkBoundsDirty();
}

void ParticleSystemRenderer::PrepareGeometry(RendererCore* const*, int32_t, const CameraCullData*, void*) {}

void RegisterClass_ParticleSystemRenderer()
{
    RegisterClass<ParticleSystemRenderer>({.className = "ParticleSystemRenderer",
                                           .module = "ParticleSystem",
                                           .classID = 199,
                                           .base = &Renderer::s_TypeRecord,
                                           .flags = kClassSealed});
}
} // namespace morix
