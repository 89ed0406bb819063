// The collision module against the physics worlds: the query window of a pass, the swept-sphere
// packets handed to the 3D or 2D particle query, the answers brought back into the simulation
// space, and the cache of earlier hits by cell and direction that answers the particles outside
// the window at medium and low quality. Runs in the system's update job.
#include <algorithm>
#include <cmath>

#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/Utilities/CollisionPlaneCache.h"
#include "Modules/ParticleSystem/Collision/CollisionModule.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemSettings.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemState.h"
#include "Modules/ParticleSystem/Particles/ParticleUpdateRecord.h"

namespace morix
{
namespace
{
bool NearOne(float value) { return std::fabs(value - 1.0f) <= 0.000001f; }

Matrix3x3f UpperThreeByThree(const Matrix4x4f& m)
{
    Matrix3x3f out;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            out.Get(row, column) = m.Get(row, column);
    return out;
}

float ColumnLength(const Matrix3x3f& m, int column)
{
    return std::sqrt(m.Get(0, column) * m.Get(0, column) + m.Get(1, column) * m.Get(1, column) + m.Get(2, column) * m.Get(2, column));
}

// The rotation that carries world normals into the simulation space: the matrix itself when it
// is one, its columns normalised when that makes one, else the nearest rotation (polar factor).
// A determinant of 1 alone does not make a rotation (a parent scaled (2, 1, 0.5)): the matrix
// is taken as it is only with unit columns too. A matrix that squashes a direction to nothing
// (a zero-scaled parent) has no rotation part: the normals are left as they are.
Matrix3x3f NormalRotation(const Matrix4x4f& worldToLocal)
{
    Matrix3x3f a = UpperThreeByThree(worldToLocal);
    const float det = a.GetDeterminant();
    if (NearOne(det) && std::fabs(ColumnLength(a, 0) - 1.0f) <= 1e-5f && std::fabs(ColumnLength(a, 1) - 1.0f) <= 1e-5f &&
        std::fabs(ColumnLength(a, 2) - 1.0f) <= 1e-5f)
        return a;
    if (std::fabs(det) <= 0.000001f)
        return Matrix3x3f::identity;
    Matrix3x3f columns = a;
    for (int column = 0; column < 3; ++column)
    {
        const float length = ColumnLength(columns, column);
        if (length > 0.0f)
            for (int row = 0; row < 3; ++row)
                columns.Get(row, column) /= length;
    }
    if (NearOne(columns.GetDeterminant()))
        return columns;
    // Q <- (Q + Q^-T) / 2 converges to the polar factor of a non-singular matrix.
    Matrix3x3f q = a;
    for (int iteration = 0; iteration < 32; ++iteration)
    {
        Matrix3x3f inverseTranspose = q;
        if (!inverseTranspose.InvertTranspose())
            return Matrix3x3f::identity;
        float change = 0.0f;
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
            {
                const float next = 0.5f * (q.Get(row, column) + inverseTranspose.Get(row, column));
                change = std::max(change, std::fabs(next - q.Get(row, column)));
                q.Get(row, column) = next;
            }
        if (change < 1e-7f)
            break;
    }
    // A reflection (negative determinant) keeps its sign: the normals turn with the space.
    return q;
}

Vector3f Rotate(const Matrix3x3f& m, const Vector3f& v)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z, m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
                    m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
}

struct PacketBuffer
{
    explicit PacketBuffer(size_t count)
        : groups(static_cast<ParticleSegmentGroup*>(MORIX_MALLOC_ALIGNED(kMemTempAlloc, sizeof(ParticleSegmentGroup) * count, 16)))
    {
    }
    ~PacketBuffer()
    {
        if (groups != nullptr)
            MORIX_FREE(kMemTempAlloc, groups);
    }
    PacketBuffer(const PacketBuffer&) = delete;
    PacketBuffer& operator=(const PacketBuffer&) = delete;
    ParticleSegmentGroup* groups;
};
} // namespace

void CollisionModule::FindWorldHits(dynamic_array<ParticleCollisionHit>& hits, ParticleUpdateRecord& update, const ParticleStore& store,
                                    const CollisionParameters& parameters, size_t first, const ParticleStepLengths& steps) const
{
    const size_t count = store.GetCount();
    const PhysicsQueryModuleInterface* physics3D = collisionMode == kParticleCollision2D ? nullptr : GetPhysicsQueryInterface();
    const Physics2DModuleInterface* physics2D = collisionMode == kParticleCollision2D ? GetPhysics2DInterface() : nullptr;
    // Without the chosen world's query nothing collides.
    if ((physics3D == nullptr || physics3D->CollideParticles == nullptr) && (physics2D == nullptr || physics2D->ParticleWorldCollision == nullptr))
        return;
    const bool cached = parameters.cachedPlaneTest && m_WorldCache != nullptr;

    // The window: [first, count) at high quality, else the budget's share from where the last
    // window ended (back to first once that runs past the particles).
    const size_t start = m_NextCollisionQuery > first && m_NextCollisionQuery < count ? m_NextCollisionQuery : first;
    const int64_t budget = std::max<int64_t>(update.raycastBudget, 0);
    const size_t begin = cached ? start : first;
    const size_t end = cached ? static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(start) + budget, static_cast<int64_t>(count))) : count;
    const size_t windowSize = end > begin ? end - begin : 0;
    m_NextCollisionQuery = start + static_cast<size_t>(budget);
    update.raycastBudget = (std::max<int64_t>(budget - static_cast<int64_t>(windowSize), 0) + 3) & ~int64_t(3);

    const bool toWorld = update.settings->moveWithTransform != kParticleSimulationWorld;
    const Matrix4x4f& localToWorld = update.state->localToWorld;
    const size_t fresh = hits.size();
    if (windowSize > 0 && maxCollisionShapes > 0)
    {
        const size_t packetCount = (windowSize + 3) / 4;
        PacketBuffer packets(packetCount);
        if (packets.groups == nullptr)
            return;
        const float* position[3] = {store.Floats(kParticlePositionX), store.Floats(kParticlePositionY), store.Floats(kParticlePositionZ)};
        const float ahead = std::max(4.0f * parameters.voxelSize, parameters.voxelSize);
        for (size_t packet = 0; packet < packetCount; ++packet)
        {
            ParticleSegmentGroup& group = packets.groups[packet];
            for (int lane = 0; lane < 4; ++lane)
            {
                const size_t i = begin + packet * 4 + static_cast<size_t>(lane);
                // Spare lanes repeat the first column with the window's end as their index.
                const size_t source = i < end ? i : begin + packet * 4;
                const float dt = steps.values[source & 3];
                const Vector3f p(position[0][source], position[1][source], position[2][source]);
                Vector3f from = p - ParticleCollisionVelocity(store, source) * dt;
                Vector3f to = p;
                if (cached)
                {
                    const Vector3f movement = p - from;
                    const float lengthSquared = SqrMagnitude(movement);
                    to = lengthSquared <= 1e-30f ? from : from + movement * (ahead / std::sqrt(lengthSquared));
                }
                if (toWorld)
                {
                    from = localToWorld.MultiplyPoint3(from);
                    to = localToWorld.MultiplyPoint3(to);
                }
                group.index[lane] = static_cast<int32_t>(i < end ? i : end);
                group.startX[lane] = from.x;
                group.startY[lane] = from.y;
                group.startZ[lane] = from.z;
                group.endX[lane] = to.x;
                group.endY[lane] = to.y;
                group.endZ[lane] = to.z;
                group.radius[lane] = ParticleCollisionSize(store, source) * parameters.halfRadiusScale[source & 3];
            }
        }
        ParticleStepTime stepTime;
        for (int lane = 0; lane < 4; ++lane)
            stepTime.lanes[lane] = steps.values[lane];
        ParticleWorldCollisionParams settings;
        settings.collidesWith = static_cast<int32_t>(collidesWith.m_Bits);
        settings.maxCollisionShapes = maxCollisionShapes;
        settings.colliderForce = std::max(colliderForce, 0.0f);
        settings.collidesWithDynamic = collidesWithDynamic && quality == kParticleCollisionQualityHigh;
        settings.multiplyColliderForceByParticleSize = multiplyColliderForceByParticleSize;
        settings.multiplyColliderForceByParticleSpeed = multiplyColliderForceByParticleSpeed;
        settings.multiplyColliderForceByCollisionAngle = multiplyColliderForceByCollisionAngle;
        // A call during a physics step answers nothing: no hits this pass, no retry.
        if (physics3D != nullptr)
            physics3D->CollideParticles(stepTime, packets.groups, packetCount, static_cast<int32_t>(end), settings, hits, m_Forces);
        else
        {
            ParticleWorldCollisionArguments arguments;
            arguments.stepTime = &stepTime;
            arguments.groups = packets.groups;
            arguments.groupCount = packetCount;
            arguments.particleCount = static_cast<int32_t>(end);
            arguments.params = &settings;
            arguments.hits = &hits;
            arguments.forces = &m_Forces2D;
            physics2D->ParticleWorldCollision(&arguments);
        }
        if (toWorld)
        {
            const Matrix4x4f& worldToLocal = update.state->worldToLocal;
            const Matrix3x3f rotation = NormalRotation(worldToLocal);
            for (size_t h = fresh; h < hits.size(); ++h)
            {
                hits[h].position = worldToLocal.MultiplyPoint3(hits[h].position);
                hits[h].normal = Rotate(rotation, hits[h].normal);
            }
        }
    }
    // No shapes allowed: no world collisions at all, also none from answers cached while some
    // were.
    if (!cached || maxCollisionShapes < 1)
        return;
    // The window's answers join the cache under their world start and direction.
    for (size_t h = fresh; h < hits.size(); ++h)
    {
        const ParticleCollisionHit& hit = hits[h];
        m_WorldCache->Insert(hit.start, hit.direction, hit.normal, hit.position, hit.colliderInstanceID, parameters.voxelSize, hit.bodyInstanceID);
    }
    FindCachedHits(hits, update, store, first, std::min(begin, count), steps);
    FindCachedHits(hits, update, store, std::max(end, first), count, steps);
}

void CollisionModule::FindCachedHits(dynamic_array<ParticleCollisionHit>& hits, const ParticleUpdateRecord& update,
                                     const ParticleStore& store, size_t first, size_t end, const ParticleStepLengths& steps) const
{
    if (m_WorldCache == nullptr || first >= end)
        return;
    const bool toWorld = update.settings->moveWithTransform != kParticleSimulationWorld;
    const Matrix4x4f& localToWorld = update.state->localToWorld;
    const float* position[3] = {store.Floats(kParticlePositionX), store.Floats(kParticlePositionY), store.Floats(kParticlePositionZ)};
    const float* velocity[3] = {store.Floats(kParticleVelocityX), store.Floats(kParticleVelocityY), store.Floats(kParticleVelocityZ)};
    const float* moduleVelocity[3] = {store.Floats(kParticleModuleVelocityX), store.Floats(kParticleModuleVelocityY),
                                      store.Floats(kParticleModuleVelocityZ)};
    const float* speed = store.Floats(kParticleSpeedModifier);
    // Four particles at a time: their keys first (the hashes overlap), then the probes.
    constexpr size_t kBatch = 4;
    Vector3f from[kBatch];
    Vector3f movement[kBatch];
    uint64_t keys[kBatch];
    for (size_t batch = first; batch < end; batch += kBatch)
    {
        const size_t n = std::min(kBatch, end - batch);
        for (size_t k = 0; k < n; ++k)
        {
            const size_t i = batch + k;
            Vector3f v(velocity[0][i] + moduleVelocity[0][i], velocity[1][i] + moduleVelocity[1][i], velocity[2][i] + moduleVelocity[2][i]);
            if (speed != nullptr)
                v = v * speed[i];
            const Vector3f p(position[0][i], position[1][i], position[2][i]);
            Vector3f start = p - v * steps.values[i & 3];
            Vector3f to = p;
            if (toWorld)
            {
                start = localToWorld.MultiplyPoint3(start);
                to = localToWorld.MultiplyPoint3(to);
            }
            from[k] = start;
            movement[k] = to - start;
            keys[k] = CollisionPlaneCache::MakeKey(start, movement[k], voxelSize);
        }
        for (size_t k = 0; k < n; ++k)
        {
            ParticleCollisionHit hit;
            if (!m_WorldCache->FindKey(keys[k], hit.normal, hit.position, hit.colliderInstanceID, hit.bodyInstanceID))
                continue;
            hit.particleIndex = static_cast<int32_t>(batch + k);
            hit.start = from[k];
            hit.direction = movement[k];
            hits.push_back(hit);
        }
    }
}

void CollisionModule::ApplyColliderForces()
{
    if (!m_Forces.empty())
    {
        if (const PhysicsQueryModuleInterface* physics = GetPhysicsQueryInterface(); physics != nullptr && physics->ApplyParticleForces != nullptr)
            physics->ApplyParticleForces(m_Forces);
        m_Forces.resize_uninitialized(0);
    }
    if (!m_Forces2D.empty())
    {
        if (const Physics2DModuleInterface* physics = GetPhysics2DInterface(); physics != nullptr && physics->ApplyForcesAtPoints != nullptr)
            physics->ApplyForcesAtPoints(m_Forces2D);
        m_Forces2D.resize_uninitialized(0);
    }
}

CollisionModule::~CollisionModule()
{
    if (m_WorldCache != nullptr)
        MORIX_DELETE(m_WorldCache, kMemParticles);
}
} // namespace morix
