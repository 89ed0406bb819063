/*
 * Starts new particles on a mesh, choosing between vertices in order, random vertices and random
 * surface points. InitializeNewParticles checks the mesh, builds a LegacyMeshEmission with its
 * channels and matrices, and runs one of the three modes, or places particles at the emitter when
 * the mesh cannot be read. The paths meet in InitParticleAtPoint, which adds the mesh offset, sets
 * the velocity along the normal and applies the spreads shared with the ellipsoid emitter. Energy
 * and base position must be set before that point, because the offset is added to the position. A
 * vertex cursor kept between calls lets the ordered mode continue where it stopped.
 */
#include "Modules/ParticlesLegacy/Emitters/MeshParticleEmitter.h"

#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Mesh/MeshMessages.h"
#include "Modules/ParticlesLegacy/Emitters/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/Particles/LegacyParticleRandom.h"

namespace morix
{
namespace
{
float MeshEmitterDeltaTime()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

// A float channel of at least three components, or none.
LegacyVertexChannel FloatChannel(const VertexData& data, ShaderChannel channel)
{
    // An empty result has a null first pointer. For positions this sends the caller to its
    // fallback; for normals it only means that particles get no push along the surface.
    const ChannelInfo& info = data.GetChannel(channel);
    if (!info.IsValid() || info.format != kVertexFormatFloat || info.dimension < 3 || data.GetDataPtr() == nullptr)
        return {};
    return {data.GetChannelDataPtr(channel), data.GetChannelStride(channel)};
}

// The cast relies on InitializeClass registering this function under the type record of
// MeshParticleEmitter.
void HandleMeshFilterChanged(Object* component, int, const MessageData&) { static_cast<MeshParticleEmitter*>(component)->OnMeshFilterChanged(); }
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(MeshParticleEmitter);

MeshParticleEmitter::MeshParticleEmitter(MemoryLabel label) : ParticleEmitter(label) {}

MeshParticleEmitter::~MeshParticleEmitter() = default;

template<class TransferFunction>
void MeshParticleEmitter::Transfer(TransferFunction& transfer)
{
    ParticleEmitter::Transfer(transfer);
    transfer.Transfer(m_InterpolateTriangles, "m_InterpolateTriangles");
    transfer.Transfer(m_Systematic, "m_Systematic");
    transfer.Align();
    transfer.Transfer(m_MinNormalVelocity, "m_MinNormalVelocity");
    transfer.Transfer(m_MaxNormalVelocity, "m_MaxNormalVelocity");
    transfer.Transfer(m_Mesh, "m_Mesh");
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(MeshParticleEmitter);

void MeshParticleEmitter::InitializeClass()
{
    AddLevelLoadedReseed(&ResetMeshEmitterRandom);
    GetMessageHandlerTable().RegisterHandler(&MeshParticleEmitter::s_TypeRecord, kOnMeshFilterChangedMessage, &HandleMeshFilterChanged,
                                             nullptr);
}

void MeshParticleEmitter::CleanupClass() { RemoveLevelLoadedReseed(&ResetMeshEmitterRandom); }

void MeshParticleEmitter::Reset()
{
    ParticleEmitter::Reset();
    m_InterpolateTriangles = false;
    m_Systematic = false;
    m_MinNormalVelocity = 0.0f;
    m_MaxNormalVelocity = 0.0f;
}

void MeshParticleEmitter::OnMeshFilterChanged()
{
    if (m_GameObject == nullptr)
        return;
    const MeshFilter* filter = m_GameObject->QueryComponent<MeshFilter>();
    // Without a filter the previous mesh stays. A filter whose mesh ID is 0 clears the reference,
    // which InitializeNewParticles treats as having no mesh.
    if (filter != nullptr && filter->GetSharedMeshID() != m_Mesh.GetInstanceID())
        m_Mesh.SetInstanceID(filter->GetSharedMeshID());
}

void MeshParticleEmitter::InitParticleAtPoint(const Vector3f& point, const Vector3f* normal, Particle& particle,
                                              const Vector3f& baseVelocity, const Matrix3x3f& matrix, float, const LegacyMeshEmission& mesh)
{
    // Only the scale is applied here; the emitter's matrix follows when the offset is added to the
    // position.
    const Vector3f p = mesh.vertexMatrix.MultiplyVector3(point);
    Vector3f n = Vector3f::zero;
    if (normal != nullptr)
    {
        // The normal matrix already contains the emitter's matrix, so n must not be multiplied by
        // it again. Its length changes on the way and is brought back to 1, while a zero normal
        // stays zero and avoids a division by zero.
        n = mesh.normalMatrix.MultiplyVector3(*normal);
        if (SqrMagnitude(n) != 0.0f)
            n = n / Magnitude(n);
    }
    particle.position += matrix.MultiplyVector3(p);
    XorshiftRandom& random = GetLegacyParticleGenerator(kLegacyMeshGenerator);
    // The speed is drawn even without a normal, so a mesh with normals and one without use up the
    // same number of random values here.
    particle.velocity = baseVelocity + n * LegacyBlend(m_MinNormalVelocity, m_MaxNormalVelocity, LegacyRandomFloat(random));
    InitLegacyParticleSpinColorAndSize(*this, random, particle, matrix);
}

void MeshParticleEmitter::InitParticleAtVertex(uint32_t vertexIndex, Particle& particle, const Vector3f& baseVelocity,
                                               const Matrix3x3f& matrix, float deltaTime, const LegacyMeshEmission& mesh)
{
    InitParticleEnergyAndPosition(GetLegacyParticleGenerator(kLegacyMeshGenerator), particle, baseVelocity, deltaTime);
    // The index is not checked here; callers must pass one below vertexCount.
    const Vector3f point = mesh.positions.Get(vertexIndex);
    if (mesh.normals.first != nullptr)
    {
        const Vector3f normal = mesh.normals.Get(vertexIndex);
        InitParticleAtPoint(point, &normal, particle, baseVelocity, matrix, deltaTime, mesh);
    }
    else
        InitParticleAtPoint(point, nullptr, particle, baseVelocity, matrix, deltaTime, mesh);
}

void MeshParticleEmitter::InitParticleBlended(uint32_t i0, uint32_t i1, uint32_t i2, Particle& particle, const Vector3f& baseVelocity,
                                              const Matrix3x3f& matrix, float deltaTime, const LegacyMeshEmission& mesh)
{
    XorshiftRandom& random = GetLegacyParticleGenerator(kLegacyMeshGenerator);
    float a = LegacyRandomFloat(random);
    float b = LegacyRandomFloat(random);
    // Folds the far half of the unit square back into the triangle. Draws of 0.7 and 0.8 become
    // 0.3 and 0.2, leaving c = 0.5; unfolded, c would be -0.5 and the point would lie outside.
    if (a + b > 1.0f)
    {
        a = 1.0f - a;
        b = 1.0f - b;
    }
    const float c = 1.0f - a - b;
    // The callers have already drawn the energy, so only the position is set here. Moving this
    // above the draws of a and b would change the results for a given seed.
    InitParticlePosition(random, particle, baseVelocity, deltaTime);
    // An index past the vertices (a damaged mesh) places the particle at the emitter.
    if (i0 >= mesh.vertexCount || i1 >= mesh.vertexCount || i2 >= mesh.vertexCount)
    {
        InitParticleAtPoint(Vector3f::zero, nullptr, particle, baseVelocity, matrix, deltaTime, mesh);
        return;
    }
    // The weights sum to 1, with a belonging to i0, b to i1 and c to i2.
    const Vector3f point = mesh.positions.Get(i2) * c + (mesh.positions.Get(i1) * b + mesh.positions.Get(i0) * a);
    if (mesh.normals.first != nullptr)
    {
        // A blend of unit normals is usually shorter than 1; InitParticleAtPoint normalises it.
        const Vector3f normal = mesh.normals.Get(i2) * c + (mesh.normals.Get(i1) * b + mesh.normals.Get(i0) * a);
        InitParticleAtPoint(point, &normal, particle, baseVelocity, matrix, deltaTime, mesh);
    }
    else
        InitParticleAtPoint(point, nullptr, particle, baseVelocity, matrix, deltaTime, mesh);
}

void MeshParticleEmitter::InitParticleOnTriangle(Particle& particle, const Vector3f& baseVelocity, const Matrix3x3f& matrix, float deltaTime,
                                                 const LegacyMeshEmission& mesh, const uint16_t* indices, uint32_t triangleCount)
{
    XorshiftRandom& random = GetLegacyParticleGenerator(kLegacyMeshGenerator);
    InitParticleEnergy(random, particle, deltaTime);
    // triangleCount must not be 0, or the remainder is undefined; the caller rejects lists of
    // fewer than three indices. Each triangle is about equally likely whatever its area, so finely
    // divided regions emit more densely.
    const uint32_t t = random.Get() % triangleCount;
    // Triangle 7 uses the indices at 21, 22 and 23.
    InitParticleBlended(indices[3 * t], indices[3 * t + 1], indices[3 * t + 2], particle, baseVelocity, matrix, deltaTime, mesh);
}

void MeshParticleEmitter::InitParticleOnStrip(Particle& particle, const Vector3f& baseVelocity, const Matrix3x3f& matrix, float deltaTime,
                                              const LegacyMeshEmission& mesh, const uint16_t* strip, uint32_t indexCount)
{
    XorshiftRandom& random = GetLegacyParticleGenerator(kLegacyMeshGenerator);
    InitParticleEnergy(random, particle, deltaTime);
    // Two equal indices make a triangle without area, as strips use to join separate pieces. It
    // looks back two entries, so k must be at least 2.
    const auto degenerate = [strip](uint32_t k) { return strip[k - 2] == strip[k - 1] || strip[k - 1] == strip[k] || strip[k - 2] == strip[k]; };
    // k is the last index of a triangle, and a strip of n indices has n - 2 of them: 6 indices
    // give k from 2 to 5. Fewer than three indices must not reach this line.
    uint32_t k = random.Get() % (indexCount - 2) + 2;
    bool found = true;
    for (int redraws = 0; degenerate(k); ++redraws)
    {
        // A strip of degenerate joints only: its first vertex after a bounded search.
        if (redraws == kMaxStripRedraws)
        {
            found = false;
            break;
        }
        k = random.Get() % (indexCount - 2) + 2;
        // After a redraw the search walks forward to the next real triangle. In the strip 0 1 2 2
        // 3 3 4 5, a redraw of k = 4 ends at k = 7, the triangle 3 4 5. The bound stops it at the
        // last index, and if that is degenerate too, the outer loop draws again.
        while (degenerate(k) && k + 1 < indexCount)
            ++k;
    }
    if (found)
        InitParticleBlended(strip[k - 2], strip[k - 1], strip[k], particle, baseVelocity, matrix, deltaTime, mesh);
    else
        InitParticleBlended(strip[0], strip[0], strip[0], particle, baseVelocity, matrix, deltaTime, mesh);
}

void MeshParticleEmitter::InitializeNewParticles(ParticleArray& particles, const Vector3f& baseVelocity, const Matrix3x3f& matrix,
                                                 size_t firstIndex)
{
    const Mesh* mesh = m_Mesh.GetInstanceID() != 0 ? static_cast<const Mesh*>(m_Mesh) : nullptr;
    const Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryTransform() : nullptr;
    LegacyMeshEmission emission;
    if (transform != nullptr)
        emission.vertexMatrix = transform->GetWorldScale();
    else
        emission.vertexMatrix.SetIdentity();
    emission.normalMatrix = matrix * emission.vertexMatrix;
    // The inverse transpose keeps normals at right angles to a surface under uneven scale. With
    // scale (2, 1, 1) and no rotation, normal (1, 1, 0) becomes (0.5, 1, 0), still perpendicular
    // to the stretched edge (2, -1, 0).
    emission.normalMatrix.InvertTranspose();
    const float deltaTime = MeshEmitterDeltaTime();
    XorshiftRandom& random = GetLegacyParticleGenerator(kLegacyMeshGenerator);

    // The order of the tests matters: the mesh pointer and the sub-mesh count are checked before
    // sub-mesh 0 is read.
    const bool meshMode = mesh != nullptr && mesh->GetSubMeshCount() > 0 && mesh->GetSubMesh(0).indexCount != 0 &&
                          mesh->GetVertexData().GetDataPtr() != nullptr && mesh->GetIndexFormat() == kMeshIndexFormat16;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    bool usable = meshMode;
    if (usable)
    {
        emission.positions = FloatChannel(mesh->GetVertexData(), kShaderChannelVertex);
        emission.normals = FloatChannel(mesh->GetVertexData(), kShaderChannelNormal);
        emission.vertexCount = mesh->GetVertexCount();
        indices = reinterpret_cast<const uint16_t*>(mesh->GetSubMeshIndexPointer(0));
        // A null index pointer counts as no indices, so the test below keeps surface emission from
        // reading through it.
        indexCount = indices != nullptr ? mesh->GetSubMeshStoredIndexCount(0) : 0;
        // Positions that are not three floats, and surfaces of fewer than three indices, are not
        // read: the particles start at the emitter as for a mesh that cannot be used.
        if (emission.positions.first == nullptr)
            usable = false;
        else if (m_InterpolateTriangles && !m_Systematic && indexCount < 3)
        {
            const MeshTopology topology = mesh->GetSubMesh(0).topology;
            usable = topology != kMeshTopologyTriangles && topology != kMeshTopologyTriangleStrip;
        }
    }

    if (usable)
    {
        const uint32_t vertexCount = emission.vertexCount;
        // Ordered emission takes precedence when both flags are set.
        if (m_Systematic)
        {
            if (vertexCount == 0)
                return;
            // The cursor survives from the previous call, and the mesh may since have been
            // replaced by one with fewer vertices.
            if (m_VertexCursor < 0 || uint32_t(m_VertexCursor) >= vertexCount)
                m_VertexCursor = 0;
            for (size_t i = firstIndex; i < particles.size(); ++i)
            {
                InitParticleAtVertex(uint32_t(m_VertexCursor), particles[i], baseVelocity, matrix, deltaTime, emission);
                // With three vertices and the cursor at 2, two new particles take vertices 2 and
                // 0, and the next call starts at 1.
                m_VertexCursor = uint32_t(m_VertexCursor) + 1 >= vertexCount ? 0 : m_VertexCursor + 1;
                m_Info.Encapsulate(particles[i].position);
            }
        }
        else if (m_InterpolateTriangles)
        {
            const MeshTopology topology = mesh->GetSubMesh(0).topology;
            if (topology != kMeshTopologyTriangles && topology != kMeshTopologyTriangleStrip)
                return;
            for (size_t i = firstIndex; i < particles.size(); ++i)
            {
                if (topology == kMeshTopologyTriangleStrip)
                    InitParticleOnStrip(particles[i], baseVelocity, matrix, deltaTime, emission, indices, indexCount);
                else
                    InitParticleOnTriangle(particles[i], baseVelocity, matrix, deltaTime, emission, indices, indexCount / 3);
                m_Info.Encapsulate(particles[i].position);
            }
        }
        else
        {
            if (vertexCount == 0)
                return;
            for (size_t i = firstIndex; i < particles.size(); ++i)
            {
                // The zero check above protects this remainder.
                const uint32_t vertex = random.Get() % vertexCount;
                InitParticleAtVertex(vertex, particles[i], baseVelocity, matrix, deltaTime, emission);
                m_Info.Encapsulate(particles[i].position);
            }
        }
        return;
    }

    // Only the 32-bit index format is reported; a missing mesh or unsuitable positions reach the
    // fallback silently.
    if (mesh != nullptr && mesh->GetIndexFormat() == kMeshIndexFormat32)
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "Mesh Particle Emitter does not support emitting from 32 bit index meshes (mesh '%s')",
                                 mesh->GetName());
    // One zero vertex without normals: the emitter's own position with the common spreads.
    static const float kZeroVertex[3] = {0.0f, 0.0f, 0.0f};
    // A stride of 0 makes any index read this same element. The scale leaves the zero point at
    // zero, so the offset adds nothing to the base position.
    emission.positions = {reinterpret_cast<const uint8_t*>(kZeroVertex), 0};
    emission.normals = {};
    emission.vertexCount = 1;
    for (size_t i = firstIndex; i < particles.size(); ++i)
    {
        // Goes through the normal vertex path, so these particles still receive their lifetime,
        // size, spin and random velocity.
        InitParticleAtVertex(0, particles[i], baseVelocity, matrix, deltaTime, emission);
        m_Info.Encapsulate(particles[i].position);
    }
}

void RegisterClass_MeshParticleEmitter()
{
    // The initialise and cleanup functions are handed over as a pair, so that the reseed callback
    // added by the first is removed by the second.
    RegisterClass<MeshParticleEmitter>({.className = "MeshParticleEmitter",
                                        .module = "ParticlesLegacy",
                                        .classID = MeshParticleEmitter::kClassID,
                                        .base = &ParticleEmitter::s_TypeRecord,
                                        .initializeClass = &MeshParticleEmitter::InitializeClass,
                                        .cleanupClass = &MeshParticleEmitter::CleanupClass});
}
} // namespace morix
