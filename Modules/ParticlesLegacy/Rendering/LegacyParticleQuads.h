#pragma once
// GenerateLegacyParticleQuads: turns the particle snapshot of one legacy particle render node
// into four world-space vertices per particle. The render mode picks the shape: camera-facing
// billboards (mode 2 drawn back to front), quads stretched forward (1) or backward (3) along
// the particle's motion relative to the camera, or quads spanned by the emitter's horizontal
// axes (4) or standing along its y axis and turned toward the camera (5). Sizes are limited by
// the renderer's largest on-screen size at the particle's depth, and a texture sheet picks one
// rectangle per particle from its remaining lifetime.
//
// Threads: any thread that executes render nodes; reads only the snapshot, keeps no state.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Modules/ParticlesLegacy/Particles/LegacyParticles.h"

namespace morix
{
// Stored as any int32 a script or file gives; values outside 0 to 5 draw as billboards.
enum ParticleRenderMode : int32_t
{
    kParticleRenderBillboard = 0,
    kParticleRenderForwardStretched = 1,
    kParticleRenderSortedBillboard = 2,
    kParticleRenderStretched = 3,
    kParticleRenderHorizontalBillboard = 4,
    kParticleRenderVerticalBillboard = 5,
};

// The interleaved vertex of the legacy particle layout (position, normal, colour, texture
// coordinate 0).
struct LegacyParticleVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(LegacyParticleVertex) == 36, "the legacy particle vertex is 36 bytes");

// The per-node snapshot a ParticleRenderer takes for one camera.
struct LegacyParticleRenderData
{
    // The game object's world matrix without scale.
    Matrix4x4f emitterMatrix;
    Matrix4x4f worldToCamera;
    // In the particles' space.
    Vector3f cameraVelocity;
    Quaternionf cameraRotation;
    // The size limit at view depth z (negative in front) is z * maxSizeSlope + maxSizeBase.
    float maxSizeSlope = 0.0f;
    float maxSizeBase = 0.0f;
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 0.0f;
    int32_t renderMode = kParticleRenderBillboard;
    int32_t totalFrames = 0;
    bool useWorldSpace = true;
    int32_t particleCount = 0;
    Particle* particles = nullptr;
    int32_t uvFrameCount = 0;
    Vector4f* uvFrames = nullptr;
};

// Writes 4 * data.particleCount vertices. uvFrames (data.uvFrameCount rectangles u, v, width,
// height) or null for the whole texture. False, with nothing written, when worldToCamera has no
// inverse: the node then draws nothing for that camera.
bool GenerateLegacyParticleQuads(LegacyParticleVertex* vertices, const LegacyParticleRenderData& data, const Particle* particles,
                                 const Vector4f* uvFrames);
} // namespace morix
