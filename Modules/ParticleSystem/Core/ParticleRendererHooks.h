#pragma once
// What a particle system asks of the renderer beside it on its game object, which sits above
// the system: the record the renderer installs at its class initialisation (and removes at its
// clean-up). Without it a system has no renderer: the finders answer null and the settings none.
// The helpers below answer so too.
//
// Main thread, but for the settings, which the update job reads through its record.

#include <cstdint>

namespace morix
{
class GameObject;
class Renderer;
class RendererCore;
class ParticleSystemRenderer;
struct AABB;
struct CameraCullData;
struct ParticleRendererSettings;
struct TypeRecord;

struct ParticleRendererHooks
{
    // The particle renderer on the game object, null without one.
    ParticleSystemRenderer* (*find)(GameObject& gameObject) = nullptr;
    // The renderer's class, which a system's reset adds to its game object.
    const TypeRecord* (*typeRecord)() = nullptr;
    // The settings the bounds, the arrays and the update read.
    const ParticleRendererSettings& (*settings)(const ParticleSystemRenderer& renderer) = nullptr;
    // The renderer as a scene's renderer: whether there is something to draw, and whether it is
    // in the scene and visible.
    Renderer& (*renderer)(ParticleSystemRenderer& renderer) = nullptr;
    // The particles' box in world space (centre and half extents).
    void (*setBounds)(ParticleSystemRenderer& renderer, const AABB& bounds) = nullptr;
    // The geometry jobs of the visible particle renderers after a cull.
    void (*prepareGeometry)(RendererCore* const* renderers, int32_t count, const CameraCullData* cullData, void* secondaryData) = nullptr;
};
void SetParticleRendererHooks(const ParticleRendererHooks* hooks);
const ParticleRendererHooks* GetParticleRendererHooks();

// The renderer's settings, null for a null renderer or without the record.
const ParticleRendererSettings* GetParticleRendererSettings(const ParticleSystemRenderer* renderer);
// The renderer's box of the particles and whether it has something to draw.
void SetParticleRendererBounds(ParticleSystemRenderer& renderer, const AABB& bounds);
void SetParticleRendererHasContent(ParticleSystemRenderer& renderer, bool hasContent);
// The renderer is in the renderable scene; and visible there.
bool IsParticleRendererInScene(ParticleSystemRenderer& renderer);
bool IsParticleRendererVisibleInScene(ParticleSystemRenderer& renderer);
} // namespace morix
