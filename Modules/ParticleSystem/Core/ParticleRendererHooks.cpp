/*
 * Answers a particle system's questions about its renderer through one record of function pointers
 * kept in a slot. The helpers read the slot again when called and check both the record and the
 * pointer they need, so an empty member acts like a missing record. In that case queries give null
 * or false and writes do nothing.
 */
#include "Modules/ParticleSystem/Core/ParticleRendererHooks.h"

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace morix
{
namespace
{
UpCallSlot<const ParticleRendererHooks*> s_RendererHooks;

// The header only declares ParticleSystemRenderer, so the step to its Renderer base is left to the
// record's function; the null result covers both a missing record and an empty member.
Renderer* BaseRenderer(ParticleSystemRenderer& renderer)
{
    const ParticleRendererHooks* hooks = s_RendererHooks.Get();
    return hooks != nullptr && hooks->renderer != nullptr ? &hooks->renderer(renderer) : nullptr;
}
} // namespace

void SetParticleRendererHooks(const ParticleRendererHooks* hooks) { s_RendererHooks.Set(hooks); }
const ParticleRendererHooks* GetParticleRendererHooks() { return s_RendererHooks.Get(); }

const ParticleRendererSettings* GetParticleRendererSettings(const ParticleSystemRenderer* renderer)
{
    const ParticleRendererHooks* hooks = s_RendererHooks.Get();
    return renderer != nullptr && hooks != nullptr && hooks->settings != nullptr ? &hooks->settings(*renderer) : nullptr;
}

void SetParticleRendererBounds(ParticleSystemRenderer& renderer, const AABB& bounds)
{
    if (const ParticleRendererHooks* hooks = s_RendererHooks.Get(); hooks != nullptr && hooks->setBounds != nullptr)
        hooks->setBounds(renderer, bounds);
}

void SetParticleRendererHasContent(ParticleSystemRenderer& renderer, bool hasContent)
{
    if (Renderer* base = BaseRenderer(renderer))
        base->SetRenderable(hasContent);
}

bool IsParticleRendererInScene(ParticleSystemRenderer& renderer)
{
    const Renderer* base = BaseRenderer(renderer);
    return base != nullptr && base->IsInScene();
}

bool IsParticleRendererVisibleInScene(ParticleSystemRenderer& renderer)
{
    const Renderer* base = BaseRenderer(renderer);
    return base != nullptr && base->IsVisibleInScene();
}
} // namespace morix
