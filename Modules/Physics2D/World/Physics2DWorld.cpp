/*
 * Owns the 2D solver world and keeps it and the scene's transforms in agreement. A step pushes
 * changed transforms to the bodies, runs the solver, writes the poses back, then updates
 * effectors, breaks joints and sends contact messages, with m_InStep set throughout. Between steps
 * InterpolatePoses writes smoothed poses and drains the change records they cause, so that they do
 * not return as moves. Components and settings reach the world through the hook tables installed
 * here. The solver world can be missing or replaced while the world object lives, so code here
 * tests for it.
 */
#include "Modules/Physics2D/World/Physics2DWorld.h"

#include <cmath>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Rotations.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"
#include "Modules/Physics2D/Bodies/Collider2D.h"
#include "Modules/Physics2D/Bodies/Physics2DWorldHooks.h"
#include "Modules/Physics2D/Contacts/ContactQueries.h"
#include "Modules/Physics2D/Records/Physics2DMessages.h"
#include "Modules/Physics2D/Settings/Physics2DSettings.h"
#include "Modules/Physics2D/Settings/Physics2DSettingsHooks.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/Joint.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/World/Physics2DContactFilter.h"
#include "Modules/Physics2D/World/Physics2DContactListener.h"

namespace morix
{
namespace
{
// Null until CreatePhysics2DModuleWorld and again after DestroyPhysics2DModuleWorld. The hooks
// fetch it on each call and keep no copy, so they follow its creation and removal.
Physics2DWorld* s_World = nullptr;
// The module interface the world object is published as, installed from above, and the one
// this world object was published as.
UpCallSlot<const Physics2DModuleInterface*> s_Interface;
const Physics2DModuleInterface* s_Published = nullptr;
// The settings' class initialisation asked for the solver world. The player initialises the
// classes with the runtime's layers, before the module initialise list makes the world object,
// so whichever of the two comes second creates it.
bool s_SolverWorldWanted = false;

// A position change within this of the last written pose is the interpolation's own write.
constexpr float kInterpolationMoveTolerance = 1e-4f;

// CreateWorld registers each entry under its index here, so the order has to match the
// TransformSystem values. The last entry serves the colliders: one system takes position, rotation
// and scale together, since that pass compares whole matrices and need not know which of them
// changed.
constexpr TransformChangeKind kSystemKinds[Physics2DWorld::kTransformSystemCount] = {
    kTransformChangePosition,
    kTransformChangeRotation,
    kTransformChangeScale,
    kTransformChangeAnimation,
    kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale,
};
constexpr Physics2DWorld::TransformSystem kBodySystems[] = {Physics2DWorld::kSystemBodyPosition, Physics2DWorld::kSystemBodyRotation,
                                                            Physics2DWorld::kSystemBodyScale, Physics2DWorld::kSystemBodyAnimated};
// Also read at index kSystemCollider to pass a list of one, so the collider's entry has to stand
// at the index equal to its own value.
constexpr Physics2DWorld::TransformSystem kAllSystems[] = {Physics2DWorld::kSystemBodyPosition, Physics2DWorld::kSystemBodyRotation,
                                                           Physics2DWorld::kSystemBodyScale, Physics2DWorld::kSystemBodyAnimated,
                                                           Physics2DWorld::kSystemCollider};

// A quaternion holds the sine and cosine of half the angle: a turn of pi gives (0, 0, 1, 0), and a
// turn of 0 gives the identity (0, 0, 0, 1).
Quaternionf RotationAboutZ(float radians) { return Quaternionf(0.0f, 0.0f, std::sin(0.5f * radians), std::cos(0.5f * radians)); }

// Without a settings object auto simulation counts as on: AutoSimulate may run and Simulate
// refuses.
bool IsAutoSimulation()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings == nullptr || settings->GetAutoSimulation();
}

// The index is used unchecked, so a handle has to be current; only a null hierarchy is answered
// with null.
Transform* TransformOfHandle(const TransformHierarchyHandle& handle)
{
    return handle.hierarchy != nullptr ? handle.hierarchy->transforms[handle.index] : nullptr;
}

Rigidbody2D* RigidbodyOf(const Transform& transform)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<Rigidbody2D>() : nullptr;
}
} // namespace

Physics2DWorld::Physics2DWorld(MemoryLabel label) : m_Label(label), m_ContactMap(label), m_IgnoredPairs(label)
{
    // -1 marks a system as not registered. The masks are built by shifting 1 by the system's
    // number, and a negative shift is undefined, so users of these numbers test for -1 first.
    for (int32_t& system : m_TransformSystems)
        system = -1;
    for (int32_t& system : m_HierarchySystems)
        system = -1;
}

// Frees no solver object. DestroyWorld has to run before this, as DestroyPhysics2DModuleWorld
// does, or the solver world, its listener and its filter would be left behind.
Physics2DWorld::~Physics2DWorld() = default;

// Does nothing when a solver world exists, not even take the new gravity; SetGravity is the way to
// change that on a living world.
void Physics2DWorld::CreateWorld(const Vector2f& gravity)
{
    if (m_World != nullptr)
        return;
    m_World = MORIX_NEW(b2World, m_Label, b2Vec2(gravity.x, gravity.y));
    // A new world has not stepped.
    m_LastStepTime = 0.0;
    // A length of zero keeps InterpolatePoses from running, and so from dividing by it, until the
    // first step has been made.
    m_LastStepLength = 0.0f;

    // The ground body has null user data, which is how the rest of the code tells it from a
    // rigidbody's body. IsWorldEmpty expects it to be the one body that is always there.
    b2BodyDef ground;
    ground.type = b2_staticBody;
    ground.awake = false;
    ground.allowSleep = true;
    ground.active = true;
    ground.gravityScale = 1.0f;
    ground.userData = nullptr;
    m_GroundBody = m_World->CreateBody(&ground);
    m_ContactListener = MORIX_NEW(Physics2DContactListener, m_Label, m_ContactMap);
    m_ContactFilter = MORIX_NEW(Physics2DContactFilter, m_Label, *this);
    m_World->SetContactListener(m_ContactListener);
    m_World->SetContactFilter(m_ContactFilter);

    // Without a dispatcher the numbers stay at -1, and the sync passes then return without doing
    // anything.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        for (int system = 0; system < kTransformSystemCount; ++system)
            m_TransformSystems[system] = dispatch->RegisterSystem(kSystemKinds[system]);
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
    {
        m_HierarchySystems[kHierarchySystemRigidbody] =
            hierarchy->RegisterSystem(kHierarchyChangeParentChanged, &OnRigidbodyHierarchyChanged);
        m_HierarchySystems[kHierarchySystemCollider] =
            hierarchy->RegisterSystem(kHierarchyChangeParentChanged, &OnColliderHierarchyChanged);
    }
}

// The registrations, the contact map and the ignored pairs are cleared before the test for a
// solver world, so that part also runs when none was created. After it CreateWorld can start
// afresh.
void Physics2DWorld::DestroyWorld()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        for (int32_t& system : m_TransformSystems)
            dispatch->UnregisterSystem(system);
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
        for (int32_t& system : m_HierarchySystems)
            hierarchy->UnregisterSystem(system);
    for (int32_t& system : m_TransformSystems)
        system = -1;
    for (int32_t& system : m_HierarchySystems)
        system = -1;
    // The map's point records hold plain fixture pointers, so they have to go before the fixtures
    // do.
    m_ContactMap.Clear();
    m_IgnoredPairs.clear();
    if (m_World == nullptr)
        return;
    // The effectors' records go with the contacts; the pairs go with the world, without messages.
    for (b2Contact* contact = m_World->GetContactList(); contact != nullptr; contact = contact->GetNext())
        if (contact->IsTouching())
            world_components::ContactEnd(contact);
    // The effectors have just been told of the ending contacts by hand. With the listener gone,
    // destroying the ground body below reports none of them a second time and writes nothing to
    // the emptied map. The solver holds plain pointers to both objects, so they are taken off
    // before they are deleted.
    m_World->SetContactListener(nullptr);
    m_World->SetContactFilter(nullptr);
    MORIX_DELETE(m_ContactListener, m_Label);
    MORIX_DELETE(m_ContactFilter, m_Label);
    m_ContactListener = nullptr;
    m_ContactFilter = nullptr;
    // Components that outlive the world lose their fixtures, joints and bodies with it.
    for (b2Joint* joint = m_World->GetJointList(); joint != nullptr; joint = joint->GetNext())
        if (void* owner = joint->GetUserData())
            world_components::ForgetSolverJoint(owner);
    for (b2Body* body = m_World->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        // A collider with several fixtures is told once for each of them, so ForgetFixtures has to
        // bear being repeated. The walk needs the lists whole, so it comes before any body is
        // destroyed.
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            if (Collider2D* collider = static_cast<Collider2D*>(fixture->GetUserData()))
                collider->ForgetFixtures();
        if (Rigidbody2D* owner = static_cast<Rigidbody2D*>(body->GetUserData()))
            owner->ForgetBody();
    }
    if (m_GroundBody != nullptr)
        m_World->DestroyBody(m_GroundBody);
    m_GroundBody = nullptr;
    MORIX_DELETE(m_World, m_Label);
    m_World = nullptr;
}

// Empty means that nothing but a bare ground body is left. A second body, any joint, or a single
// fixture on the ground body makes the world count as in use, and it is then stepped and not
// reset.
bool Physics2DWorld::IsWorldEmpty() const
{
    if (m_World == nullptr)
        return true;
    if (m_World->GetBodyCount() != 1 || m_World->GetJointCount() != 0)
        return false;
    return m_GroundBody == nullptr || (m_GroundBody->GetFixtureList() == nullptr && m_GroundBody->GetJointList() == nullptr);
}

// Replaces the whole solver world, which also drops the ignored pairs, registers the transform
// systems anew and forgets the last step's time. The gravity is read from the settings at this
// moment, or is zero without them.
void Physics2DWorld::ResetWorldIfEmpty()
{
    Physics2DWorld* world = GetPhysics2DWorld();
    if (world == nullptr || !world->IsWorldEmpty())
        return;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    world->DestroyWorld();
    world->CreateWorld(settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, 0.0f));
}

// Without a solver world the value is dropped, not kept for later: CreateWorld takes its gravity
// from its own caller.
void Physics2DWorld::SetGravity(const Vector2f& gravity)
{
    if (m_World != nullptr)
        m_World->SetGravity(b2Vec2(gravity.x, gravity.y));
}

namespace
{
void SetWorldGravity(const Vector2f& gravity)
{
    if (Physics2DWorld* world = GetPhysics2DWorld())
        world->SetGravity(gravity);
}

// The ground body (no owner) is skipped: its contacts are flagged through the other side.
void RefilterLayerBodies(uint32_t layerMask)
{
    Physics2DWorld* world = GetPhysics2DWorld();
    b2World* solverWorld = world != nullptr ? world->GetSolverWorld() : nullptr;
    if (solverWorld == nullptr)
        return;
    for (b2Body* body = solverWorld->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        const Rigidbody2D* owner = static_cast<const Rigidbody2D*>(body->GetUserData());
        const GameObject* gameObject = owner != nullptr ? owner->GetGameObjectPtr() : nullptr;
        // One shared bit is enough: an object mask of 0x100 is taken by a layer mask of 0x300 and
        // passed over by 0x400.
        if (gameObject == nullptr || (gameObject->GetLayerMask() & layerMask) == 0)
            continue;
        // Refilter only flags the fixture's contacts. The contact filter is asked about them again
        // during the next solver step, not here.
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            fixture->Refilter();
    }
}

// Filled by position. The first three functions share one signature, so swapping them would still
// compile and would run the wrong one.
constexpr Physics2DSettingsHooks kSettingsHooks = {&InitializePhysics2DWorld, &CleanupPhysics2DWorld, &Physics2DWorld::ResetWorldIfEmpty,
                                                   &SetWorldGravity, &RefilterLayerBodies};
} // namespace

void InstallPhysics2DWorldSettingsHooks() { SetPhysics2DSettingsHooks(&kSettingsHooks); }

namespace
{
// The world object's calls for the components below it, each a no-op (or null) without it.
template<auto Call, class... Arguments>
void OnWorld(Arguments&... arguments)
{
    // The method is a template argument, so each instance is an ordinary function whose address
    // fits in the hook table, with no state of its own. The argument types have to be spelled out
    // there, since taking an address gives the compiler no call to deduce them from.
    if (Physics2DWorld* world = GetPhysics2DWorld())
        (world->*Call)(arguments...);
}

b2World* WorldSolverWorld()
{
    const Physics2DWorld* world = GetPhysics2DWorld();
    return world != nullptr ? world->GetSolverWorld() : nullptr;
}

b2Body* WorldGroundBody()
{
    const Physics2DWorld* world = GetPhysics2DWorld();
    return world != nullptr ? world->GetGroundBody() : nullptr;
}

const ContactMap* WorldContactMap()
{
    const Physics2DWorld* world = GetPhysics2DWorld();
    return world != nullptr ? &world->GetContactMap() : nullptr;
}

void WorldSyncTransformsIfAuto() { OnWorld<&Physics2DWorld::SyncTransformsIfAuto>(); }

// Written out because OnWorld takes its arguments by non-const reference, while this hook receives
// a pointer and a flag by value.
void WorldFlushContacts(const Collider2D* collider, bool send)
{
    if (Physics2DWorld* world = GetPhysics2DWorld())
        world->FlushContacts(collider, send);
}

// Also filled by position. The add and remove entries of a kind share a signature, so the compiler
// would not notice an exchange.
constexpr Physics2DWorldHooks kWorldHooks = {
    &WorldSolverWorld,
    &WorldGroundBody,
    &WorldContactMap,
    &WorldSyncTransformsIfAuto,
    &OnWorld<&Physics2DWorld::AddRigidbody, Rigidbody2D>,
    &OnWorld<&Physics2DWorld::RemoveRigidbody, Rigidbody2D>,
    &OnWorld<&Physics2DWorld::AddRigidbodyTransformInterest, Rigidbody2D>,
    &OnWorld<&Physics2DWorld::RemoveRigidbodyTransformInterest, Rigidbody2D>,
    &OnWorld<&Physics2DWorld::AddColliderGameObject, Collider2D>,
    &OnWorld<&Physics2DWorld::RemoveColliderGameObject, Collider2D>,
    &OnWorld<&Physics2DWorld::RemoveIgnoredPairs, const Collider2D>,
    &OnWorld<&Physics2DWorld::BeginContactsRebuild, const Collider2D>,
    &OnWorld<&Physics2DWorld::RemoveContacts, const Collider2D>,
    &WorldFlushContacts,
};
} // namespace

void InstallPhysics2DWorldHooks() { SetPhysics2DWorldHooks(&kWorldHooks); }

// True means that the step must not run, and the reason has been logged. A step of zero passes.
// The second test covers callbacks that run while StepSimulation is working, contact messages
// included, since m_InStep is cleared only after they are sent.
bool Physics2DWorld::RefuseStep(float step)
{
    if (step < 0.0f)
    {
        MORIX_LOG_WARNING("Physics2D.Simulate(...) was called with a negative time.  This is not supported therefore the simulation was "
                          "not run.");
        return true;
    }
    if (m_InStep != 0)
    {
        MORIX_LOG_WARNING("Physics2D.Simulate(...) was called from a physics callback.  This is not supported as it can cause many side "
                          "effects therefore the simulation was not run.");
        return true;
    }
    return false;
}

// The explicit way to step, refused while auto simulation is on. An empty world counts as success
// before the step itself is looked at, so even a negative time returns true there and logs
// nothing.
bool Physics2DWorld::Simulate(float step)
{
    if (IsAutoSimulation())
    {
        MORIX_LOG_WARNING("Physics2D.Simulate(...) was called but auto simulation is active.  You should disable auto simulation first "
                          "before calling this function therefore the simulation was not run.");
        return false;
    }
    if (IsWorldEmpty())
        return true;
    if (RefuseStep(step))
        return false;
    return StepSimulation(step);
}

void Physics2DWorld::AutoSimulate()
{
    // Returns quietly where Simulate would go ahead, so for a given setting only one of the two
    // can step the world.
    if (!IsAutoSimulation())
        return;
    const TimeManager* time = TimeManagerInstance();
    const float step = time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
    if (m_World == nullptr || IsWorldEmpty() || RefuseStep(step))
        return;
    StepSimulation(step);
}

// The caller has already made the checks of RefuseStep. The order of the stages below matters,
// since several of them read what the one before has left.
bool Physics2DWorld::StepSimulation(float step)
{
    m_InStep = 1;
    // Moves made by the scene since the last step go in first, so that the poses saved below and
    // the solver both start from them.
    SyncTransforms();
    const TimeManager* time = TimeManagerInstance();
    m_LastStepTime = time != nullptr ? time->GetFixedTime().currentTime : 0.0;
    m_LastStepLength = step;

    // Has to run before the solver moves anything, so that the saved pose belongs to the start of
    // this step. The mode is tested for each node, as being linked here does not prove that one is
    // set.
    for (Rigidbody2DListNode* node = m_InterpolationList.First(); node != m_InterpolationList.End(); node = node->next)
    {
        Rigidbody2D& rigidbody = *node->rigidbody;
        if (!rigidbody.GetSimulated())
            continue;
        if (rigidbody.GetInterpolation() != kRigidbodyInterpolation2DNone)
            rigidbody.SaveInterpolationPose();
        else
            rigidbody.ResetInterpolation(false);
    }

    // Without settings the solver runs 8 velocity and 3 position iterations.
    const Physics2DSettings* settings = GetPhysics2DSettings();
    if (m_World != nullptr)
        m_World->Step(step, settings != nullptr ? settings->GetVelocityIterations() : 8,
                      settings != nullptr ? settings->GetPositionIterations() : 3);

    // The dirty flag is read once and cleared only after the write-back, which links the nodes
    // again. All nodes are unlinked first because WriteBackPoses pushes each one anew. Since it
    // walks the depth buckets, the new list runs from shallow to deep, and InterpolatePoses writes
    // parents before their children.
    const bool rebuildInterpolationList = m_ListsDirty != 0;
    if (rebuildInterpolationList)
        m_InterpolationList.UnlinkAll();
    WriteBackPoses(rebuildInterpolationList);
    m_ListsDirty = 0;
    // Writing the poses back has itself marked the transforms as changed. Without this the next
    // sync would take the solver's own results for moves made by the scene.
    ClearTransformChanges();
    UpdateEffectors(step);
    BreakJoints(step);
    // Messages go last, so receivers find the new poses in the transforms. Outside play mode the
    // contact states still advance, but nothing is sent. m_InStep is still set here, so a receiver
    // that calls Simulate is refused.
    FlushContacts(nullptr, IsPlayModeActive());
    m_InStep = 0;
    return true;
}

// Walks the buckets from shallow to deep. Setting a parent's transform carries its children along,
// so a child has to be written later to end up at its own body's pose.
void Physics2DWorld::WriteBackPoses(bool rebuildInterpolationList)
{
    for (int depth = 0; depth < kDepthBucketCount; ++depth)
    {
        IntrusiveList<Rigidbody2DListNode>& bucket = m_DepthBuckets[depth];
        for (Rigidbody2DListNode* node = bucket.First(); node != bucket.End(); node = node->next)
        {
            Rigidbody2D& rigidbody = *node->rigidbody;
            b2Body* body = rigidbody.GetBody();
            Rigidbody2D* parent = rigidbody.GetParentRigidbody();
            Transform* transform = rigidbody.GetGameObjectPtr() != nullptr ? rigidbody.GetGameObject().QueryTransform() : nullptr;
            // A sleeping body has not moved, so a rigidbody without a parent rigidbody is passed
            // over while it sleeps. One with a parent is written even when asleep, because the
            // parent's new transform may have carried it off its body; a static one that is not at
            // the root is written for the same reason.
            const bool handled = rigidbody.GetSimulated() && body != nullptr && transform != nullptr &&
                                 (parent != nullptr || !rigidbody.IsSleeping() || (rigidbody.IsStatic() && depth != 0));
            if (handled)
            {
                RigidbodyPose2D pose;
                if (parent != nullptr && rigidbody.GetBodyType() == kRigidbodyType2DKinematic && parent->GetBody() != nullptr &&
                    parent->GetBody()->IsAwake())
                {
                    // A kinematic child of a moving parent is carried by its transform.
                    pose.position = transform->GetPosition();
                    pose.rotation = transform->GetRotation();
                    body->SetTransform(b2Vec2(pose.position.x, pose.position.y), ZAngleOfRotation(pose.rotation));
                    // SetTransform by itself leaves a sleeping body asleep, so the carried body is
                    // woken explicitly.
                    body->SetAwake(true);
                }
                else
                {
                    b2Vec2 position = body->GetPosition();
                    float angle = body->GetAngle();
                    // A pose that is not finite would spread from the transform to its children.
                    // The body is reset first and read again, so the values used below come from
                    // the reset pose.
                    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(angle))
                    {
                        rigidbody.ResetBodyPose();
                        position = body->GetPosition();
                        angle = body->GetAngle();
                    }
                    // The solver knows only x and y; z is kept from the transform.
                    pose.position = transform->GetPosition();
                    pose.position.x = position.x;
                    pose.position.y = position.y;
                    // Only the twist about z follows the body; tilts about x and y stay.
                    const Quaternionf rotation = transform->GetRotation();
                    // Turns the transform by the difference alone. With the body at 0.8 radians
                    // and the transform's twist at 0.5, a turn of 0.3 about the world's z axis is
                    // put in front of the old rotation, which keeps its tilts.
                    pose.rotation = RotationAboutZ(angle - ZAngleOfRotation(rotation)) * rotation;
                    transform->SetPositionAndRotation(pose.position, pose.rotation);
                }
                // The current pose is what interpolation works towards. The last written pose is
                // what SyncBodyTransforms compares with to tell interpolation's writes from real
                // moves.
                rigidbody.SetCurrentPose(pose);
                rigidbody.SetLastWrittenPose(pose);
            }
            // Outside the test above, so velocities that were set aside are applied even to a
            // rigidbody whose pose was not written.
            rigidbody.ApplyPendingVelocity();
            rigidbody.ApplyPendingAngularVelocity();
            if (rebuildInterpolationList && rigidbody.GetInterpolation() != kRigidbodyInterpolation2DNone)
                m_InterpolationList.PushBack(rigidbody.GetInterpolationNode());
        }
    }
}

// One bit for each registered system. Systems numbered 3, 4, 5 and -1 give 0x38; the unregistered
// one adds nothing, and a mask of 0 means that there is nothing to ask for.
uint64_t Physics2DWorld::SystemMask(const TransformSystem* systems, int count) const
{
    uint64_t mask = 0;
    for (int i = 0; i < count; ++i)
        if (m_TransformSystems[systems[i]] != -1)
            mask |= uint64_t(1) << m_TransformSystems[systems[i]];
    return mask;
}

void Physics2DWorld::ClearTransformChanges()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    const uint64_t mask = SystemMask(kAllSystems, kTransformSystemCount);
    // Called for its effect on the change records; the answer is not needed.
    if (dispatch != nullptr && mask != 0)
        dispatch->AnyTransformChanged(mask);
}

// Bodies go first, so the collider pass finds them already at the poses of their transforms.
void Physics2DWorld::SyncTransforms()
{
    if (m_World == nullptr)
        return;
    SyncBodyTransforms();
    SyncColliderTransforms();
}

// Works in two passes: the IDs of the enabled colliders on changed game objects are collected
// first, and each collider is then compared with the scale and matrix it last recorded. Fixtures
// are made again only where these differ, since a reported change alone does not prove that the
// shape is affected.
void Physics2DWorld::SyncColliderTransforms()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    const int32_t system = m_TransformSystems[kSystemCollider];
    if (dispatch == nullptr || system == -1)
        return;
    dynamic_array<TransformHierarchyHandle> handles(kMemTempAlloc);
    const uint32_t count = dispatch->GetChangedTransforms(system, handles);
    // The colliders are found by instance ID: a rebuild may run other components' work.
    dynamic_array<InstanceID> colliders(kMemTempAlloc);
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = TransformOfHandle(handles[i]);
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        for (int index = 0; index < gameObject->GetComponentCount(); ++index)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(index);
            if (component != nullptr && component->IsDerivedFrom(Collider2D::GetStaticTypeRecord()) && component->GetEnabled())
                colliders.push_back(component->GetInstanceID());
        }
    }
    constexpr float kTolerance = 0.00001f;
    for (InstanceID id : colliders)
    {
        // Looked up afresh for each ID, because an earlier rebuild in this loop may have destroyed
        // the collider.
        Object* object = InstanceIDToObject(id, false);
        if (object == nullptr || !object->IsDerivedFrom(Collider2D::GetStaticTypeRecord()))
            continue;
        Collider2D& collider = *static_cast<Collider2D*>(object);
        b2Body* body = nullptr;
        Matrix4x4f shapeMatrix;
        collider.FindBodyAndShapeMatrix(body, shapeMatrix, nullptr);
        const Rigidbody2D* owner = body != nullptr ? static_cast<const Rigidbody2D*>(body->GetUserData()) : nullptr;
        const Transform* ownerTransform =
            owner != nullptr && owner->GetGameObjectPtr() != nullptr ? owner->GetGameObject().QueryTransform() : nullptr;
        const Vector3f scale = ownerTransform != nullptr ? ownerTransform->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
        // The squared length is compared with the squared tolerance, which saves a root. A scale
        // change of 0.001 on one axis gives 1e-6 against 1e-10 and counts as a change.
        const Vector3f scaleChange = scale - collider.GetBodyScale();
        bool changed = Dot(scaleChange, scaleChange) > kTolerance * kTolerance;
        // Any one of the sixteen elements is enough, and the loop ends at the first. If the scale
        // has already changed, it does not run at all.
        for (int element = 0; element < 16 && !changed; ++element)
            changed = std::fabs(shapeMatrix.GetPtr()[element] - collider.GetShapeMatrix().GetPtr()[element]) > kTolerance;
        if (changed)
            collider.RecreateFixtures(nullptr);
    }
}

// Missing settings count as automatic syncing. With the setting off, changed transforms wait for
// the next step or another direct call of SyncTransforms.
void Physics2DWorld::SyncTransformsIfAuto()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    if (settings == nullptr || settings->GetAutoSyncTransforms())
        SyncTransforms();
}

// Moves bodies to where the scene has put their transforms, while recognising position changes
// that are only interpolation's own output. Those must not reach the body, or a smoothed pose that
// lies behind the simulation would drag it back.
void Physics2DWorld::SyncBodyTransforms()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    const uint64_t mask = SystemMask(kBodySystems, 4);
    if (dispatch == nullptr || mask == 0)
        return;
    dynamic_array<TransformHierarchyHandle> handles(kMemTempAlloc);
    dynamic_array<uint64_t> bits(kMemTempAlloc);
    // The two lists run in parallel: bits[i] tells which of the asked systems saw the transform of
    // handles[i] change.
    const uint32_t count = dispatch->GetChangedTransformsWithBits(mask, handles, bits);
    const auto has = [this](uint64_t changed, TransformSystem system) {
        return m_TransformSystems[system] != -1 && (changed & (uint64_t(1) << m_TransformSystems[system])) != 0;
    };
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = TransformOfHandle(handles[i]);
        Rigidbody2D* rigidbody = transform != nullptr ? RigidbodyOf(*transform) : nullptr;
        b2Body* body = rigidbody != nullptr ? rigidbody->GetBody() : nullptr;
        if (body == nullptr)
            continue;
        const bool position = has(bits[i], kSystemBodyPosition);
        const bool rotation = has(bits[i], kSystemBodyRotation);
        // A change made by animation keeps the interpolation history and the pending velocities as
        // they are. Static bodies are treated as not animated.
        const bool animated = has(bits[i], kSystemBodyAnimated) && body->GetType() != b2_staticBody;
        // A change of scale alone moves no body; the collider pass deals with its effect on
        // shapes.
        if (!position && !rotation)
            continue;
        const Vector3f worldPosition = transform->GetPosition();
        const Quaternionf worldRotation = transform->GetRotation();
        bool moved = false;
        if (position)
        {
            const RigidbodyPose2D& written = rigidbody->GetLastWrittenPose();
            // With 2.0 written last, a transform at x = 2.00005 passes as interpolation's write,
            // and one at 2.001 is a move. Both axes have to match. While a move is in progress, or
            // in another mode, a position change always counts as a move.
            const bool interpolationWrite = !rigidbody->IsMoveInProgress() &&
                                            rigidbody->GetInterpolation() == kRigidbodyInterpolation2DInterpolate &&
                                            std::fabs(worldPosition.x - written.position.x) <= kInterpolationMoveTolerance &&
                                            std::fabs(worldPosition.y - written.position.y) <= kInterpolationMoveTolerance;
            moved = !interpolationWrite;
        }
        // Renewed even when the body stays where it is, so that the next comparison starts from
        // the pose just read.
        rigidbody->SetLastWrittenPose(RigidbodyPose2D{worldPosition, worldRotation});
        // SetTransform takes position and angle together, so the part that did not change is
        // filled in from the body.
        b2Vec2 bodyPosition = body->GetPosition();
        float bodyAngle = body->GetAngle();
        if (position)
            bodyPosition = b2Vec2(worldPosition.x, worldPosition.y);
        if (rotation)
            bodyAngle = ZAngleOfRotation(worldRotation);
        if (rotation || moved)
        {
            body->SetTransform(bodyPosition, bodyAngle);
            // Contacts are filtered again and the freeze joints anchored at the new place.
            rigidbody->RefreshAttachedColliders();
            rigidbody->UpdateConstraints(false);
            // Joints follow: anchors (and automatic ones) are taken again from the new pose.
            rigidbody->RefreshAttachedJoints();
            // A move by the scene is a jump, not motion to be smoothed, so the interpolation
            // starts over from the new pose.
            if (!animated)
            {
                rigidbody->ResetInterpolation(true);
                if (position)
                    rigidbody->ApplyPendingVelocity();
                if (rotation)
                    rigidbody->ApplyPendingAngularVelocity();
            }
        }
        else if (!animated)
            rigidbody->ApplyPendingVelocity();
    }
}

// Writes display poses between steps without touching the bodies. Interpolating runs from the
// previous pose to the current one, and so shows a moment up to one step old; extrapolating runs
// ahead from the current pose by the velocity.
void Physics2DWorld::InterpolatePoses()
{
    // Written as a negated comparison so that a length which is not a number is turned away along
    // with zero.
    if (m_World == nullptr || IsWorldEmpty() || m_InterpolationList.IsEmpty() || !(m_LastStepLength > 0.0f))
        return;
    // Real moves made since the last step have to reach the bodies now. The poses written below
    // would replace them, and the clearing at the end would drop their records.
    SyncTransforms();
    const TimeManager* time = TimeManagerInstance();
    // The subtraction is done in double precision and only the small difference is narrowed, so
    // long running times cost no accuracy.
    const float elapsed = static_cast<float>((time != nullptr ? time->GetCurrentTime() : m_LastStepTime) - m_LastStepTime);
    float t = elapsed / m_LastStepLength;
    // With the last step at 1.00, a length of 0.02 and the time now 1.005, t is 0.25. Only t is
    // held within 0 and 1; extrapolation uses elapsed as it is.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    for (Rigidbody2DListNode* node = m_InterpolationList.First(); node != m_InterpolationList.End(); node = node->next)
    {
        Rigidbody2D& rigidbody = *node->rigidbody;
        const RigidbodyInterpolation2D mode = rigidbody.GetInterpolation();
        // A sleeping body is left alone, since the last write-back has already placed its
        // transform.
        if (!rigidbody.GetSimulated() || !rigidbody.IsInterpolationValid() || mode == kRigidbodyInterpolation2DNone ||
            rigidbody.GetBody() == nullptr || !rigidbody.GetBody()->IsAwake())
            continue;
        Transform* transform = rigidbody.GetGameObjectPtr() != nullptr ? rigidbody.GetGameObject().QueryTransform() : nullptr;
        if (transform == nullptr)
            continue;
        const RigidbodyPose2D& previous = rigidbody.GetPreviousPose();
        const RigidbodyPose2D& current = rigidbody.GetCurrentPose();
        RigidbodyPose2D pose;
        pose.position = transform->GetPosition();
        if (mode == kRigidbodyInterpolation2DInterpolate)
        {
            pose.position.x = previous.position.x + t * (current.position.x - previous.position.x);
            pose.position.y = previous.position.y + t * (current.position.y - previous.position.y);
            pose.rotation = QuaternionSlerp(previous.rotation, current.rotation, t);
        }
        else
        {
            // From x = 5 at a velocity of 2 per second, 0.01 seconds after the step, the transform
            // is shown at 5.02.
            const Vector2f velocity = rigidbody.GetVelocity();
            pose.position.x = current.position.x + velocity.x * elapsed;
            pose.position.y = current.position.y + velocity.y * elapsed;
            const float degreesPerSecond = rigidbody.GetAngularVelocity();
            // Below the threshold the current rotation is used unchanged. Above it the product is
            // normalised, so that rounding does not leave a quaternion whose length is off 1.
            pose.rotation = std::fabs(degreesPerSecond) > 1e-5f
                                ? Normalize(RotationAboutZ(degreesPerSecond * elapsed * kPhysics2DDegreesToRadians) * current.rotation)
                                : current.rotation;
        }
        transform->SetPositionAndRotation(pose.position, pose.rotation);
        // Has to follow the write, so that a later position change can be compared with exactly
        // this pose.
        rigidbody.SetLastWrittenPose(pose);
    }
    // Drains the changes caused by the loop above, so the next sync does not turn display poses
    // into body poses.
    ClearTransformChanges();
}

// Unlinks first, so adding a rigidbody again is allowed and moves it to the bucket of its present
// depth.
void Physics2DWorld::AddRigidbody(Rigidbody2D& rigidbody)
{
    RemoveRigidbody(rigidbody);
    Transform* transform = rigidbody.GetGameObjectPtr() != nullptr ? rigidbody.GetGameObject().QueryTransform() : nullptr;
    const uint32_t depth = transform != nullptr ? transform->GetDepth() : 0;
    Rigidbody2DListNode& node = rigidbody.GetBucketNode();
    node.rigidbody = &rigidbody;
    // Only the owner is set here. The node is linked during the next step, when the dirty flag
    // makes WriteBackPoses rebuild the interpolation list.
    rigidbody.GetInterpolationNode().rigidbody = &rigidbody;
    // Depths at or beyond the last bucket share it, in the order of adding. A missing transform
    // counts as depth 0.
    m_DepthBuckets[depth < kDepthBucketCount ? depth : kDepthBucketCount - 1].PushBack(node);
    m_ListsDirty = 1;
}

// AddRigidbody calls this for rigidbodies that may be in no list yet, so removing an unlinked node
// has to be harmless.
void Physics2DWorld::RemoveRigidbody(Rigidbody2D& rigidbody)
{
    rigidbody.GetBucketNode().RemoveFromList();
    rigidbody.GetInterpolationNode().RemoveFromList();
    m_ListsDirty = 1;
}

// Interest is set for one element of a hierarchy, not for the hierarchy as a whole. Systems that
// are not registered are passed over, so without a dispatcher this changes nothing.
void Physics2DWorld::SetTransformInterest(Transform& transform, const TransformSystem* systems, int count, bool on)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    TransformHierarchy* hierarchy = transform.GetHierarchy();
    if (dispatch == nullptr || hierarchy == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        if (m_TransformSystems[systems[i]] != -1)
            dispatch->SetSystemInterested(*hierarchy, transform.GetElementIndex(), m_TransformSystems[systems[i]], on);
}

// Asks for two kinds of news: changes of pose, read later by SyncBodyTransforms, and changes of
// parent, which call OnRigidbodyHierarchyChanged.
void Physics2DWorld::AddRigidbodyTransformInterest(Rigidbody2D& rigidbody)
{
    Transform* transform = rigidbody.GetGameObjectPtr() != nullptr ? rigidbody.GetGameObject().QueryTransform() : nullptr;
    if (transform == nullptr)
        return;
    SetTransformInterest(*transform, kBodySystems, 4, true);
    if (m_HierarchySystems[kHierarchySystemRigidbody] != -1 && transform->GetHierarchy() != nullptr)
        TransformHierarchyChangeDispatch::SetSystemInterested(*transform->GetHierarchy(), transform->GetElementIndex(),
                                                              m_HierarchySystems[kHierarchySystemRigidbody], true);
}

// Has to run while the game object still has its transform and hierarchy; without them it returns
// and switches nothing off.
void Physics2DWorld::RemoveRigidbodyTransformInterest(Rigidbody2D& rigidbody)
{
    Transform* transform = rigidbody.GetGameObjectPtr() != nullptr ? rigidbody.GetGameObject().QueryTransform() : nullptr;
    if (transform == nullptr)
        return;
    SetTransformInterest(*transform, kBodySystems, 4, false);
    if (m_HierarchySystems[kHierarchySystemRigidbody] != -1 && transform->GetHierarchy() != nullptr)
        TransformHierarchyChangeDispatch::SetSystemInterested(*transform->GetHierarchy(), transform->GetElementIndex(),
                                                              m_HierarchySystems[kHierarchySystemRigidbody], false);
}

void Physics2DWorld::AddColliderGameObject(Collider2D& collider)
{
    Transform* transform = collider.GetGameObjectPtr() != nullptr ? collider.GetGameObject().QueryTransform() : nullptr;
    if (transform == nullptr)
        return;
    SetTransformInterest(*transform, &kAllSystems[kSystemCollider], 1, true);
    if (m_HierarchySystems[kHierarchySystemCollider] != -1 && transform->GetHierarchy() != nullptr)
        TransformHierarchyChangeDispatch::SetSystemInterested(*transform->GetHierarchy(), transform->GetElementIndex(),
                                                              m_HierarchySystems[kHierarchySystemCollider], true);
}

void Physics2DWorld::RemoveColliderGameObject(Collider2D& collider)
{
    GameObject* gameObject = collider.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (transform == nullptr)
        return;
    // Another collider of the game object still in the lists keeps the interest.
    for (int index = 0; index < gameObject->GetComponentCount(); ++index)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(index);
        // The collider being removed is left out of the search, since it may still count as added
        // while its removal runs, and would then keep the interest alive by itself.
        if (component != nullptr && component != &collider && component->IsDerivedFrom(Collider2D::GetStaticTypeRecord()) &&
            static_cast<Collider2D*>(component)->IsAddedToManager())
            return;
    }
    SetTransformInterest(*transform, &kAllSystems[kSystemCollider], 1, false);
    if (m_HierarchySystems[kHierarchySystemCollider] != -1 && transform->GetHierarchy() != nullptr)
        TransformHierarchyChangeDispatch::SetSystemInterested(*transform->GetHierarchy(), transform->GetElementIndex(),
                                                              m_HierarchySystems[kHierarchySystemCollider], false);
}

// The list links the caller's node and allocates nothing, so the effector has to unlink it before
// the node goes away.
void Physics2DWorld::AddEffector(Effector2DListNode& effector) { m_Effectors.PushBack(effector); }

void Physics2DWorld::RemoveEffector(Effector2DListNode& effector) { effector.RemoveFromList(); }

void Physics2DWorld::UpdateEffectors(float step)
{
    for (Effector2DListNode* node = m_Effectors.First(); node != m_Effectors.End();)
    {
        // Read ahead of the call, so an effector may leave the list during its own update.
        Effector2DListNode* next = node->next;
        world_components::UpdateEffector(*node->effector, step);
        node = next;
    }
}

// Only joints that can break belong here: BreakJoints visits each node in this list after every
// step, and returns at once when there are none.
void Physics2DWorld::AddJoint(Joint2DListNode& joint) { m_BreakableJoints.PushBack(joint); }

void Physics2DWorld::RemoveJoint(Joint2DListNode& joint) { joint.RemoveFromList(); }

void Physics2DWorld::BreakJoints(float step)
{
    if (m_BreakableJoints.IsEmpty())
        return;
    // From a snapshot: a breaking joint's message may destroy other joints or add new ones.
    dynamic_array<InstanceID> joints(kMemTempAlloc);
    for (const Joint2DListNode* node = m_BreakableJoints.First(); node != m_BreakableJoints.End(); node = node->next)
        joints.push_back(world_components::JointInstanceID(*node->joint));
    // Each joint is handed on by ID and not by node, since its node may be gone by the time its
    // turn comes.
    for (InstanceID id : joints)
        world_components::BreakIfOverloaded(id, step);
}

// Finds the parent rigidbody again after a change of parent. WriteBackPoses relies on that link to
// decide which sleeping rigidbodies to write and which kinematic ones are carried. The type has to
// match exactly; a derived type would not be picked.
void Physics2DWorld::OnRigidbodyHierarchyChanged(const TransformHierarchyHandle* handles, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = TransformOfHandle(handles[i]);
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        for (int index = 0; index < gameObject->GetComponentCount(); ++index)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(index);
            if (component != nullptr && component->GetTypeRecord() == Rigidbody2D::GetStaticTypeRecord())
                static_cast<Rigidbody2D*>(component)->FindParentRigidbody();
        }
    }
}

// Re-parented colliders move to the body their new place gives them.
void Physics2DWorld::OnColliderHierarchyChanged(const TransformHierarchyHandle* handles, uint32_t count)
{
    // IDs are gathered before anything is called, because moving one collider to another body may
    // run code that destroys a later one.
    dynamic_array<InstanceID> colliders(kMemTempAlloc);
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = TransformOfHandle(handles[i]);
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        for (int index = 0; index < gameObject->GetComponentCount(); ++index)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(index);
            if (component != nullptr && component->IsDerivedFrom(Collider2D::GetStaticTypeRecord()) && component->GetEnabled())
                colliders.push_back(component->GetInstanceID());
        }
    }
    for (InstanceID id : colliders)
    {
        Object* object = InstanceIDToObject(id, false);
        if (object != nullptr && object->IsDerivedFrom(Collider2D::GetStaticTypeRecord()))
            static_cast<Collider2D*>(object)->OnHierarchyChanged();
    }
}

Physics2DWorld* GetPhysics2DWorld() { return s_World; }

// Takes effect at the next creation: CreatePhysics2DModuleWorld reads the slot once, and a world
// object that already exists keeps the interface it was published with.
void SetPhysics2DWorldPublishedInterface(const Physics2DModuleInterface* physics) { s_Interface.Set(physics); }

void CreatePhysics2DModuleWorld()
{
    if (s_World != nullptr)
        return;
    // The memory and the object are made separately, so DestroyPhysics2DModuleWorld has to call
    // the destructor by hand before it frees the block under the same label.
    void* memory = MORIX_MALLOC_ALIGNED(kMemPhysics2D, sizeof(Physics2DWorld), 16);
    s_World = new (memory) Physics2DWorld(kMemPhysics2D);
    // Zero gravity is just a start value. The settings' own value comes in through the
    // SetWorldGravity hook or when ResetWorldIfEmpty builds the world again.
    if (s_SolverWorldWanted)
        s_World->CreateWorld(Vector2f(0.0f, 0.0f));
    // Published last, so that whoever obtains the interface finds the world object in place.
    s_Published = s_Interface.Get();
    if (s_Published != nullptr)
        SetPhysics2DInterface(s_Published);
}

void DestroyPhysics2DModuleWorld()
{
    if (s_World == nullptr)
        return;
    // Withdrawn before anything is torn down, and only if it is still the one this world
    // published; an interface set by someone else in the meantime stays.
    if (s_Published != nullptr && GetPhysics2DInterface() == s_Published)
        SetPhysics2DInterface(nullptr);
    s_Published = nullptr;
    // s_World is cleared only at the very end, so hooks called by components during this teardown
    // still reach the object.
    s_World->DestroyWorld();
    RemoveRigidbody2DOwnerHooks();
    s_World->~Physics2DWorld();
    MORIX_FREE(kMemPhysics2D, s_World);
    s_World = nullptr;
}

// Works before or after the world object is made: the wish is remembered for
// CreatePhysics2DModuleWorld, or the solver world is created at once. A repeated call leaves an
// existing solver world as it is.
void InitializePhysics2DWorld()
{
    s_SolverWorldWanted = true;
    if (s_World != nullptr)
        s_World->CreateWorld(Vector2f(0.0f, 0.0f));
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr && frame->SetFrameCallback != nullptr)
    {
        frame->SetFrameCallback(kPlayerLoopPhysics2DFixedUpdate, &Physics2DFixedUpdate);
        frame->SetFrameCallback(kPlayerLoopPhysics2DInterpolation, &Physics2DPostFixedUpdate);
    }
}

void CleanupPhysics2DWorld()
{
    s_SolverWorldWanted = false;
    if (s_World != nullptr)
        s_World->DestroyWorld();
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    if (frame == nullptr || frame->SetFrameCallback == nullptr || frame->GetFrameCallback == nullptr)
        return;
    // Each slot is emptied only if it still holds this module's function, so a callback put there
    // by someone else survives.
    if (frame->GetFrameCallback(kPlayerLoopPhysics2DFixedUpdate) == &Physics2DFixedUpdate)
        frame->SetFrameCallback(kPlayerLoopPhysics2DFixedUpdate, nullptr);
    if (frame->GetFrameCallback(kPlayerLoopPhysics2DInterpolation) == &Physics2DPostFixedUpdate)
        frame->SetFrameCallback(kPlayerLoopPhysics2DInterpolation, nullptr);
}

// Steps through the published interface while playing. Outside play nothing is simulated, but
// changed transforms are still passed to the bodies and colliders, so that the solver world
// matches the scene.
void Physics2DFixedUpdate()
{
    const Physics2DModuleInterface* physics = GetPhysics2DInterface();
    if (physics == nullptr)
        return;
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    const bool playing = frame != nullptr && frame->WasPlayingAtFrameStart != nullptr && frame->WasPlayingAtFrameStart();
    if (playing)
    {
        if (physics->AutoSimulate != nullptr)
            physics->AutoSimulate();
    }
    else if (Physics2DWorld* world = GetPhysics2DWorld())
        world->SyncTransforms();
}

// Does nothing outside play, so transforms in an edited scene are never overwritten by smoothed
// poses.
void Physics2DPostFixedUpdate()
{
    const Physics2DModuleInterface* physics = GetPhysics2DInterface();
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    const bool playing = frame != nullptr && frame->WasPlayingAtFrameStart != nullptr && frame->WasPlayingAtFrameStart();
    if (physics != nullptr && playing && physics->InterpolatePoses != nullptr)
        physics->InterpolatePoses();
}
} // namespace morix

namespace morix
{
namespace
{
// An ID of 0, a destroyed object and one that is not a rigidbody all count as not awake.
bool IsRigidbodyAwake(InstanceID id)
{
    Object* object = id != 0 ? InstanceIDToObject(id, false) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Rigidbody2D::GetStaticTypeRecord()) &&
           !static_cast<Rigidbody2D*>(object)->IsSleeping();
}

// Whether a rigidbody of the pair is awake. A pair with a point record reads it from the record's
// fixtures, whose bodies are the rigidbodies' while the solver contact lives (the ground body has
// no owner); a pair without one asks the rigidbodies.
bool IsPairAwake(const ContactEntry2D& entry)
{
    if (!entry.points.empty())
    {
        // One record is enough as long as all records of a pair lie on the same two bodies.
        const ContactPointRecord2D& record = entry.points[0];
        for (const void* fixture : {record.firstFixture, record.secondFixture})
        {
            const b2Body* body = static_cast<const b2Fixture*>(fixture)->GetBody();
            if (body->GetUserData() != nullptr && body->IsAwake())
                return true;
        }
        return false;
    }
    return IsRigidbodyAwake(entry.firstRigidbody) || IsRigidbodyAwake(entry.secondRigidbody);
}

// Null covers an ID of 0, an object that is gone and one that is not a component, so callers need
// a single test.
Component* ComponentOf(InstanceID id)
{
    Object* object = id != 0 ? InstanceIDToObject(id, false) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Component::GetStaticTypeRecord()) ? static_cast<Component*>(object) : nullptr;
}

// Any state other than enter or exit gives the stay message, so events without a state have to be
// dropped before this, as DispatchContactEvents does.
const MessageId& ContactMessage(const ContactEvent2D& event)
{
    if (event.isTrigger)
        return event.state == kContactStateEnter  ? kOnTriggerEnter2DMessage
               : event.state == kContactStateExit ? kOnTriggerExit2DMessage
                                                  : kOnTriggerStay2DMessage;
    return event.state == kContactStateEnter  ? kOnCollisionEnter2DMessage
           : event.state == kContactStateExit ? kOnCollisionExit2DMessage
                                              : kOnCollisionStay2DMessage;
}

// One side's messages: the collider, then its rigidbody unless on the same game object. Each
// receiver is found again by instance ID, so that a component destroyed by an earlier message
// is never reached.
void SendSide(ContactEvent2D& event, InstanceID collider, InstanceID rigidbody, InstanceID other)
{
    const MessageId& message = ContactMessage(event);
    // Both sides share one event, so the receiver is set anew for each side before its messages
    // are sent.
    event.receivingCollider = collider;
    MessageData data;
    if (event.isTrigger)
    {
        Component* otherCollider = ComponentOf(other);
        if (otherCollider == nullptr)
            return;
        data.parameterType = Collider2D::GetStaticTypeRecord();
        data.value = reinterpret_cast<intptr_t>(otherCollider);
    }
    else
    {
        data.parameterType = &pseudo_types::kCollision2D;
        // Points into the list that FlushContacts holds for the length of its call. A receiver
        // that wants the collision for longer has to copy it.
        data.value = reinterpret_cast<intptr_t>(&event);
    }
    Component* own = ComponentOf(collider);
    const GameObject* ownObject = own != nullptr ? own->GetGameObjectPtr() : nullptr;
    // When the collider is gone, its rigidbody hears nothing of this event either.
    if (ownObject == nullptr)
        return;
    own->SendMessage(message, data);
    // Found again after the message; a rigidbody on the collider's own game object has heard it
    // already.
    Component* body = ComponentOf(rigidbody);
    // ownObject is only compared here and not read, since the first message may have destroyed it.
    if (body != nullptr && body->GetGameObjectPtr() != nullptr && body->GetGameObjectPtr() != ownObject)
        body->SendMessage(message, data);
}
} // namespace

bool Physics2DWorld::IsTouching(const Collider2D* a, const Collider2D* b) const { return contact_queries::IsTouching(m_ContactMap, a, b); }

bool Physics2DWorld::IsTouchingLayers(const Collider2D* collider, uint32_t layerMask) const
{
    return contact_queries::IsTouchingLayers(m_ContactMap, collider, layerMask);
}

// The filter passes the two IDs in the solver's order and IgnoreCollision in its caller's, so
// KeyOf has to give one key for both orders.
bool Physics2DWorld::IsIgnoredPair(InstanceID a, InstanceID b) const
{
    auto it = m_IgnoredPairs.find(ContactMap::KeyOf(a, b));
    return it != m_IgnoredPairs.end() && it->value() != 0;
}

// Ending an ignore that was never set returns early and spares the refresh. Null or equal
// colliders are turned away, so a collider is never paired with itself.
void Physics2DWorld::IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore)
{
    if (a == nullptr || b == nullptr || a == b)
        return;
    const uint64_t key = ContactMap::KeyOf(a->GetInstanceID(), b->GetInstanceID());
    if (ignore)
        m_IgnoredPairs[key] = 1;
    else if (!m_IgnoredPairs.erase(key))
        return;
    // Existing solver contacts are filtered again.
    const InstanceID second = b->GetInstanceID();
    // The second ID is taken before this call because refreshing the first collider may run other
    // code; from here on b is looked up again and not used directly.
    a->RefreshFixtures();
    if (Object* object = InstanceIDToObject(second, false))
        static_cast<Collider2D*>(object)->RefreshFixtures();
}

// Being in the table is enough, since IgnoreCollision stores no other value than 1.
bool Physics2DWorld::GetIgnoreCollision(const Collider2D* a, const Collider2D* b) const
{
    if (a == nullptr || b == nullptr || a == b)
        return false;
    return m_IgnoredPairs.contains(ContactMap::KeyOf(a->GetInstanceID(), b->GetInstanceID()));
}

void Physics2DWorld::RemoveIgnoredPairs(const Collider2D& collider)
{
    // The cast through 32 bits matters for negative IDs: -5 becomes 0xFFFFFFFB, which can equal
    // one half of a key. Widened directly, it would fill the upper 32 bits as well and match
    // neither half.
    const uint64_t id = static_cast<uint32_t>(collider.GetInstanceID());
    for (auto it = m_IgnoredPairs.begin(); it != m_IgnoredPairs.end(); ++it)
        if ((it->key() >> 32) == id || (it->key() & 0xFFFFFFFFu) == id)
            m_IgnoredPairs.erase(it);
}

void Physics2DWorld::BeginContactsRebuild(const Collider2D& collider) { m_ContactMap.BeginRebuild(collider.GetInstanceID()); }

void Physics2DWorld::RemoveContacts(const Collider2D& collider) { m_ContactMap.Remove(collider.GetInstanceID()); }

// A null collider stands for the whole map, passed on as 0. With send off the states still
// advance, but the events are dropped.
void Physics2DWorld::FlushContacts(const Collider2D* collider, bool send)
{
    ContactEvents2D events(kMemPhysics2D);
    m_ContactMap.Advance(collider != nullptr ? collider->GetInstanceID() : 0, send, &IsPairAwake, events);
    // The list is complete before the first message goes out, so a receiver that changes contacts
    // changes the map and not the events being sent.
    if (send && !events.events.empty())
        DispatchContactEvents(events.events);
}

void Physics2DWorld::DispatchContactEvents(dynamic_array<ContactEvent2D>& events)
{
    // The new restriction is added to those in force, and the old set is put back at the end, so a
    // dispatch inside another one does not lift the outer one's limits.
    const ObjectCallbackRestrictions previous =
        SetObjectCallbackRestrictions(GetObjectCallbackRestrictions() | kObjectCallbackRestrictDestroyImmediate);
    for (ContactEvent2D& event : events)
    {
        if (event.state == kContactStateNone)
            continue;
        // Both sides hear of an event before the next begins: first collider, its rigidbody if on
        // another game object, then the second collider and its rigidbody likewise.
        SendSide(event, event.firstCollider, event.firstRigidbody, event.secondCollider);
        // The events are private copies: a receiver cannot end this one, so the settings'
        // change-stops-callbacks switch finds nothing to stop here.
        SendSide(event, event.secondCollider, event.secondRigidbody, event.firstCollider);
    }
    SetObjectCallbackRestrictions(previous);
}
} // namespace morix
