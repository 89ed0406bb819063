#pragma once
// ParticleRenderer (class 26, renderer type 5): draws the particles of the legacy emitter on
// the same game object. The transform sync refreshes its bounds from the emitter's particle
// bounds (grown by the largest particle, and in the stretched mode by the particles' tails)
// before culling; every camera that sees it gets one render node holding a copy of all
// particles (label "TempJobAlloc", freed by the node's clean-up) and of the texture-sheet
// frames (the queue's per-frame memory), which the node's draw turns into quads
// (GenerateLegacyParticleQuads) in the device's dynamic geometry buffer.
//
// Stored form, version 2, after the Renderer fields: "m_CameraVelocityScale",
// "m_StretchParticles" (meta 0x800000), "m_LengthScale", "m_VelocityScale",
// "m_MaxParticleSize", "UV Animation" ("x Tile", "y Tile", "cycles"; meta 0x800000). A file of
// another version holds "m_AnimatedTextureCount", read into x Tile.
//
// Threads: main thread, except UpdateTransformAndBounds (the sync's jobs, while the main thread
// changes nothing) and the node's draw (the thread that executes render nodes, reading only the
// node's copies).

#include <cstdint>

#include "Foundation/Math/Vector4.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Modules/ParticlesLegacy/Rendering/LegacyParticleQuads.h"

namespace morix
{
class ParticleEmitter;
class RenderNodeQueue;

class ParticleRenderer : public Renderer
{
public:
    static constexpr int32_t kClassID = 26;

    explicit ParticleRenderer(MemoryLabel label);
    ~ParticleRenderer() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override { return AddRenderNode(queue, args); }

    // One node for the current camera; -1 without an emitter with particles or a camera.
    virtual int32_t AddRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args);

    // The frame table from the tiles: none for a single cell, else x * y cells, cell 0 at the
    // top left (smallest u, largest v), along u first.
    void BuildUVFrames();
    // Replaces the table with a copy (count 0: none) until the next rebuild.
    void SetUVFrames(const Vector4f* frames, int32_t count);
    int32_t GetUVFrameCount() const { return m_UVFrameCount; }
    const Vector4f* GetUVFrames() const { return m_UVFrames; }

    int32_t GetRenderMode() const { return m_StretchParticles; }
    // Any value is stored (scripts and files may hold any); values outside the table draw as billboards.
    void SetRenderMode(ParticleRenderMode mode) { m_StretchParticles = mode; }
    float GetLengthScale() const { return m_LengthScale; }
    void SetLengthScale(float value) { m_LengthScale = value; }
    float GetVelocityScale() const { return m_VelocityScale; }
    void SetVelocityScale(float value) { m_VelocityScale = value; }
    float GetCameraVelocityScale() const { return m_CameraVelocityScale; }
    void SetCameraVelocityScale(float value) { m_CameraVelocityScale = value; }
    float GetMaxParticleSize() const { return m_MaxParticleSize; }
    void SetMaxParticleSize(float value) { m_MaxParticleSize = value; }
    int32_t GetUVAnimationXTile() const { return m_UVAnimationXTile; }
    int32_t GetUVAnimationYTile() const { return m_UVAnimationYTile; }
    float GetUVAnimationCycles() const { return m_UVAnimationCycles; }
    // 0 or less stores 1; a change rebuilds the frames.
    void SetUVAnimationXTile(int32_t value);
    void SetUVAnimationYTile(int32_t value);
    // max(value, 0), NaN 0, stored only when it differs.
    void SetUVAnimationCycles(float value);

    // The emitter's particle bounds, with the tails of the moving particles in the stretched
    // mode, grown by the largest particle; empty (min above max) without particles.
    static void GetParticleBounds(const ParticleRenderer& renderer, const ParticleEmitter& emitter, Vector3f& outMin, Vector3f& outMax);
    // The transform-changed callback of renderer type 5.
    static void UpdateTransformAndBounds(TransformJobData& data, const TransformHierarchyHandle* handles, const uint64_t* systemBits,
                                         uint32_t count);

    static void InitializeClass();
    static void CleanupClass();

private:
    void ReleaseUVFrames();

    int32_t m_StretchParticles = kParticleRenderBillboard;
    float m_LengthScale = 2.0f;
    float m_VelocityScale = 0.0f;
    float m_MaxParticleSize = 0.25f;
    int32_t m_UVAnimationXTile = 1;
    int32_t m_UVAnimationYTile = 1;
    float m_UVAnimationCycles = 1.0f;
    float m_CameraVelocityScale = 0.0f;
    int32_t m_UVFrameCount = 0;
    Vector4f* m_UVFrames = nullptr;
};

// The node callbacks.
void DrawLegacyParticleRenderNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex);
void CleanupLegacyParticleRenderNode(RenderNodeQueue& queue, int32_t nodeIndex);

void RegisterClass_ParticleRenderer();

// Hands the emitters the renderer's side of their step (LegacyEmitterRendererHooks): run by the
// module's class registration; its clean-up removes the record while it is still this one.
void InstallLegacyEmitterRendererHooks();
void RemoveLegacyEmitterRendererHooks();
} // namespace morix
