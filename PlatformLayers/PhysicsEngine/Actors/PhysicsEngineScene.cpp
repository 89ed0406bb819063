/*
 * Runs a physics scene on a Bullet world: actors, joints and cloths are registered here, stepped,
 * and the results handed to the caller's event callback. simulate submits the step to the
 * dispatcher, runStep does the work, and fetchResults ends the step and delivers the reports.
 * During the Bullet pass, static callbacks filter actor pairs and shape pairs and stamp contact
 * points with shape ids; the passes after it read those stamps. The pair table m_Pairs is the
 * shared state that carries touch history from step to step, so anything that takes a shape out or
 * changes its filtering must also end its pairs there. Actor changes are refused between simulate
 * and fetchResults.
 */
#include "PlatformLayers/PhysicsEngine/Actors/ActorsInternal.h"

#include "Foundation/Callbacks/UpCallSlot.h"

#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include <algorithm>
#include <thread>

namespace physx
{
namespace engine
{
namespace
{

// Empty until hooks are set, so each use checks for null. Without hooks no cloth can join a scene,
// and addActor refuses it.
morix::UpCallSlot<const SceneClothHooks*> g_ClothHooks;

// Stands in for Bullet's group and mask test, which is why bodies can be added with AllFilter on
// both sides. Bullet asks it when a broad-phase pair is about to be made, not again each step, so
// a change in the answer takes effect only once the body is removed and added again.
struct OverlapFilter final : btOverlapFilterCallback
{
    explicit OverlapFilter(Scene& s) : scene(s) {}
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
    {
        auto* a = static_cast<ActorCore*>(static_cast<btCollisionObject*>(proxy0->m_clientObject)->getUserPointer());
        auto* b = static_cast<ActorCore*>(static_cast<btCollisionObject*>(proxy1->m_clientObject)->getUserPointer());
        // Objects without an ActorCore behind them never pair.
        return a && b && scene.admitActorPair(*a, *b);
    }
    Scene& scene;
};

// Starts at the innermost wrapper and climbs, so a child shape is found before the compound that
// holds it. Returns null when no level carries a user pointer.
Shape* ShapeOfWrapper(const btCollisionObjectWrapper* wrapper)
{
    // Triangles of meshes come wrapped inside their mesh's wrapper.
    for (; wrapper; wrapper = wrapper->m_parent)
    {
        if (void* user = wrapper->getCollisionShape()->getUserPointer())
            return static_cast<Shape*>(user);
    }
    return nullptr;
}

// The scene whose step runs Bullet's collision pass on this thread.
thread_local Scene* t_SteppingScene = nullptr;

// Every actor is a compound of its shapes, so each child pair passes here once per step while
// the children's bounds overlap. In a step the stepping scene and the ids Bullet's shapes carry
// spare a visit to the layer's shape and actor objects, which Bullet's pass does not touch.
bool ChildShapePair(const btCollisionShape* shape0, const btCollisionShape* shape1)
{
    auto* a = static_cast<Shape*>(shape0->getUserPointer());
    auto* b = static_cast<Shape*>(shape1->getUserPointer());
    // A child without a Shape behind it has nothing to filter by and is let through.
    if (!a || !b)
        return true;
    // Both branches end in the same admitShapePair; only the source of the scene and the ids
    // differs. This one relies on each Bullet shape's user index being equal to its Shape's id, as
    // both must give the same pair key.
    if (Scene* scene = t_SteppingScene)
        return scene->admitShapePair(static_cast<PxU32>(shape0->getUserIndex()), static_cast<PxU32>(shape1->getUserIndex()), *a, *b);
    if (!a->actor().scene)
        return true;
    return a->actor().scene->admitShapePair(a->id(), b->id(), *a, *b);
}

// The combined values of the last material pair a thread combined, while no material changed
// since: a scene of few materials combines once instead of for every point of every step.
struct CombinedMaterials
{
    // Null at first, so the first real pair of a thread never matches and is combined.
    const Material* a = nullptr;
    const Material* b = nullptr;
    // The value of g_MaterialRevision when the pair was combined. A differing value makes the
    // cached numbers stale even when both materials are the same objects.
    PxU32 revision = 0;
    PxReal friction = 0, restitution = 0;
};
// One per thread, so contact callbacks that run on several threads need no lock.
thread_local CombinedMaterials t_LastCombined;

// Materials combine per contact; the point remembers its two shapes for the reports.
bool ContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int, int, const btCollisionObjectWrapper* wrapper1, int,
                  int)
{
    Shape* a = ShapeOfWrapper(wrapper0);
    Shape* b = ShapeOfWrapper(wrapper1);
    if (!a || !b)
        return false;
    // Every material is the SDK's own: its final type reads the fields without virtual calls.
    const auto* ma = static_cast<const Material*>(a->firstMaterial());
    const auto* mb = static_cast<const Material*>(b->firstMaterial());
    if (ma && mb)
    {
        CombinedMaterials& last = t_LastCombined;
        const PxU32 revision = g_MaterialRevision.load(std::memory_order_relaxed);
        // The comparison is by order: after materials (x, y), a point with (y, x) combines again.
        // Points of one shape pair tend to come in a row, so the cache still hits for them.
        if (last.a != ma || last.b != mb || last.revision != revision)
        {
            last.a = ma;
            last.b = mb;
            last.revision = revision;
            // Contacts get one friction value, made from the two dynamic frictions; static
            // friction is not read here.
            last.friction = CombineMaterialValues(ma->getDynamicFriction(), ma->getFrictionCombineMode(), mb->getDynamicFriction(),
                                                  mb->getFrictionCombineMode());
            last.restitution = CombineMaterialValues(ma->getRestitution(), ma->getRestitutionCombineMode(), mb->getRestitution(),
                                                     mb->getRestitutionCombineMode());
        }
        point.m_combinedFriction = last.friction;
        point.m_combinedRestitution = last.restitution;
    }
    // Packs a's id in the upper and b's in the lower half: ids 5 and 9 give 0x0000000500000009.
    // This fills all 64 bits of the pointer, which is never dereferenced. gatherContacts takes the
    // ids apart again to find the pair, so both places must agree on the layout.
    point.m_userPersistentData =
        reinterpret_cast<void*>(static_cast<uintptr_t>((static_cast<PxU64>(a->id()) << 32) | static_cast<PxU64>(b->id())));
    return false;
}

void PreTick(btDynamicsWorld* world, btScalar)
{
    for (ActorCore* actor : static_cast<Scene*>(world->getWorldUserInfo())->actors())
    {
        // Kinematic bodies are left out, since their motion comes from their targets and not from
        // the solver.
        if (actor->isDynamic() && !actor->isKinematic())
            static_cast<RigidDynamic&>(actor->self).clampAngularVelocity();
    }
}

// Only the bodies that sweep this step (found as the step was prepared) are walked.
void PostTick(btDynamicsWorld* world, btScalar)
{
    // The world's user info is the scene given to setInternalTickCallback in the constructor. The
    // sweep belongs after the tick, when the bodies have their new positions.
    auto& scene = *static_cast<Scene*>(world->getWorldUserInfo());
    for (ActorCore* actor : scene.sweepingActors())
        static_cast<RigidDynamic&>(actor->self).sweepContinuous(scene);
}

// Static actors are never awake, so a pair of a static and a sleeping body counts as asleep in
// buildReports.
bool Awake(const ActorCore& actor) { return actor.isDynamic() && actor.body->isActive(); }

// Builds what the filter shader is told about one side of a pair: the actor's kind, then the
// kinematic and trigger bits on top.
PxFilterObjectAttributes AttributesOf(const Shape& shape)
{
    const ActorCore& actor = shape.actor();
    PxFilterObjectAttributes attributes = actor.isDynamic() ? PxFilterObjectType::eRIGID_DYNAMIC : PxFilterObjectType::eRIGID_STATIC;
    if (actor.isKinematic())
        attributes |= PxFilterObjectFlag::eKINEMATIC;
    if (shape.isTrigger())
        attributes |= PxFilterObjectFlag::eTRIGGER;
    return attributes;
}

// Receives the points of one contactPairTest. Only a distance of zero or less counts, so surfaces
// that just meet overlap, while a point with a gap of 0.01 does not.
struct OverlapResult final : btCollisionWorld::ContactResultCallback
{
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper*, int,
                             int) override
    {
        if (point.getDistance() <= 0)
            overlapping = true;
        return 0;
    }
    bool overlapping = false;
};

} // namespace

void SetSceneClothHooks(const SceneClothHooks* hooks) { g_ClothHooks.Set(hooks); }

const SceneClothHooks* GetSceneClothHooks() { return g_ClothHooks.Get(); }

// ---- Scene ----------------------------------------------------------------------------------

Scene::Scene(Physics& physics, const PxSceneDesc& desc)
    : m_Physics(physics)
    , m_Gravity(desc.gravity)
    , m_BounceThreshold(desc.bounceThresholdVelocity)
    , m_Flags(desc.flags)
    , m_BroadPhaseType(desc.broadPhaseType)
    , m_FilterShader(desc.filterShader)
    , m_Dispatcher(desc.cpuDispatcher)
    , m_TaskManager(desc.cpuDispatcher)
    , m_EventCallback(desc.simulationEventCallback)
{
    userData = desc.userData;
    // The data is copied, so the caller's buffer need not outlive the constructor.
    if (desc.filterShaderDataSize > 0)
    {
        const auto* bytes = static_cast<const PxU8*>(desc.filterShaderData);
        m_FilterShaderData.assign(bytes, bytes + desc.filterShaderDataSize);
    }
    // These three are Bullet globals, shared by every world in the process. Each scene writes the
    // same values, and the callbacks find their scene through the thread or the actor instead of
    // through a captured pointer.
    gCompoundCompoundChildShapePairCallback = ChildShapePair;
    gContactAddedCallback = ContactAdded;
    gDeactivationTime = 0.4f;

    // Bullet's default pools hold 4,096 contact manifolds and as many collision algorithms, all
    // allocated and linked at once (about 5 MB touched, 3 to 7 ms a scene, and the player makes
    // one at start and another for its first scene); past a small pool the dispatcher takes
    // both from the heap.
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = 256;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = 256;
    m_Configuration = new btDefaultCollisionConfiguration(pools);
    m_Dispatcher0 = new btCollisionDispatcher(m_Configuration);
    m_Broadphase = new btDbvtBroadphase();
    m_Solver = new btSequentialImpulseConstraintSolver();
    m_World = new btDiscreteDynamicsWorld(m_Dispatcher0, m_Broadphase, m_Solver, m_Configuration);
    m_World->setGravity(ToBt(m_Gravity));
    // Static actors move only through setGlobalPose, which updates their bounds itself.
    m_World->setForceUpdateAllAabbs(false);
    // Bullet reads the threshold from the solver info, so setBounceThresholdVelocity has to write
    // it there as well as to the member.
    m_World->getSolverInfo().m_restitutionVelocityThreshold = m_BounceThreshold;
    // The last argument picks the slot: true runs before the tick, false after it. Both calls also
    // store this as the world's user info, which the two callbacks cast back to Scene.
    m_World->setInternalTickCallback(PreTick, this, true);
    m_World->setInternalTickCallback(PostTick, this, false);
    m_OverlapFilter = new OverlapFilter(*this);
    m_World->getPairCache()->setOverlapFilterCallback(m_OverlapFilter);
    m_StepTask.scene = this;
}

Scene::~Scene()
{
    // The world goes first because its destructor still uses the broad phase and the dispatcher.
    // The dispatcher goes before the configuration, whose pools it draws on. The filter goes last,
    // when no pair cache points to it.
    delete m_World;
    delete m_Solver;
    delete m_Broadphase;
    delete m_Dispatcher0;
    delete m_Configuration;
    delete static_cast<OverlapFilter*>(m_OverlapFilter);
}

void Scene::release()
{
    if (stepping())
    {
        PX_INVALID_OPERATION("PxScene::release: the scene steps; waiting for the step");
        // Blocks until the step is done and delivers its reports, so the event callback can still
        // be called from inside release.
        fetchResults(true, nullptr);
    }
    // fetchResults returns once the step is marked done, while the task may still be in the tail
    // of stepFinished. Deleting the scene before that tail ends would pull the members from under
    // it.
    waitForStepTask();
    // The loop ends only because detaching a joint takes it off m_Joints, which is what
    // jointDetached does.
    while (!m_Joints.empty())
        m_Joints.back()->detach();
    // The actors outlive the scene: they are only taken out of the world and told that they have
    // none. Pairs are dropped below without touch-lost reports.
    for (ActorCore* actor : m_Actors)
    {
        m_World->removeRigidBody(actor->body);
        actor->scene = nullptr;
    }
    m_Actors.clear();
    if (const SceneClothHooks* hooks = GetSceneClothHooks())
    {
        for (PxActor* cloth : m_Cloths)
            hooks->sceneGone(*cloth);
    }
    m_Cloths.clear();
    m_Pairs.clear();
    // Taken before Delete, as the member is gone with the scene and the physics object must hear
    // of the release last.
    Physics& physics = m_Physics;
    Delete(this);
    physics.sceneReleased();
}

// Decides by the kinds of the two actors. Two statics never pair; kinematic with static and
// kinematic with kinematic each need their scene flag; any other mix has at least one body that
// the solver moves, and pairs. A dynamic box on a kinematic lift therefore passes without a flag.
bool Scene::admitActorPair(const ActorCore& a, const ActorCore& b) const
{
    if (&a == &b || a.simulationDisabled() || b.simulationDisabled())
        return false;
    const bool fixedA = !a.isDynamic(), fixedB = !b.isDynamic();
    const bool kinematicA = a.isKinematic(), kinematicB = b.isKinematic();
    if (fixedA && fixedB)
        return false;
    if ((fixedA && kinematicB) || (kinematicA && fixedB))
        return m_Flags.isSet(PxSceneFlag::eENABLE_KINEMATIC_STATIC_PAIRS);
    if (kinematicA && kinematicB)
        return m_Flags.isSet(PxSceneFlag::eENABLE_KINEMATIC_PAIRS);
    return true;
}

void Scene::addActor(PxActor& actor)
{
    if (actor.getType() == PxActorType::eCLOTH)
    {
        if (stepping())
            PX_INVALID_OPERATION("PxScene::addActor: refused while the scene steps");
        else if (GetSceneClothHooks() == nullptr || !GetSceneClothHooks()->joinScene(actor, *this))
            PX_INVALID_OPERATION("PxScene::addActor: the actor is in a scene already");
        else
            m_Cloths.push_back(&actor);
        return;
    }
    // The checks below run before anything is changed, so a refused actor is left as it was.
    ActorCore* core = CoreOf(actor);
    if (!core)
    {
        PX_INVALID_PARAMETER("PxScene::addActor: unsupported actor");
        return;
    }
    if (core->scene)
    {
        PX_INVALID_OPERATION("PxScene::addActor: the actor is in a scene already");
        return;
    }
    if (stepping())
    {
        PX_INVALID_OPERATION("PxScene::addActor: refused while the scene steps");
        return;
    }
    core->scene = this;
    m_Actors.push_back(core);
    m_World->addRigidBody(core->body, btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
    // Runs after addRigidBody, which can write the world's gravity into the body and would
    // overwrite settings made earlier.
    if (core->isDynamic())
        static_cast<RigidDynamic&>(core->self).addedToScene();
    core->refreshJoints();
}

// The unnamed flag is ignored: whether touching bodies should wake makes no difference here.
void Scene::removeActor(PxActor& actor, bool)
{
    if (actor.getType() == PxActorType::eCLOTH)
    {
        if (actor.getScene() != this)
            PX_INVALID_PARAMETER("PxScene::removeActor: the actor is not in this scene");
        else if (stepping())
            PX_INVALID_OPERATION("PxScene::removeActor: refused while the scene steps");
        else
            clothReleased(actor);
        return;
    }
    ActorCore* core = CoreOf(actor);
    if (!core || core->scene != this)
    {
        PX_INVALID_PARAMETER("PxScene::removeActor: the actor is not in this scene");
        return;
    }
    if (stepping())
    {
        PX_INVALID_OPERATION("PxScene::removeActor: refused while the scene steps");
        return;
    }
    // Ends the pairs while the shapes are still in place. Passing false leaves out the
    // removed-shape flags, as the shapes live on; the touch-lost reports wait for the next
    // fetchResults.
    for (Shape* shape : core->shapes)
        shapeRemoved(*shape, false);
    m_World->removeRigidBody(core->body);
    // core->scene was checked against this above, so the actor is in the list and the find cannot
    // miss.
    m_Actors.erase(std::find(m_Actors.begin(), m_Actors.end(), core));
    core->scene = nullptr;
    // Comes after the scene pointer is cleared, so the joints see the actor as having no scene.
    core->refreshJoints();
}

void Scene::actorSimulationChanged(ActorCore& actor)
{
    // Its touching pairs end as if its shapes had left, and the bodies it held up wake; taken out
    // and put back, Bullet drops the actor's broad-phase pairs and finds them again through the
    // pair filter.
    for (PxU32 i = 0; i < m_Pairs.size(); ++i)
    {
        const PairState& pair = m_Pairs.at(i);
        // The index of this actor's shape in the pair, or -1 when neither is its own. With mine
        // equal to 1 the other body is at 1 - 1 = 0.
        const int mine = &pair.shapes[0]->actor() == &actor ? 0 : (&pair.shapes[1]->actor() == &actor ? 1 : -1);
        if (mine < 0 || !pair.wasTouching)
            continue;
        ActorCore& other = pair.shapes[1 - mine]->actor();
        if (other.isDynamic() && !other.isKinematic() && !other.simulationDisabled())
            static_cast<RigidDynamic&>(other.self).wakeUp();
    }
    // So do the bodies its joints held.
    for (ActorJoint* joint : actor.joints)
    {
        for (ActorCore* other : joint->actors)
        {
            if (other && other != &actor && other->isDynamic() && !other->isKinematic() && !other->simulationDisabled())
                static_cast<RigidDynamic&>(other->self).wakeUp();
        }
    }
    // The wake-up loop above reads wasTouching from the pairs, so they can be removed only now.
    for (Shape* shape : actor.shapes)
        shapeRemoved(*shape, false);
    m_World->removeRigidBody(actor.body);
    m_World->addRigidBody(actor.body, btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
    if (actor.isDynamic())
        static_cast<RigidDynamic&>(actor.self).addedToScene();
    actor.refreshJoints();
}

// The actor must be in this scene; unlike removeActor, nothing is checked here.
void Scene::actorReleased(ActorCore& actor)
{
    // queueLost compares against this pointer to set the removed-actor flags in the report header.
    // It is set only while the shapes leave, so that later reports do not carry the flags.
    m_ReleasingActor = &actor;
    for (Shape* shape : actor.shapes)
        shapeRemoved(*shape, true);
    m_ReleasingActor = nullptr;
    m_World->removeRigidBody(actor.body);
    m_Actors.erase(std::find(m_Actors.begin(), m_Actors.end(), &actor));
    actor.scene = nullptr;
}

// Does nothing if the joint is not in the list.
void Scene::jointDetached(ActorJoint& joint) { m_Joints.erase(std::remove(m_Joints.begin(), m_Joints.end(), &joint), m_Joints.end()); }

// Stores the break information now and hands it out in deliverReports.
void Scene::jointBroken(ActorJoint& joint) { m_BreakReports.push_back(joint.breakInfo()); }

// The cloth must be in m_Cloths, since the result of the find is erased without a check.
// removeActor makes sure of it by comparing the cloth's scene first.
void Scene::clothReleased(PxActor& cloth)
{
    m_Cloths.erase(std::find(m_Cloths.begin(), m_Cloths.end(), &cloth));
    if (const SceneClothHooks* hooks = GetSceneClothHooks())
        hooks->leaveScene(cloth);
}

PxU32 Scene::getNbActors(PxActorTypeSelectionFlags types) const
{
    PxU32 count = types.isSet(PxActorTypeSelectionFlag::eCLOTH) ? static_cast<PxU32>(m_Cloths.size()) : 0;
    for (const ActorCore* actor : m_Actors)
    {
        if (types.isSet(actor->isDynamic() ? PxActorTypeSelectionFlag::eRIGID_DYNAMIC : PxActorTypeSelectionFlag::eRIGID_STATIC))
            ++count;
    }
    return count;
}

// The index runs over the actors that match the types, rigid ones first and cloths after them.
// With four matching bodies, two cloths, startIndex 2 and room for three, the buffer gets bodies 2
// and 3 and cloth 0, and the result is 3. The order is that of the lists, so paging holds only
// while no actor comes or goes.
PxU32 Scene::getActors(PxActorTypeSelectionFlags types, PxActor** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 index = 0, written = 0;
    for (const ActorCore* actor : m_Actors)
    {
        if (!types.isSet(actor->isDynamic() ? PxActorTypeSelectionFlag::eRIGID_DYNAMIC : PxActorTypeSelectionFlag::eRIGID_STATIC))
            continue;
        if (index++ < startIndex)
            continue;
        if (written == bufferSize)
            break;
        buffer[written++] = &actor->self;
    }
    if (types.isSet(PxActorTypeSelectionFlag::eCLOTH))
    {
        for (PxActor* cloth : m_Cloths)
        {
            if (index++ < startIndex)
                continue;
            if (written == bufferSize)
                break;
            buffer[written++] = cloth;
        }
    }
    return written;
}

void Scene::setGravity(const PxVec3& gravity)
{
    // A refused value leaves the old gravity in force.
    if (!gravity.isFinite())
    {
        PX_INVALID_PARAMETER("PxScene::setGravity: invalid gravity");
        return;
    }
    m_Gravity = gravity;
    m_World->setGravity(ToBt(gravity));
    // Bullet's setGravity writes the new value into the active bodies, so each body's own gravity
    // setting has to be applied again after it.
    for (ActorCore* actor : m_Actors)
    {
        if (actor->isDynamic())
            static_cast<RigidDynamic&>(actor->self).applyGravityFlag();
    }
}

void Scene::setBounceThresholdVelocity(PxReal t)
{
    // Zero is accepted; NaN, infinity and negative values are refused and the old threshold stays.
    if (!std::isfinite(t) || t < 0)
    {
        PX_INVALID_PARAMETER("PxScene::setBounceThresholdVelocity: invalid value");
        return;
    }
    m_BounceThreshold = t;
    m_World->getSolverInfo().m_restitutionVelocityThreshold = t;
}

void Scene::setSimulationEventCallback(PxSimulationEventCallback* callback, PxU32 client)
{
    if (client != 0)
    {
        PX_INVALID_PARAMETER("PxScene::setSimulationEventCallback: only client 0 exists");
        return;
    }
    // Null is allowed and turns reporting off: deliverReports then drops what was queued.
    m_EventCallback = callback;
}

PxSimulationEventCallback* Scene::getSimulationEventCallback(PxU32 client) const { return client == 0 ? m_EventCallback : nullptr; }

void Scene::getSimulationStatistics(PxSimulationStatistics& stats) const
{
    stats = PxSimulationStatistics();
    for (const ActorCore* actor : m_Actors)
    {
        // Each actor lands in one group. Kinematic bodies count as active whether or not Bullet
        // has them awake, and are not part of the dynamic count.
        if (!actor->isDynamic())
            ++stats.nbStaticBodies;
        else if (actor->isKinematic())
            stats.nbActiveKinematicBodies += 1;
        else
        {
            ++stats.nbDynamicBodies;
            if (actor->body->isActive())
                ++stats.nbActiveDynamicBodies;
        }
        for (const Shape* shape : actor->shapes)
            ++stats.nbShapes[shape->getGeometryType()];
    }
    // Joints that act (not broken) on at least one awake body.
    for (const ActorJoint* joint : m_Joints)
    {
        if (joint->broken())
            continue;
        for (const ActorCore* actor : joint->actors)
        {
            if (actor && Awake(*actor))
            {
                ++stats.nbActiveConstraints;
                // A joint between two awake bodies counts once.
                break;
            }
        }
    }
}

PxU32 Scene::getNbBroadPhaseRegions() const { return static_cast<PxU32>(m_Regions.size()); }

PxU32 Scene::getBroadPhaseRegions(PxBroadPhaseRegion* buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 written = 0;
    for (PxU32 i = startIndex; i < m_Regions.size() && written < bufferSize; ++i)
        buffer[written++] = m_Regions[i].region;
    return written;
}

// Returns 0xFFFFFFFF on failure. Bounds with equal minimum and maximum are accepted, so a flat
// region is valid.
PxU32 Scene::addBroadPhaseRegion(const PxBroadPhaseRegion& region, bool)
{
    if (m_BroadPhaseType != PxBroadPhaseType::eMBP)
    {
        PX_INVALID_OPERATION("PxScene::addBroadPhaseRegion: the scene's broad phase has no regions");
        return 0xFFFFFFFFu;
    }
    const PxBounds3& b = region.bounds;
    if (!b.minimum.isFinite() || !b.maximum.isFinite() || b.minimum.x > b.maximum.x || b.minimum.y > b.maximum.y ||
        b.minimum.z > b.maximum.z)
    {
        PX_INVALID_PARAMETER("PxScene::addBroadPhaseRegion: invalid bounds");
        return 0xFFFFFFFFu;
    }
    // One tree serves every region; the regions are kept for the callers that list them.
    m_Regions.push_back({m_NextRegionHandle, region});
    // The counter only goes up, so the handle of a removed region is not handed out again for a
    // later one.
    return m_NextRegionHandle++;
}

bool Scene::removeBroadPhaseRegion(PxU32 handle)
{
    // A handle wins over a position. With handles 1 and 2 left in the list, the value 1 removes
    // the region with handle 1; the value 0 matches no handle and removes the region at index 0,
    // which is the same one.
    for (auto it = m_Regions.begin(); it != m_Regions.end(); ++it)
    {
        if (it->handle == handle)
        {
            m_Regions.erase(it);
            return true;
        }
    }
    // Callers remove by position as well as by handle: the region at that index.
    if (handle < m_Regions.size())
    {
        m_Regions.erase(m_Regions.begin() + handle);
        return true;
    }
    return false;
}

// ---- Pairs ----------------------------------------------------------------------------------

PxU64 Scene::PairKey(PxU32 a, PxU32 b)
{
    // Sorting the ids makes the key the same for both orders: (5, 9) and (9, 5) both give
    // 0x0000000900000005.
    const PxU64 lo = std::min(a, b), hi = std::max(a, b);
    return (hi << 32) | lo;
}

PxU64 Scene::PairKey(const Shape& a, const Shape& b) { return PairKey(a.id(), b.id()); }

// Fills in the pair's filter result. It runs once per table entry, because filtered is set at the
// end; to filter again, the entry is removed and made anew, as refilterDirtyShapes does.
void Scene::runFilterShader(PairState& pair)
{
    Shape& a = *pair.shapes[0];
    Shape& b = *pair.shapes[1];
    // Starts empty and is written by the shader through a reference. Two triggers skip the shader
    // and keep it empty.
    PxPairFlags flags;
    pair.isTrigger = a.isTrigger() || b.isTrigger();
    if (a.isTrigger() && b.isTrigger())
    {
        // Two triggers make no pair.
        pair.filterFlags = PxFilterFlags(PxFilterFlag::eSUPPRESS);
    }
    else
    {
        pair.filterFlags =
            m_FilterShader(AttributesOf(a), a.getSimulationFilterData(), AttributesOf(b), b.getSimulationFilterData(), flags,
                           m_FilterShaderData.empty() ? nullptr : m_FilterShaderData.data(), static_cast<PxU32>(m_FilterShaderData.size()));
    }
    pair.pairFlags = flags;
    pair.filtered = true;
}

PairState& Scene::findOrFilter(PxU64 key, Shape& a, Shape& b)
{
    // Bullet meets the pairs each step in about the order they were first admitted, which is the
    // order they stand in the table: the one after the last found is tried first.
    PxU32 position = m_Pairs.findNear(key, m_AdmitCursor);
    if (position == KeyedStateTable<PairState, Allocator>::kNotFound)
    {
        bool inserted = false;
        PairState& added = m_Pairs.findOrInsert(key, inserted);
        // The order of the two shapes is fixed when the entry is made. Bullet may name them the
        // other way round later, which is why gatherContacts checks which body holds shape 0.
        added.shapes[0] = &a;
        added.shapes[1] = &b;
        // A new entry stands at the end of the table, so its position needs no second search.
        position = m_Pairs.size() - 1;
    }
    // After a pair at position 7, the next search tries 8 first.
    m_AdmitCursor = position + 1;
    PairState& pair = m_Pairs.at(position);
    if (!pair.filtered)
        runFilterShader(pair);
    return pair;
}

// Kill and suppress are treated alike: the entry stays in the table so the shader is not asked
// again, but it yields no contacts, trigger tests or reports.
static bool Suppressed(const PairState& pair)
{
    return pair.filterFlags.isSet(PxFilterFlag::eKILL) || pair.filterFlags.isSet(PxFilterFlag::eSUPPRESS);
}

// Bullet makes contact points only for these pairs, and gatherContacts counts only these as
// touching. A pair that asks for touch reports without eSOLVE_CONTACT therefore gets none, apart
// from triggers, which are tested on their own.
static bool MakesContacts(const PairState& pair)
{
    return !Suppressed(pair) && !pair.isTrigger && pair.pairFlags.isSet(PxPairFlag::eSOLVE_CONTACT);
}

bool Scene::admitShapePair(PxU32 idA, PxU32 idB, Shape& a, Shape& b)
{
    PairState& pair = findOrFilter(PairKey(idA, idB), a, b);
    // Stamped even when the answer is no. Trigger pairs are refused here because they need no
    // contacts, yet updateTriggers finds them by this stamp, and buildReports drops entries that
    // lack it.
    pair.lastSeenStep = m_StepIndex;
    return MakesContacts(pair);
}

void Scene::shapeFilterChanged(Shape& shape)
{
    // Kept free of duplicates, so each shape is refiltered once, at the start of the next step.
    if (std::find(m_DirtyFilterShapes.begin(), m_DirtyFilterShapes.end(), &shape) == m_DirtyFilterShapes.end())
        m_DirtyFilterShapes.push_back(&shape);
}

// Queues the end of a touch for a pair about to leave the table, so callers run it before
// removeAt. Nothing is queued unless the pair touched in its last report and asked for touch-lost.
// The removed flags need both removedShape and a match with the shape; refiltering passes null and
// gets none.
void Scene::queueLost(PairState& pair, bool removedShape, const Shape* removed)
{
    if (!pair.wasTouching || Suppressed(pair) || !pair.pairFlags.isSet(PxPairFlag::eNOTIFY_TOUCH_LOST))
        return;
    const bool first = removed == pair.shapes[0], second = removed == pair.shapes[1];
    if (pair.isTrigger)
    {
        PxTriggerPair report;
        // A reportable pair has just one trigger, as two are suppressed, so the other shape is
        // always at 1 - trigger.
        const int trigger = pair.shapes[0]->isTrigger() ? 0 : 1;
        report.triggerShape = pair.shapes[trigger];
        report.triggerActor = &pair.shapes[trigger]->actor().self;
        report.otherShape = pair.shapes[1 - trigger];
        report.otherActor = &pair.shapes[1 - trigger]->actor().self;
        report.status = PxPairFlag::eNOTIFY_TOUCH_LOST;
        PxU8 flags = 0;
        if (removedShape && removed == report.triggerShape)
            flags |= PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER;
        if (removedShape && removed == report.otherShape)
            flags |= PxTriggerPairFlag::eREMOVED_SHAPE_OTHER;
        report.flags = PxTriggerPairFlags(flags);
        m_TriggerReports.push_back(report);
        return;
    }
    ContactReport& report = m_ContactReports.emplace_back();
    report.header.actors[0] = &pair.shapes[0]->actor().self;
    report.header.actors[1] = &pair.shapes[1]->actor().self;
    PxU16 headerFlags = 0;
    // Set only while actorReleased runs, so a shape removed from an actor that stays gets shape
    // flags but no actor flags.
    if (m_ReleasingActor && &pair.shapes[0]->actor() == m_ReleasingActor)
        headerFlags |= PxContactPairHeaderFlag::eREMOVED_ACTOR_0;
    if (m_ReleasingActor && &pair.shapes[1]->actor() == m_ReleasingActor)
        headerFlags |= PxContactPairHeaderFlag::eREMOVED_ACTOR_1;
    report.header.flags = PxContactPairHeaderFlags(headerFlags);
    report.pair.shapes[0] = pair.shapes[0];
    report.pair.shapes[1] = pair.shapes[1];
    PxU16 flags = 0;
    if (removedShape && first)
        flags |= PxContactPairFlag::eREMOVED_SHAPE_0;
    if (removedShape && second)
        flags |= PxContactPairFlag::eREMOVED_SHAPE_1;
    report.pair.flags = PxContactPairFlags(flags);
    report.pair.events = PxPairFlags(PxPairFlag::eNOTIFY_TOUCH_LOST);
}

void Scene::shapeRemoved(Shape& shape, bool removed)
{
    // The list holds plain pointers, and a shape that leaves must not be met there at the next
    // step.
    m_DirtyFilterShapes.erase(std::remove(m_DirtyFilterShapes.begin(), m_DirtyFilterShapes.end(), &shape), m_DirtyFilterShapes.end());
    for (PxU32 i = 0; i < m_Pairs.size();)
    {
        PairState& pair = m_Pairs.at(i);
        if (pair.shapes[0] == &shape || pair.shapes[1] == &shape)
        {
            queueLost(pair, removed, &shape);
            // The index stays put after a removal, because another entry now stands at i and has
            // to be checked too.
            m_Pairs.removeAt(i);
        }
        else
        {
            ++i;
        }
    }
}

void Scene::refilterDirtyShapes()
{
    for (Shape* shape : m_DirtyFilterShapes)
    {
        // The pair is made again and filtered anew: touching pairs end (lost) and start again.
        for (PxU32 i = 0; i < m_Pairs.size();)
        {
            PairState& pair = m_Pairs.at(i);
            if (pair.shapes[0] == shape || pair.shapes[1] == shape)
            {
                // The lost report is queued before the step, and the new entry can queue a found
                // report after it, so a pair that goes on touching reports both, in that order, in
                // one fetchResults.
                queueLost(pair, false, nullptr);
                m_Pairs.removeAt(i);
            }
            else
            {
                ++i;
            }
        }
        // Bullet rebuilds the compound's child pairs (and drops their contacts) on a new revision.
        if (shape->inCompound())
            shape->actor().refreshCompound(*shape);
    }
    m_DirtyFilterShapes.clear();
}

void Scene::gatherContacts()
{
    // Every pair starts the step untouched and without points: buildReports leaves them so.
    // The points of a manifold nearly always name the same two shapes: the pair found for one
    // point serves the next while they do.
    PxU64 lastPacked = 0;
    // Keeps a first point with a packed value of 0 from being taken for one already looked up.
    bool haveLast = false;
    PairState* lastPair = nullptr;
    PxReal touchDistance = 0;
    PxU32 cursor = 0;
    // Needs the finished Bullet step, as the solver fills in the impulses read below. The loop
    // adds and removes no pairs, so lastPair stays valid from one manifold to the next.
    const int manifolds = m_Dispatcher0->getNumManifolds();
    for (int m = 0; m < manifolds; ++m)
    {
        btPersistentManifold* manifold = m_Dispatcher0->getManifoldByIndexInternal(m);
        for (int p = 0; p < manifold->getNumContacts(); ++p)
        {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            const auto packed = static_cast<PxU64>(reinterpret_cast<uintptr_t>(point.m_userPersistentData));
            if (!haveLast || packed != lastPacked)
            {
                lastPacked = packed;
                haveLast = true;
                // A miss is remembered as well: further points with the same ids are skipped
                // without another search.
                lastPair = nullptr;
                // A pair admitted in this step holds two live shapes: the ids name it directly.
                // Manifolds come in about the order of their pairs: the one after the last is tried first.
                const PxU32 position =
                    m_Pairs.findNear(PairKey(static_cast<PxU32>(packed >> 32), static_cast<PxU32>(packed & 0xFFFFFFFFu)), cursor);
                PairState* found = position == KeyedStateTable<PairState, Allocator>::kNotFound ? nullptr : &m_Pairs.at(position);
                if (found != nullptr)
                    cursor = position + 1;
                // The stamp shuts out manifolds that Bullet keeps from earlier steps, for instance
                // between sleeping bodies, whose points were not refreshed.
                if (found != nullptr && MakesContacts(*found) && found->lastSeenStep == m_StepIndex)
                {
                    lastPair = found;
                    // Shapes touch within the sum of their contact offsets, not only when they
                    // meet. With offsets of 0.02 each, a point at a distance of 0.03 counts and
                    // one at 0.05 does not.
                    touchDistance = found->shapes[0]->getContactOffset() + found->shapes[1]->getContactOffset();
                }
            }
            if (lastPair == nullptr)
                continue;
            PairState& pair = *lastPair;
            if (point.getDistance() > touchDistance)
                continue;
            pair.touching = true;
            // Only a report that carries points reads them.
            if (!pair.pairFlags.isSet(PxPairFlag::eNOTIFY_CONTACT_POINTS))
                continue;
            PxContactPairPoint out;
            // Bullet's normal points from its second body to its first. If shape 0 sits on the
            // second body, the normal is turned round and the point is read from the first body,
            // where shape 1 then is.
            const bool shape0OnBody0 = pair.shapes[0]->actor().body == manifold->getBody0();
            // Shape 0 separates along the normal; the point lies on shape 1's surface.
            out.normal = shape0OnBody0 ? ToPx(point.m_normalWorldOnB) : -ToPx(point.m_normalWorldOnB);
            out.position = shape0OnBody0 ? ToPx(point.m_positionWorldOnB) : ToPx(point.m_positionWorldOnA);
            out.separation = point.getDistance();
            // The scalar impulse becomes a vector along the normal: a normal of (0, 1, 0) and an
            // impulse of 3 give (0, 3, 0).
            out.impulse = out.normal * point.getAppliedImpulse();
            pair.points.push_back(out);
        }
    }
}

// Trigger pairs get no contact points from the step, so their overlap is tested here, one by one.
// Pairs not stamped in this step are skipped and keep touching false, which buildReports then
// reads as the end of the touch.
void Scene::updateTriggers()
{
    for (PxU32 i = 0; i < m_Pairs.size(); ++i)
    {
        PairState& pair = m_Pairs.at(i);
        if (!pair.isTrigger || Suppressed(pair) || pair.lastSeenStep != m_StepIndex)
            continue;
        OverlapResult result;
        btCollisionObject& a = pair.shapes[0]->queryObject();
        btCollisionObject& b = pair.shapes[1]->queryObject();
        m_World->contactPairTest(&a, &b, result);
        pair.touching = result.overlapping;
    }
}

// Compares this step's touching with the last wasTouching to pick found, persists or lost, then
// passes the state on. It has to run after gatherContacts and updateTriggers, and it resets
// touching and the points for their next run.
void Scene::buildReports()
{
    for (PxU32 i = 0; i < m_Pairs.size();)
    {
        PairState& pair = m_Pairs.at(i);
        const bool seen = pair.lastSeenStep == m_StepIndex;
        // Bullet does not offer pairs whose bodies both sleep, so a missing stamp alone does not
        // mean that they parted. If either body is awake, it does.
        const bool dormant = !seen && !Awake(pair.shapes[0]->actor()) && !Awake(pair.shapes[1]->actor());
        if (dormant)
        {
            // A sleeping pair keeps touching without reports.
            pair.touching = false;
            pair.points.clear();
            ++i;
            continue;
        }
        if (!Suppressed(pair))
        {
            PxU16 events = 0;
            if (pair.touching && !pair.wasTouching)
                events |= PxPairFlag::eNOTIFY_TOUCH_FOUND;
            if (pair.touching && pair.wasTouching)
                events |= PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
            if (!pair.touching && pair.wasTouching)
                events |= PxPairFlag::eNOTIFY_TOUCH_LOST;
            // Keeps only the events the pair asked for. A new touch on a pair that wants just
            // touch-lost ends with 0 and makes no report, but is still remembered in wasTouching.
            events &= static_cast<PxU16>(pair.pairFlags) &
                      (PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS | PxPairFlag::eNOTIFY_TOUCH_LOST);
            if (events && pair.isTrigger)
            {
                // Triggers report entering and leaving; a lasting overlap is silent.
                if (events & (PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST))
                {
                    PxTriggerPair report;
                    const int trigger = pair.shapes[0]->isTrigger() ? 0 : 1;
                    report.triggerShape = pair.shapes[trigger];
                    report.triggerActor = &pair.shapes[trigger]->actor().self;
                    report.otherShape = pair.shapes[1 - trigger];
                    report.otherActor = &pair.shapes[1 - trigger]->actor().self;
                    report.status =
                        (events & PxPairFlag::eNOTIFY_TOUCH_FOUND) ? PxPairFlag::eNOTIFY_TOUCH_FOUND : PxPairFlag::eNOTIFY_TOUCH_LOST;
                    m_TriggerReports.push_back(report);
                }
            }
            else if (events)
            {
                ContactReport& report = m_ContactReports.emplace_back();
                report.header.actors[0] = &pair.shapes[0]->actor().self;
                report.header.actors[1] = &pair.shapes[1]->actor().self;
                report.pair.shapes[0] = pair.shapes[0];
                report.pair.shapes[1] = pair.shapes[1];
                report.pair.events = PxPairFlags(events);
                PxU16 flags = 0;
                // A lost report carries no points, as nothing touches any more.
                if (pair.pairFlags.isSet(PxPairFlag::eNOTIFY_CONTACT_POINTS) && pair.touching)
                    report.points = pair.points;
                if (pair.pairFlags.isSet(PxPairFlag::eNOTIFY_CONTACT_IMPULSES))
                    flags |= PxContactPairFlag::eINTERNAL_HAS_IMPULSES;
                report.pair.flags = PxContactPairFlags(flags);
            }
        }
        pair.wasTouching = pair.touching;
        // The children's bounds no longer overlap, so the entry goes. Its lost event was queued
        // above, and if the shapes meet again the pair is made and filtered anew.
        if (!seen && !pair.touching)
        {
            m_Pairs.removeAt(i);
            continue;
        }
        // Ready for the next step's contacts.
        pair.touching = false;
        pair.points.clear();
        ++i;
    }
}

void Scene::collectSleepChanges()
{
    // The step's kinematic targets are spent in the same walk.
    for (ActorCore* actor : m_Actors)
    {
        if (!actor->isDynamic())
            continue;
        // Stands before the kinematic check, so kinematic bodies get their step finished too.
        static_cast<RigidDynamic&>(actor->self).finishStep();
        if (actor->isKinematic() || actor->simulationDisabled())
            continue;
        const bool asleep = static_cast<RigidDynamic&>(actor->self).isSleeping();
        if (asleep == actor->reportedAsleep)
            continue;
        // Whatever changed the state since the last report (the step, or the caller between
        // steps), the body is reported once in its new state.
        actor->reportedAsleep = asleep;
        // reportedAsleep is updated even when the actor wants no notice, so turning the flag on
        // later does not bring up an old change.
        if (actor->actorFlags.isSet(PxActorFlag::eSEND_SLEEP_NOTIFIES))
            (asleep ? m_SleepReports : m_WakeReports).push_back(&actor->self);
    }
}

// Hands out everything queued since the last delivery, including what was queued between steps, in
// a fixed order: breaks, wakes, sleeps, triggers, contacts. Without a callback the queues are just
// emptied, so they cannot grow from step to step.
void Scene::deliverReports()
{
    if (m_EventCallback)
    {
        if (!m_BreakReports.empty())
            m_EventCallback->onConstraintBreak(m_BreakReports.data(), static_cast<PxU32>(m_BreakReports.size()));
        if (!m_WakeReports.empty())
            m_EventCallback->onWake(m_WakeReports.data(), static_cast<PxU32>(m_WakeReports.size()));
        if (!m_SleepReports.empty())
            m_EventCallback->onSleep(m_SleepReports.data(), static_cast<PxU32>(m_SleepReports.size()));
        if (!m_TriggerReports.empty())
            m_EventCallback->onTrigger(m_TriggerReports.data(), static_cast<PxU32>(m_TriggerReports.size()));
        for (ContactReport& report : m_ContactReports)
        {
            // Each report owns its points; the pair is pointed at them only here and just for the
            // length of the call.
            report.pair.contactPoints = report.points.data();
            report.pair.contactCount = static_cast<PxU32>(report.points.size());
            m_EventCallback->onContact(report.header, &report.pair, 1);
        }
    }
    m_TriggerReports.clear();
    m_ContactReports.clear();
    m_WakeReports.clear();
    m_SleepReports.clear();
    m_BreakReports.clear();
}

// ---- Stepping -------------------------------------------------------------------------------

void Scene::simulate(PxReal elapsedTime, PxBaseTask* completionTask, void*, PxU32, bool)
{
    if (stepping())
    {
        PX_INVALID_OPERATION("PxScene::simulate: the previous step has not been fetched");
        return;
    }
    if (!std::isfinite(elapsedTime) || elapsedTime <= 0)
    {
        PX_INVALID_PARAMETER("PxScene::simulate: the step must be positive");
        return;
    }
    m_StepLength = elapsedTime;
    m_Completion = completionTask;
    // Holds the completion task back until stepFinished drops the reference. A refused simulate
    // returns before this and leaves the task untouched.
    if (m_Completion)
        m_Completion->addReference();
    {
        std::lock_guard<std::mutex> lock(m_StepMutex);
        // Reset before the task is submitted, or a blocking fetch could take the previous step's
        // mark for this one's.
        m_StepDone = false;
    }
    // The previous step may be fetched while its task is still ending. Submitting m_StepTask
    // again, or setting m_TaskActive before the old task clears it, would mix up the two runs.
    waitForStepTask();
    // Two flags with different ends: m_Stepping holds until fetchResults, m_TaskActive until the
    // task is through with the scene. Both are set before submitTask, because the dispatcher may
    // run the task at once.
    m_Stepping.store(true, std::memory_order_release);
    m_TaskActive.store(true, std::memory_order_release);
    m_Dispatcher->submitTask(m_StepTask);
}

void Scene::runStep()
{
    // Makes the stamps of all pairs out of date, so only those Bullet offers in this step count as
    // seen.
    ++m_StepIndex;
    const SceneClothHooks* clothHooks = GetSceneClothHooks();
    // Cloth steps first, so it meets the rigid bodies where the last step left them.
    if (!m_Cloths.empty() && clothHooks != nullptr)
    {
        ClothStepContext context;
        context.dt = m_StepLength;
        context.gravity = m_Gravity;
        context.interCollisionDistance = m_ClothInterCollisionDistance;
        context.interCollisionStiffness = m_ClothInterCollisionStiffness;
        clothHooks->step(m_Cloths.data(), static_cast<PxU32>(m_Cloths.size()), context);
    }
    // Has to come before stepSimulation, so that the removed pairs are admitted and filtered again
    // in this very step.
    refilterDirtyShapes();
    PxU32 iterations = 1;
    m_Sweeping.clear();
    for (ActorCore* actor : m_Actors)
    {
        if (!actor->isDynamic())
            continue;
        auto& dynamic = static_cast<RigidDynamic&>(actor->self);
        // Starts from 1; bodies asking for 4, 8 and 4 make the whole world solve with 8.
        iterations = std::max(iterations, dynamic.positionIterations());
        if (dynamic.prepareStep(m_StepLength, ccdEnabled()))
            m_Sweeping.push_back(actor);
    }
    for (ActorJoint* joint : m_Joints)
    {
        joint->stepLength = m_StepLength;
        joint->prepareStep(m_StepLength);
    }
    // Bullet solves the whole world with one count: the largest any body asks for.
    m_World->getSolverInfo().m_numIterations = static_cast<int>(iterations);
    // The previous value is restored afterwards, so a step run inside another on the same thread
    // does not lose the outer scene.
    Scene* const outer = t_SteppingScene;
    t_SteppingScene = this;
    // Zero substeps makes Bullet take one tick of the given length instead of splitting time into
    // fixed steps: 0.02 gives a single tick of 0.02. The tick callbacks thus run once per step.
    m_World->stepSimulation(m_StepLength, 0, m_StepLength);
    t_SteppingScene = outer;
    for (ActorJoint* joint : m_Joints)
    {
        if (joint->measure())
            jointBroken(*joint);
    }
    // The order matters: the first two calls set touching, and buildReports uses it up and clears
    // it.
    gatherContacts();
    updateTriggers();
    buildReports();
    collectSleepChanges();
}

void Scene::stepFinished()
{
    // Copied first, because once m_StepDone is set the caller may fetch and start the next step,
    // which writes a new m_Completion.
    PxBaseTask* completion = m_Completion;
    m_Completion = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_StepMutex);
        // Changed under the mutex, so a waiter cannot check it, miss the notify and sleep on.
        m_StepDone = true;
    }
    m_StepCondition.notify_all();
    // The last use of a member: from here on release may delete the scene, so only the local
    // completion is touched below. The release order makes the step's writes visible to
    // waitForStepTask.
    m_TaskActive.store(false, std::memory_order_release);
    if (completion)
        completion->removeReference();
}

// Spins with yields. Both callers come here only after the step was fetched or none was running,
// so what is left to wait for is the end of stepFinished.
void Scene::waitForStepTask() const
{
    while (m_TaskActive.load(std::memory_order_acquire))
        std::this_thread::yield();
}

// Tells whether a step is ready without ending it, so repeated calls keep answering true until
// fetchResults. With no step under way it returns false at once, even when asked to block.
bool Scene::checkResults(bool block)
{
    if (!stepping())
        return false;
    std::unique_lock<std::mutex> lock(m_StepMutex);
    if (block)
        m_StepCondition.wait(lock, [this] { return m_StepDone; });
    return m_StepDone;
}

bool Scene::fetchResults(bool block, PxU32* errorState)
{
    // Written even when no result is ready and the call returns false.
    if (errorState)
        *errorState = 0;
    if (!checkResults(block))
        return false;
    m_Stepping.store(false, std::memory_order_release);
    deliverReports();
    return true;
}

} // namespace engine
} // namespace physx
