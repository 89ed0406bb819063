#pragma once
// ParticleSystemRenderer: the renderer of a particle system's particles (class 199, renderer
// type 8, module "ParticleSystem"). It holds the renderer base's settings; the particles'
// geometry is not built yet, so it gives no render node. What the particle system reads of it
// is here: the render settings the bounds depend on (not stored until the geometry comes),
// the box the system gives it after each update, and its visibility, which culls an invisible
// system and resumes it when it is seen again.
//
// Main thread.

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace morix
{
struct CameraCullData;

// How the particles are drawn ("m_RenderMode").
enum ParticleRenderMode : int16_t
{
    kParticleRenderBillboard = 0,
    kParticleRenderStretched = 1,
    kParticleRenderHorizontal = 2,
    kParticleRenderVertical = 3,
    kParticleRenderMesh = 4,
};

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
    // The particle system hears of the visibility: invisible culls it, visible resumes it.
    void BecameVisible() override;
    void BecameInvisible() override;

    // The particles' box in world space (centre and half extents), then MarkBoundsDirty.
    void SetLocalBounds(const AABB& bounds);
    const AABB& GetParticleBounds() const { return m_ParticleBounds; }
    // Whether there is something to draw: true lets the enabled renderer of an active game
    // object join the renderable scene, false takes it out.
    void SetHasContent(bool hasContent) { SetRenderable(hasContent); }

    // The geometry preparation of the collected particle renderers (no geometry yet).
    static void PrepareGeometry(RendererCore* const* renderers, int32_t count, const CameraCullData* cullData, void* secondaryData);

    ParticleRenderMode GetRenderMode() const { return m_RenderMode; }
    void SetRenderMode(ParticleRenderMode mode) { m_RenderMode = mode; }
    float GetVelocityScale() const { return m_VelocityScale; }
    void SetVelocityScale(float scale) { m_VelocityScale = scale; }
    float GetLengthScale() const { return m_LengthScale; }
    void SetLengthScale(float scale) { m_LengthScale = scale; }
    const Vector3f& GetPivot() const { return m_Pivot; }
    void SetPivot(const Vector3f& pivot) { m_Pivot = pivot; }
    // The largest extent of the meshes drawn in mesh mode (0 without meshes).
    float GetLargestMeshExtent() const { return m_LargestMeshExtent; }

private:
    AABB m_ParticleBounds;
    ParticleRenderMode m_RenderMode = kParticleRenderBillboard;
    float m_VelocityScale = 0.0f;
    float m_LengthScale = 2.0f;
    Vector3f m_Pivot = Vector3f(0.0f, 0.0f, 0.0f);
    float m_LargestMeshExtent = 0.0f;
};

// Main thread, before type indices are assigned.
void RegisterClass_ParticleSystemRenderer();
} // namespace morix
