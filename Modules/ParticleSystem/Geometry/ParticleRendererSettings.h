#pragma once
// What a particle system and its modules read of the renderer beside it: the render mode, the
// stretching scales, the pivot, the largest mesh extent and whether the vertex streams take the
// noise module's values. The renderer (Renderer/ParticleSystemRenderer.h) holds them as this
// base of its own; the system reaches them through the record the renderer installs
// (Core/ParticleRendererHooks.h), and an update hands them to its modules in its record.
//
// Main thread for every write; the update job of the system reads them.

#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Modules/ParticleSystem/Geometry/ParticleRenderRecords.h"

namespace morix
{
struct ParticleRendererSettings
{
    ParticleSystemRenderMode GetRenderMode() const { return static_cast<ParticleSystemRenderMode>(m_RenderMode); }
    void SetRenderMode(ParticleSystemRenderMode mode) { m_RenderMode = mode; }
    float GetVelocityScale() const { return m_VelocityScale; }
    void SetVelocityScale(float scale) { m_VelocityScale = scale; }
    float GetLengthScale() const { return m_LengthScale; }
    void SetLengthScale(float scale) { m_LengthScale = scale; }
    const Vector3f& GetPivot() const { return m_Pivot; }
    void SetPivot(const Vector3f& pivot) { m_Pivot = pivot; }
    // The largest extent of the meshes drawn in mesh mode (0 without meshes).
    float GetLargestMeshExtent() const { return m_MaxMeshExtent; }

    // Settings, read and written directly by the scripting surface.
    uint16_t m_RenderMode = kParticleSystemRenderBillboard;
    float m_VelocityScale = 0.0f;
    float m_LengthScale = 2.0f;
    Vector3f m_Pivot{0.0f, 0.0f, 0.0f};
    // Derived from the vertex streams.
    bool usesNoiseTotalStreams = false;
    bool usesNoiseSampleStreams = false;

protected:
    // Derived from the meshes by the renderer.
    float m_MaxMeshExtent = 0.0f;
};
} // namespace morix
