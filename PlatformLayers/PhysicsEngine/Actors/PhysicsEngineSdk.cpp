/*
 * Holds the SDK object that makes scenes, rigid actors and materials, with the free functions that
 * create it. PxCreateBasePhysics checks its arguments, builds one Physics and stores it as the
 * layer's SDK, which TheSdk then hands out. Physics::release gives the materials back, deletes the
 * object and clears that pointer, so that a new SDK can be created. The object also keeps the
 * material list and the table of shape ids. Creators report bad input and return null.
 */
#include "PlatformLayers/PhysicsEngine/Actors/ActorsInternal.h"

#include <algorithm>
#include <cmath>

namespace physx
{
namespace engine
{
namespace
{

bool IsFinite(PxReal value) { return std::isfinite(value); }

} // namespace

Physics* TheSdk() { return static_cast<Physics*>(LayerSdk()); }

void ForgetSdk() { SetLayerSdk(nullptr); }

Physics::Physics(PxFoundation& foundation, const PxTolerancesScale& scale) : m_Foundation(foundation), m_Scale(scale)
{
    // Slot 0 stays null, so the first shape gets id 1 and releaseShapeId can treat 0 as no id.
    m_ShapesById.push_back(nullptr);
}

Physics::~Physics() = default;

void Physics::release()
{
    if (m_SceneCount > 0)
        PX_INVALID_OPERATION("PxPhysics::release: %u scenes are still alive", m_SceneCount);
    // The loop ends only if each release takes its material out of m_Materials, which is the work
    // of materialReleased.
    while (!m_Materials.empty())
        m_Materials.back()->release();
    Delete(this);
    ForgetSdk();
}

PxScene* Physics::createScene(const PxSceneDesc& desc)
{
    if (!desc.isValid())
    {
        PX_INVALID_PARAMETER("PxPhysics::createScene: invalid scene description");
        return nullptr;
    }
    Scene* scene = New<Scene>(*this, desc);
    // Only scenes that were really built are counted, since release compares this count with zero.
    if (scene)
        ++m_SceneCount;
    return scene;
}

PxRigidStatic* Physics::createRigidStatic(const PxTransform& pose)
{
    if (!pose.isValid())
    {
        PX_INVALID_PARAMETER("PxPhysics::createRigidStatic: invalid pose");
        return nullptr;
    }
    // Normalising gives the actor a unit rotation even when the accepted quaternion is slightly
    // off.
    return New<RigidStatic>(*this, PxTransform(pose.p, pose.q.getNormalized()));
}

PxRigidDynamic* Physics::createRigidDynamic(const PxTransform& pose)
{
    if (!pose.isValid())
    {
        PX_INVALID_PARAMETER("PxPhysics::createRigidDynamic: invalid pose");
        return nullptr;
    }
    return New<RigidDynamic>(*this, PxTransform(pose.p, pose.q.getNormalized()));
}

PxMaterial* Physics::createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution)
{
    // NaN makes every range comparison false and would slip through them, hence the finite tests
    // first. Friction may be above 1, restitution may not.
    if (!IsFinite(staticFriction) || !IsFinite(dynamicFriction) || !IsFinite(restitution) || staticFriction < 0 || dynamicFriction < 0 ||
        restitution < 0 || restitution > 1)
    {
        PX_INVALID_PARAMETER("PxPhysics::createMaterial: invalid friction or restitution");
        return nullptr;
    }
    if (m_MaterialCount >= kMaxMaterials)
    {
        PX_INVALID_OPERATION("PxPhysics::createMaterial: the SDK holds %u materials already", kMaxMaterials);
        return nullptr;
    }
    Material* material = New<Material>(*this, m_MaterialCount, staticFriction, dynamicFriction, restitution);
    if (!material)
        return nullptr;
    m_Materials.push_back(material);
    ++m_MaterialCount;
    return material;
}

PxU32 Physics::getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 written = 0;
    // With 5 materials, startIndex 3 and bufferSize 4 this writes two pointers and returns 2. A
    // start past the end returns 0.
    for (PxU32 i = startIndex; i < m_Materials.size() && written < bufferSize; ++i)
        buffer[written++] = m_Materials[i];
    return written;
}

void Physics::materialReleased(Material& material)
{
    // A material that is not in the list changes neither the list nor the count.
    auto found = std::find(m_Materials.begin(), m_Materials.end(), &material);
    if (found != m_Materials.end())
    {
        m_Materials.erase(found);
        --m_MaterialCount;
    }
}

PxU32 Physics::acquireShapeId(Shape* shape)
{
    // Freed ids are reused, the latest first, and the table grows only when none is free. After
    // shapes 1, 2 and 3, releasing 2 makes the next shape take 2 again, not 4.
    PxU32 id;
    if (!m_FreeShapeIds.empty())
    {
        id = m_FreeShapeIds.back();
        m_FreeShapeIds.pop_back();
        m_ShapesById[id] = shape;
    }
    else
    {
        id = static_cast<PxU32>(m_ShapesById.size());
        m_ShapesById.push_back(shape);
    }
    shape->setId(id);
    ++m_ShapeCount;
    return id;
}

void Physics::releaseShapeId(PxU32 id)
{
    if (id == 0 || id >= m_ShapesById.size())
        return;
    // The caller must give each acquired id back once: a repeated call would put it on the free
    // list twice, and two shapes would then share it.
    m_ShapesById[id] = nullptr;
    m_FreeShapeIds.push_back(id);
    --m_ShapeCount;
}

} // namespace engine

using namespace engine;

namespace
{
std::atomic<PxU32> g_ShapeLimit{PxPhysics::kMaxShapes};
} // namespace

PxU32 PxGetShapeLimit() { return g_ShapeLimit.load(std::memory_order_relaxed); }
// Zero restores the default limit, so no caller can set a limit of zero.
void PxSetShapeLimitForTests(PxU32 limit) { g_ShapeLimit.store(limit == 0 ? PxPhysics::kMaxShapes : limit, std::memory_order_relaxed); }

PxPhysics* PxCreateBasePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale, bool, PxProfileZoneManager*)
{
    if (version != kPxPhysicsVersion)
    {
        PX_INVALID_PARAMETER("PxCreateBasePhysics: the version does not match the layer's");
        return nullptr;
    }
    if (!IsLayerFoundation(foundation))
    {
        PX_INVALID_PARAMETER("PxCreateBasePhysics: unknown foundation");
        return nullptr;
    }
    if (LayerSdk())
    {
        PX_INVALID_OPERATION("PxCreateBasePhysics: the SDK exists already");
        return nullptr;
    }
    // Writing the tests as a negated "greater than" also rejects NaN; the finite tests are left to
    // catch infinity.
    if (!(scale.length > 0) || !(scale.mass > 0) || !(scale.speed > 0) || !std::isfinite(scale.length) || !std::isfinite(scale.mass) ||
        !std::isfinite(scale.speed))
    {
        PX_INVALID_PARAMETER("PxCreateBasePhysics: invalid tolerance scale");
        return nullptr;
    }
    Physics* physics = New<Physics>(foundation, scale);
    SetLayerSdk(physics);
    return physics;
}

void PxRegisterHeightFields(PxPhysics&) {}

bool PxInitExtensions(PxPhysics&) { return true; }

void PxCloseExtensions() {}

// ---- Materials and events -------------------------------------------------------------------

PxReal PxCombineMaterialValues(PxReal a, PxCombineMode::Enum modeA, PxReal b, PxCombineMode::Enum modeB)
{
    return CombineMaterialValues(a, modeA, b, modeB);
}

bool PxSceneDesc::isValid() const
{
    // Shader data may be null only when its size is 0.
    return filterShader != nullptr && cpuDispatcher != nullptr && gravity.isFinite() && std::isfinite(bounceThresholdVelocity) &&
           bounceThresholdVelocity >= 0 && (filterShaderDataSize == 0 || filterShaderData != nullptr);
}

PxU32 PxContactPair::extractContacts(PxContactPairPoint* userBuffer, PxU32 bufferSize) const
{
    if (!userBuffer || !contactPoints)
        return 0;
    // The smaller count wins: 8 contacts into a buffer of 5 copies the first 5 and returns 5.
    PxU32 count = contactCount < bufferSize ? contactCount : bufferSize;
    for (PxU32 i = 0; i < count; ++i)
        userBuffer[i] = contactPoints[i];
    return count;
}

} // namespace physx
