/*
 * Expands particles into quads on the CPU. GenerateLegacyParticleQuads first puts what the whole
 * node shares into a LegacyQuadFrame, then swaps in a depth-sorted copy if the mode asks for one,
 * and finally sends each particle through one of three corner builders and WriteQuad. The builders
 * share LegacyHalfSize for the size limit and must emit their corners in the order WriteQuad's
 * texture coordinates expect. Depth means view-space z throughout, negative in front of the
 * camera.
 */
#include "Modules/ParticlesLegacy/Rendering/LegacyParticleQuads.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// Half the diagonal of a unit square: the horizontal and vertical quads measure their size
// limit from the near corner of the particle.
constexpr float kHalfDiagonal = 0.70710677f;
// The largest key array kept on the stack (8 bytes a particle, with room to align).
constexpr int32_t kStackSortBytes = 1999;
// (1999 - 3) / 8 gives 249 keys; from 250 particles on, the keys are allocated.
constexpr int32_t kStackSortCount = (kStackSortBytes - 3) / 8;

// Sorting moves these small keys instead of whole 48-byte particles; index leads back to the
// particle.
struct LegacyDepthKey
{
    float depth;
    int32_t index;
};

// Values common to all quads of a node, computed once before the particle loop. right, up and
// normal are the camera's axes in world space; axis1 and axis2 are set and read only in the
// horizontal and vertical billboard modes.
struct LegacyQuadFrame
{
    Vector3f right;
    Vector3f up;
    Vector3f normal;
    Vector4f depthRow;
    Matrix4x4f particleToWorld;
    Matrix4x4f particleToView;
    Matrix4x4f cameraToWorld;
    Vector3f axis1;
    Vector3f axis2;
};

// Takes and limits a full size but returns half of it, the distance from centre to edge. With
// slope -0.05 and base 0, depth -10 allows 0.5, so a particle of size 2 gets 0.25. The NaN test is
// needed because std::min returns a NaN passed as its first argument.
float LegacyHalfSize(const LegacyParticleRenderData& data, float depth, float size)
{
    const float limit = depth * data.maxSizeSlope + data.maxSizeBase;
    // A NaN limit (an infinite camera distance) limits nothing.
    const float drawn = std::isnan(limit) ? size : std::min(limit, size);
    return 0.5f * drawn;
}

float ViewDepth(const Vector4f& row, const Vector3f& p) { return row.x * p.x + row.y * p.y + row.z * p.z + row.w; }

// The sign of -0 counts as negative.
float SignedAtLeast(float value, float magnitude) { return std::copysign(std::max(std::fabs(value), magnitude), value); }

// Both velocities are in the particles' space, so they can be subtracted before any matrix is
// applied. At scale 1 a particle moving along with the camera shows no stretch; at 0 the camera's
// motion is ignored.
Vector3f RelativeVelocity(const LegacyParticleRenderData& data, const Particle& p)
{
    return p.velocity - data.cameraVelocity * data.cameraVelocityScale;
}

// The result is a time: multiplied by the velocity it gives the stretch vector. Speed 4, size 0.5,
// lengthScale 2 and velocityScale 0.1 give 0.1 + 2 * 0.5 / 4 = 0.35, a stretch of 1.4 units.
float StretchFactor(const LegacyParticleRenderData& data, const Vector3f& velocity, float size)
{
    const float squared = SqrMagnitude(velocity);
    // Speeds below about 0.003 would make the division explode; the negated comparison sends a NaN
    // here as well.
    if (!(squared > 0.00001f))
        return 0.0f;
    return data.velocityScale + data.lengthScale * size / std::sqrt(squared);
}

// Turns the two spanning axes by the particle's rotation, scales them to the half size and places
// the corners around the centre in world space. The branches turn in opposite senses: at a quarter
// turn a becomes axis2 in the first and -up in the second.
void FlatCorners(const LegacyParticleRenderData& data, const LegacyQuadFrame& frame, const Particle& p, bool spannedByEmitter, Vector3f corners[4])
{
    const Vector3f c = frame.particleToWorld.MultiplyPoint3(p.position);
    const float cosine = std::cos(p.rotation);
    const float sine = std::sin(p.rotation);
    Vector3f a;
    Vector3f b;
    if (spannedByEmitter)
    {
        // For size 2 at depth -10 the limit is taken at about -11.41, which in perspective allows
        // slightly more than the centre's depth would.
        const float s = LegacyHalfSize(data, ViewDepth(frame.depthRow, c) - kHalfDiagonal * p.size, p.size);
        a = (frame.axis1 * cosine + frame.axis2 * sine) * s;
        b = (frame.axis2 * cosine - frame.axis1 * sine) * s;
    }
    else
    {
        const float s = LegacyHalfSize(data, ViewDepth(frame.depthRow, c), p.size);
        a = (frame.right * cosine - frame.up * sine) * s;
        b = (frame.right * sine + frame.up * cosine) * s;
    }
    // WriteQuad gives these corners the rectangle's upper left, upper right, lower right and lower
    // left in turn; a change of order here needs the same change there and in the other builders.
    corners[0] = c - a + b;
    corners[1] = c + a + b;
    corners[2] = c + a - b;
    corners[3] = c - a - b;
}

// Works in view space, where the camera is the origin: the cross product of the head h with the
// line to the tail t is perpendicular to the plane through camera, head and tail, so its x and y
// point sideways on screen. The half width is limited at the tail's depth and used at both ends.
// The particle's rotation plays no part.
void StretchedCorners(const LegacyParticleRenderData& data, const LegacyQuadFrame& frame, const Particle& p, Vector3f corners[4])
{
    const Vector3f velocity = RelativeVelocity(data, p);
    const float k = StretchFactor(data, velocity, p.size);
    const Vector3f h = frame.particleToView.MultiplyPoint3(p.position);
    const Vector3f t = frame.particleToView.MultiplyPoint3(p.position - velocity * k);
    const float s = LegacyHalfSize(data, t.z, p.size);
    // A head at the camera's position would make the cross product zero. Each component is pushed
    // out to at least 0.01 with its sign kept, so 0.002 becomes 0.01 and -0.002 becomes -0.01.
    const Vector3f hClamped(SignedAtLeast(h.x, 0.01f), SignedAtLeast(h.y, 0.01f), SignedAtLeast(h.z, 0.01f));
    const Vector3f side = Cross(hClamped, h - t);
    const float length = std::sqrt(side.x * side.x + side.y * side.y);
    // A stretch along the view ray (or none) has no side direction: the quad has no width.
    const float scale = length > 0.0f ? s / length : 0.0f;
    const float wx = side.x * scale;
    const float wy = side.y * scale;
    corners[0] = frame.cameraToWorld.MultiplyPoint3(Vector3f(h.x + wx, h.y + wy, h.z));
    corners[1] = frame.cameraToWorld.MultiplyPoint3(Vector3f(t.x + wx, t.y + wy, t.z));
    corners[2] = frame.cameraToWorld.MultiplyPoint3(Vector3f(t.x - wx, t.y - wy, t.z));
    corners[3] = frame.cameraToWorld.MultiplyPoint3(Vector3f(h.x - wx, h.y - wy, h.z));
}

// Like StretchedCorners, but the far end e lies ahead of the particle, and the side is simply the
// on-screen motion turned by 90 degrees.
void ForwardCorners(const LegacyParticleRenderData& data, const LegacyQuadFrame& frame, const Particle& p, Vector3f corners[4])
{
    const Vector3f velocity = RelativeVelocity(data, p);
    const float k = StretchFactor(data, velocity, p.size);
    const Vector3f h = frame.particleToView.MultiplyPoint3(p.position);
    const Vector3f e = frame.particleToView.MultiplyPoint3(p.position + velocity * k);
    const float s = LegacyHalfSize(data, e.z, p.size);
    float dx = e.x - h.x;
    float dy = e.y - h.y;
    // Motion along the view ray, or none, gives no direction to turn. The x axis stands in, which
    // avoids a division by zero and lays the width along y.
    if (dx * dx + dy * dy < 0.00001f)
    {
        dx = 1.0f;
        dy = 0.0f;
    }
    const float scale = s / std::sqrt(dx * dx + dy * dy);
    const float wx = -dy * scale;
    const float wy = dx * scale;
    corners[0] = frame.cameraToWorld.MultiplyPoint3(Vector3f(h.x + wx, h.y + wy, h.z));
    corners[1] = frame.cameraToWorld.MultiplyPoint3(Vector3f(e.x + wx, e.y + wy, e.z));
    corners[2] = frame.cameraToWorld.MultiplyPoint3(Vector3f(e.x - wx, e.y - wy, e.z));
    corners[3] = frame.cameraToWorld.MultiplyPoint3(Vector3f(h.x - wx, h.y - wy, h.z));
}

// Maps the spent share of the lifetime to a frame and wraps it over the sheet. With 4 rectangles
// and 8 total frames, energy 1 of 4 gives 0.75 * 8 = 6 and so rectangle 2.
Vector4f TextureRectangle(const LegacyParticleRenderData& data, const Particle& p, const Vector4f* uvFrames)
{
    if (uvFrames == nullptr || data.uvFrameCount < 1)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const float ratio = p.energy / p.startEnergy;
    // Zero energy over zero start energy is NaN, which std::clamp passes through and which has no
    // defined conversion to an integer.
    if (std::isnan(ratio))
        return uvFrames[0];
    const float r = std::clamp(ratio, 0.0f, 1.0f);
    // A total of INT32_MAX rounds up to 2147483648 as a float, which only the 64-bit type can
    // hold.
    const int64_t frame = static_cast<int64_t>((1.0f - r) * static_cast<float>(data.totalFrames));
    const uint32_t index = static_cast<uint32_t>(frame) % static_cast<uint32_t>(data.uvFrameCount);
    return uvFrames[index];
}

void WriteQuad(LegacyParticleVertex* out, const Vector3f corners[4], const Vector3f& normal, const ColorRGBA32& color, const Vector4f& rect)
{
    const Vector2f uvs[4] = {Vector2f(rect.x, rect.y + rect.w), Vector2f(rect.x + rect.z, rect.y + rect.w), Vector2f(rect.x + rect.z, rect.y),
                             Vector2f(rect.x, rect.y)};
    for (int k = 0; k < 4; ++k)
    {
        out[k].position = corners[k];
        out[k].normal = normal;
        out[k].color = color;
        out[k].uv = uvs[k];
    }
}

// The farthest particle first: ascending view depth (negative in front of the camera).
Particle* SortedCopy(const LegacyParticleRenderData& data, const LegacyQuadFrame& frame, const Particle* particles)
{
    // The caller owns the returned copy and frees it with the temporary label; null means that an
    // allocation failed. The input particles stay in their order.
    const int32_t count = data.particleCount;
    LegacyDepthKey stackKeys[kStackSortCount];
    LegacyDepthKey* keys = stackKeys;
    if (count > kStackSortCount)
        keys = static_cast<LegacyDepthKey*>(MORIX_MALLOC(kMemTempAlloc, sizeof(LegacyDepthKey) * size_t(count)));
    Particle* sorted = static_cast<Particle*>(MORIX_MALLOC(kMemTempAlloc, sizeof(Particle) * size_t(count)));
    if (keys == nullptr || sorted == nullptr)
    {
        if (keys != stackKeys)
            MORIX_FREE(kMemTempAlloc, keys);
        MORIX_FREE(kMemTempAlloc, sorted);
        return nullptr;
    }
    // This row gives the view depth straight from the particles' own space, without a detour
    // through world space.
    const Vector4f row = frame.particleToView.GetRow(2);
    for (int32_t i = 0; i < count; ++i)
        keys[i] = LegacyDepthKey{ViewDepth(row, particles[i].position), i};
    std::sort(keys, keys + count, [](const LegacyDepthKey& a, const LegacyDepthKey& b) { return a.depth < b.depth; });
    for (int32_t i = 0; i < count; ++i)
        sorted[i] = particles[keys[i].index];
    if (keys != stackKeys)
        MORIX_FREE(kMemTempAlloc, keys);
    return sorted;
}
} // namespace

bool GenerateLegacyParticleQuads(LegacyParticleVertex* vertices, const LegacyParticleRenderData& data, const Particle* particles,
                                 const Vector4f* uvFrames)
{
    LegacyQuadFrame frame;
    if (!data.worldToCamera.InvertFull(frame.cameraToWorld))
        return false;
    frame.right = frame.cameraToWorld.GetAxisX();
    frame.up = frame.cameraToWorld.GetAxisY();
    frame.normal = frame.cameraToWorld.GetAxisZ();
    frame.depthRow = data.worldToCamera.GetRow(2);
    // World-space particles already carry their final positions, so the emitter's matrix must not
    // move them again.
    if (data.useWorldSpace)
        frame.particleToWorld.SetIdentity();
    else
        frame.particleToWorld = data.emitterMatrix;
    frame.particleToView = data.worldToCamera * frame.particleToWorld;

    int32_t mode = data.renderMode;
    if (mode < kParticleRenderBillboard || mode > kParticleRenderVerticalBillboard)
        mode = kParticleRenderBillboard;
    if (mode == kParticleRenderHorizontalBillboard)
    {
        frame.axis1 = frame.particleToWorld.GetAxisX();
        frame.axis2 = frame.particleToWorld.GetAxisZ();
    }
    else if (mode == kParticleRenderVerticalBillboard)
    {
        const Vector3f forward = RotateVectorByQuat(data.cameraRotation, Vector3f(0.0f, 0.0f, 1.0f));
        frame.axis2 = frame.particleToWorld.GetAxisY();
        const Vector3f n = Cross(frame.axis2, forward);
        const float length = Magnitude(n);
        // A camera looking straight along the emitter's y axis leaves no sideways direction; the
        // zero axis then flattens the quads to lines.
        frame.axis1 = length > 0.00001f ? n / length : Vector3f::zero;
    }

    Particle* sorted = nullptr;
    if (mode == kParticleRenderSortedBillboard && data.particleCount > 0)
    {
        sorted = SortedCopy(data, frame, particles);
        if (sorted == nullptr)
            return false;
        particles = sorted;
    }

    for (int32_t i = 0; i < data.particleCount; ++i)
    {
        const Particle& p = particles[i];
        Vector3f corners[4];
        switch (mode)
        {
            case kParticleRenderForwardStretched:
                ForwardCorners(data, frame, p, corners);
                break;
            case kParticleRenderStretched:
                StretchedCorners(data, frame, p, corners);
                break;
            case kParticleRenderHorizontalBillboard:
            case kParticleRenderVerticalBillboard:
                FlatCorners(data, frame, p, true, corners);
                break;
            // Modes 0 and 2 meet here; by now they differ only in the order of the particles.
            default:
                FlatCorners(data, frame, p, false, corners);
                break;
        }
        // The normal is the camera's z axis in every mode, even for quads lying flat in the
        // emitter's plane.
        WriteQuad(vertices + 4 * size_t(i), corners, frame.normal, p.color, TextureRectangle(data, p, uvFrames));
    }
    MORIX_FREE(kMemTempAlloc, sorted);
    return true;
}
} // namespace morix
