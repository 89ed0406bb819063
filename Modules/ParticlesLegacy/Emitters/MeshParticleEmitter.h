#pragma once
// MeshParticleEmitter (class 87): emits from the vertices of a mesh (in order or at random) or
// from random points on its first sub-mesh's triangles or strip, pushed along the surface
// normals. Every mesh emitter draws from the module's mesh generator (seed 4).
//
// Only meshes with 16-bit indices and a float position channel of at least three components are
// emitted from; any other mesh (a 32-bit one with a warning on every emitting call) leaves the
// particles at the emitter's own position. The message "OnMeshFilterChanged" takes the mesh of
// the game object's MeshFilter.
//
// Stored form after the ParticleEmitter fields: "m_InterpolateTriangles", "m_Systematic" (right
// after the base's last bool), align, "m_MinNormalVelocity", "m_MaxNormalVelocity", "m_Mesh".
//
// Threads: main thread only.

#include <cstdint>

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Modules/ParticlesLegacy/Emitters/ParticleEmitter.h"

namespace morix
{
class Mesh;

// A strided view of one vertex channel: the first element and the bytes to the next.
struct LegacyVertexChannel
{
    const uint8_t* first = nullptr;
    uint32_t stride = 0;

    Vector3f Get(uint32_t index) const
    {
        const float* value = reinterpret_cast<const float*>(first + size_t(index) * stride);
        return Vector3f(value[0], value[1], value[2]);
    }
};

// What InitParticleAtVertex and the surface forms need of the mesh and the transform.
struct LegacyMeshEmission
{
    Matrix3x3f vertexMatrix;
    Matrix3x3f normalMatrix;
    LegacyVertexChannel positions;
    LegacyVertexChannel normals; // first is null without normals
    uint32_t vertexCount = 0;
};

class MeshParticleEmitter final : public ParticleEmitter
{
public:
    static constexpr int32_t kClassID = 87;
    // Redraws of a strip triangle before a strip of only degenerate joints falls back to its
    // first vertex.
    static constexpr int kMaxStripRedraws = 64;

    explicit MeshParticleEmitter(MemoryLabel label);
    ~MeshParticleEmitter() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static void InitializeClass();
    static void CleanupClass();

    // The four emission settings; the mesh and the vertex cursor stay.
    void Reset() override;

    void InitializeNewParticles(ParticleArray& particles, const Vector3f& baseVelocity, const Matrix3x3f& matrix, size_t firstIndex) override;
    void InitParticleAtVertex(uint32_t vertexIndex, Particle& particle, const Vector3f& baseVelocity, const Matrix3x3f& matrix,
                              float deltaTime, const LegacyMeshEmission& mesh);
    void InitParticleOnTriangle(Particle& particle, const Vector3f& baseVelocity, const Matrix3x3f& matrix, float deltaTime,
                                const LegacyMeshEmission& mesh, const uint16_t* indices, uint32_t triangleCount);
    void InitParticleOnStrip(Particle& particle, const Vector3f& baseVelocity, const Matrix3x3f& matrix, float deltaTime,
                             const LegacyMeshEmission& mesh, const uint16_t* strip, uint32_t indexCount);
    void OnMeshFilterChanged();

    InstanceID GetMeshID() const { return m_Mesh.GetInstanceID(); }
    void SetMeshID(InstanceID mesh) { m_Mesh.SetInstanceID(mesh); }
    bool GetInterpolateTriangles() const { return m_InterpolateTriangles; }
    void SetInterpolateTriangles(bool value) { m_InterpolateTriangles = value; }
    bool GetSystematic() const { return m_Systematic; }
    void SetSystematic(bool value) { m_Systematic = value; }
    float GetMinNormalVelocity() const { return m_MinNormalVelocity; }
    void SetMinNormalVelocity(float value) { m_MinNormalVelocity = value; }
    float GetMaxNormalVelocity() const { return m_MaxNormalVelocity; }
    void SetMaxNormalVelocity(float value) { m_MaxNormalVelocity = value; }
    int32_t GetVertexCursor() const { return m_VertexCursor; }

private:
    // The particle at a point and normal of the mesh (in mesh space), after its lifetime draw.
    void InitParticleAtPoint(const Vector3f& point, const Vector3f* normal, Particle& particle, const Vector3f& baseVelocity,
                             const Matrix3x3f& matrix, float deltaTime, const LegacyMeshEmission& mesh);
    void InitParticleBlended(uint32_t i0, uint32_t i1, uint32_t i2, Particle& particle, const Vector3f& baseVelocity,
                             const Matrix3x3f& matrix, float deltaTime, const LegacyMeshEmission& mesh);

    bool m_InterpolateTriangles = false;
    bool m_Systematic = false;
    int32_t m_VertexCursor = 0;
    float m_MinNormalVelocity = 0.0f;
    float m_MaxNormalVelocity = 0.0f;
    PPtr<Mesh> m_Mesh;
};

void RegisterClass_MeshParticleEmitter();
} // namespace morix
