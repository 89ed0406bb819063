/*
 * Implements rigid actors, shapes, materials and mass helpers of the PhysX interface on top of
 * Bullet. An actor is one btRigidBody whose collision shape is a compound; shapes flagged as
 * simulated or trigger join it as children, while others are reachable only through their own
 * query object. The body's transform is the centre of mass, so every pose passes through
 * cmassLocalPose on its way in or out. Setters check their input, report a bad value and leave the
 * old state, and most structural edits are also refused while the scene steps. For a dynamic actor
 * a step runs prepareStep, Bullet's own simulation, then sweepContinuous, angular clamping and
 * finishStep.
 */
#include "PlatformLayers/PhysicsEngine/Actors/ActorsInternal.h"

#include <algorithm>

namespace physx
{
namespace engine
{
namespace
{

// Setters need this besides their range checks: a NaN fails every comparison, so `value < 0` alone
// would let it through.
bool IsFinite(PxReal value) { return std::isfinite(value); }

// Bullet's deactivation clock is process-wide; bodies fall asleep after this long at rest,
// which is the wake counter a woken body starts with.
constexpr PxReal kWakeCounterReset = 0.4f;

} // namespace

// ---- Shapes on actors -----------------------------------------------------------------------

// Bullet, like the callers, simulates triangle meshes and height fields only on static and
// kinematic actors.
static bool MayCarry(const ActorCore& actor, PxGeometryType::Enum type, PxShapeFlags flags)
{
    // Concave geometry is turned away only where it would be simulated on a moving body. A
    // triangle mesh without eSIMULATION_SHAPE may sit on a dynamic actor, and the same mesh may be
    // simulated once that actor is kinematic. Both createShape and setFlags ask here, so the rule
    // holds at creation and on later flag changes.
    const bool concave = type == PxGeometryType::eTRIANGLEMESH || type == PxGeometryType::eHEIGHTFIELD;
    return !concave || !flags.isSet(PxShapeFlag::eSIMULATION_SHAPE) || !actor.isDynamic() || actor.isKinematic();
}

// ---- Materials ------------------------------------------------------------------------------

std::atomic<PxU32> g_MaterialRevision{0};

Material::Material(Physics& physics, PxU32 index, PxReal staticFriction, PxReal dynamicFriction, PxReal restitution)
    : m_Physics(physics)
    , m_Index(index)
    , m_StaticFriction(staticFriction)
    , m_DynamicFriction(dynamicFriction)
    , m_Restitution(restitution)
{
    // Creation counts as a change, just like the setters and release; a new method that alters a
    // material's values has to make this call too.
    MaterialsChanged();
}

// Physics is told while the object is still whole, and the deletion comes last. The material may
// not be touched by the caller afterwards.
void Material::release()
{
    m_Physics.materialReleased(*this);
    MaterialsChanged();
    Delete(this);
}

void Material::setDynamicFriction(PxReal value)
{
    // Zero is accepted, and neither friction setter compares its value with the other, so dynamic
    // friction may exceed static friction.
    if (!IsFinite(value) || value < 0)
    {
        PX_INVALID_PARAMETER("PxMaterial::setDynamicFriction: invalid value");
        return;
    }
    m_DynamicFriction = value;
    MaterialsChanged();
}

void Material::setStaticFriction(PxReal value)
{
    if (!IsFinite(value) || value < 0)
    {
        PX_INVALID_PARAMETER("PxMaterial::setStaticFriction: invalid value");
        return;
    }
    m_StaticFriction = value;
    MaterialsChanged();
}

void Material::setRestitution(PxReal value)
{
    // Restitution is limited to the closed range 0..1; both ends are accepted.
    if (!IsFinite(value) || value < 0 || value > 1)
    {
        PX_INVALID_PARAMETER("PxMaterial::setRestitution: invalid value");
        return;
    }
    m_Restitution = value;
    MaterialsChanged();
}

// ---- Shapes ---------------------------------------------------------------------------------

Shape::Shape(ActorCore& actor, PxU32 id, const PxGeometry& geometry, btCollisionShape* bulletShape, PxShapeFlags flags)
    : m_Actor(&actor)
    , m_Id(id)
    , m_Geometry(geometry)
    , m_BulletShape(bulletShape)
    , m_Flags(flags)
{
    // The Bullet shape leads back to its Shape through these two user fields. setGeometry has to
    // set them again because it swaps in a new Bullet shape.
    m_BulletShape->setUserPointer(this);
    m_BulletShape->setUserIndex(static_cast<int>(m_Id));
    // Balanced by ReleaseGeometry in the destructor; setGeometry keeps the pair balanced when the
    // geometry is exchanged.
    AcquireGeometry(m_Geometry);
}

Shape::~Shape()
{
    // The query object points at the Bullet shape, so it goes first. It is null when no query ever
    // asked for it, which delete accepts. The shape must already have left the actor's compound,
    // which destroyShape sees to.
    delete m_QueryObject;
    DestroyBulletShape(m_BulletShape);
    ReleaseGeometry(m_Geometry);
}

// Takes the same path as detachShape, so it is refused while the scene steps; otherwise the shape
// is deleted before the call returns.
void Shape::release() { m_Actor->self.detachShape(*this, true); }

// Like the five getters after it, this answers false and leaves the output untouched when the
// shape holds another kind of geometry.
bool Shape::getSphereGeometry(PxSphereGeometry& g) const
{
    if (m_Geometry.getType() != PxGeometryType::eSPHERE)
        return false;
    g = m_Geometry.sphere();
    return true;
}

bool Shape::getBoxGeometry(PxBoxGeometry& g) const
{
    if (m_Geometry.getType() != PxGeometryType::eBOX)
        return false;
    g = m_Geometry.box();
    return true;
}

bool Shape::getCapsuleGeometry(PxCapsuleGeometry& g) const
{
    if (m_Geometry.getType() != PxGeometryType::eCAPSULE)
        return false;
    g = m_Geometry.capsule();
    return true;
}

bool Shape::getConvexMeshGeometry(PxConvexMeshGeometry& g) const
{
    if (m_Geometry.getType() != PxGeometryType::eCONVEXMESH)
        return false;
    g = m_Geometry.convexMesh();
    return true;
}

bool Shape::getTriangleMeshGeometry(PxTriangleMeshGeometry& g) const
{
    if (m_Geometry.getType() != PxGeometryType::eTRIANGLEMESH)
        return false;
    g = m_Geometry.triangleMesh();
    return true;
}

bool Shape::getHeightFieldGeometry(PxHeightFieldGeometry& g) const
{
    if (m_Geometry.getType() != PxGeometryType::eHEIGHTFIELD)
        return false;
    g = m_Geometry.heightField();
    return true;
}

PxRigidActor* Shape::getActor() const { return &m_Actor->self; }

void Shape::setGeometry(const PxGeometry& geometry)
{
    if (geometry.getType() != m_Geometry.getType())
    {
        PX_INVALID_PARAMETER("PxShape::setGeometry: the geometry kind of a shape cannot change");
        return;
    }
    // The replacement is built before anything is changed, so a geometry Bullet cannot take leaves
    // the shape as it was. Until it is stored in m_BulletShape this method owns it, which is why
    // the refusal below destroys it.
    btCollisionShape* replacement = CreateBulletShape(geometry);
    if (!replacement)
    {
        PX_INVALID_PARAMETER("PxShape::setGeometry: invalid geometry");
        return;
    }
    if (m_Actor->refuseWhileStepping("PxShape::setGeometry"))
    {
        DestroyBulletShape(replacement);
        return;
    }
    // The compound finds its child by the Bullet shape's pointer, so the old child has to leave
    // while m_BulletShape still names it and before it is destroyed.
    const bool inCompound = m_InCompound;
    if (inCompound)
        m_Actor->removeFromCompound(*this);
    DestroyBulletShape(m_BulletShape);
    m_BulletShape = replacement;
    m_BulletShape->setUserPointer(this);
    m_BulletShape->setUserIndex(static_cast<int>(m_Id));
    // Acquire before release: when only the scale of a mesh changes, old and new geometry name the
    // same mesh, and it must stay held in between. The release in turn has to precede storeAny,
    // which overwrites the old geometry.
    AcquireGeometry(PxGeometryHolder(geometry));
    ReleaseGeometry(m_Geometry);
    m_Geometry.storeAny(geometry);
    // The query object keeps a plain pointer to the collision shape and would otherwise go on
    // using the destroyed one.
    if (m_QueryObject)
        m_QueryObject->setCollisionShape(m_BulletShape);
    // Comes after storeAny because childTransform reads the stored geometry to work out the Bullet
    // offset.
    if (inCompound)
        m_Actor->addToCompound(*this);
    m_Actor->shapesChanged();
}

void Shape::setLocalPose(const PxTransform& pose)
{
    if (!pose.isValid())
    {
        PX_INVALID_PARAMETER("PxShape::setLocalPose: invalid pose");
        return;
    }
    // Stored first, since refreshCompound derives the child's transform from it. The query object
    // needs no update here: its transform is made again on each request.
    m_LocalPose = pose;
    if (m_InCompound)
        m_Actor->refreshCompound(*this);
    m_Actor->shapesChanged();
}

void Shape::setSimulationFilterData(const PxFilterData& data)
{
    // Outside a scene storing the value is enough; within one, the scene is told after the new
    // data is in place.
    m_SimulationFilter = data;
    if (m_Actor->scene)
        m_Actor->scene->shapeFilterChanged(*this);
}

void Shape::setMaterials(PxMaterial* const* materials, PxU16 count)
{
    if (!materials || count == 0)
    {
        PX_INVALID_PARAMETER("PxShape::setMaterials: no material");
        return;
    }
    // The whole list is checked before any of it is stored, so a null entry leaves the previous
    // materials complete.
    for (PxU16 i = 0; i < count; ++i)
    {
        if (!materials[i])
        {
            PX_INVALID_PARAMETER("PxShape::setMaterials: null material");
            return;
        }
    }
    m_Materials.assign(materials, materials + count);
    // A copy of the first entry that must follow every change of m_Materials.
    m_FirstMaterial = m_Materials[0];
}

PxU32 Shape::getMaterials(PxMaterial** buffer, PxU32 bufferSize) const
{
    PxU32 count = 0;
    // Stops at the smaller of buffer size and material count. The result is the number written,
    // not the number the shape has: three materials and a buffer of two give 2.
    for (; count < bufferSize && count < m_Materials.size(); ++count)
        buffer[count] = m_Materials[count];
    return count;
}

void Shape::setContactOffset(PxReal offset)
{
    // Contact offset must stay strictly above rest offset, and setRestOffset guards the same rule
    // from the other side. The order of calls therefore matters: to go from rest 0 and contact
    // 0.02 to rest 0.05 and contact 0.06, raise the contact offset first; to go back, lower the
    // rest offset first.
    if (!IsFinite(offset) || offset < 0 || offset <= m_RestOffset)
    {
        PX_INVALID_PARAMETER("PxShape::setContactOffset: invalid offset");
        return;
    }
    m_ContactOffset = offset;
}

void Shape::setRestOffset(PxReal offset)
{
    // Negative values are allowed here, unlike for the contact offset; the only bound is to stay
    // below it.
    if (!IsFinite(offset) || offset >= m_ContactOffset)
    {
        PX_INVALID_PARAMETER("PxShape::setRestOffset: invalid offset");
        return;
    }
    m_RestOffset = offset;
}

void Shape::setFlag(PxShapeFlag::Enum flag, bool value)
{
    // Works on a copy, so a refused combination changes nothing. To turn a simulated shape into a
    // trigger flag by flag, clear eSIMULATION_SHAPE before setting eTRIGGER_SHAPE, because both
    // together are refused.
    PxShapeFlags flags = m_Flags;
    if (value)
        flags.set(flag);
    else
        flags.clear(flag);
    setFlags(flags);
}

void Shape::setFlags(PxShapeFlags flags)
{
    if (flags.isSet(PxShapeFlag::eTRIGGER_SHAPE) && flags.isSet(PxShapeFlag::eSIMULATION_SHAPE))
    {
        PX_INVALID_PARAMETER("PxShape::setFlags: a shape cannot be a trigger and a simulation shape");
        return;
    }
    if (!MayCarry(*m_Actor, getGeometryType(), flags))
    {
        PX_INVALID_PARAMETER("PxShape::setFlags: a moving body cannot simulate a triangle mesh or a height field");
        return;
    }
    if (m_Actor->refuseWhileStepping("PxShape::setFlags"))
        return;
    // Both facts are taken before m_Flags changes, since the comparison below needs the trigger
    // state from before the assignment as well as the one after it.
    const bool wasTrigger = isTrigger();
    const bool wasInCompound = m_InCompound;
    m_Flags = flags;
    const bool wantCompound = flags.isSet(PxShapeFlag::eSIMULATION_SHAPE) || flags.isSet(PxShapeFlag::eTRIGGER_SHAPE);
    // The child leaves when it no longer belongs in the compound or when it switches between
    // trigger and simulated. In the second case it is added again right below. A change of other
    // flags alone leaves the compound untouched.
    if (wasInCompound && (!wantCompound || wasTrigger != isTrigger()))
    {
        // Passing false tells the scene that the shape itself lives on; destroyShape called by
        // detachShape or an actor's release passes true.
        if (m_Actor->scene)
            m_Actor->scene->shapeRemoved(*this, false);
        m_Actor->removeFromCompound(*this);
    }
    if (wantCompound && !m_InCompound)
        m_Actor->addToCompound(*this);
    m_Actor->shapesChanged();
}

// Gives scene queries a collision object of the shape's own, made on first use and owned by the
// shape. Its transform is computed on each call, so moving the actor or the shape needs no
// bookkeeping, but a reference kept across a move holds the old pose. Its user pointer is the
// Shape, whereas an actor's body carries its ActorCore.
btCollisionObject& Shape::queryObject()
{
    if (!m_QueryObject)
    {
        m_QueryObject = new btCollisionObject();
        m_QueryObject->setCollisionShape(m_BulletShape);
        m_QueryObject->setUserPointer(this);
    }
    m_QueryObject->setWorldTransform(ToBt(worldPose() * BulletOffset(m_Geometry)));
    return *m_QueryObject;
}

PxTransform Shape::worldPose() const { return m_Actor->globalPose() * m_LocalPose; }

// ---- Actors ---------------------------------------------------------------------------------

ActorCore::ActorCore(Physics& sdk, PxRigidActor& actor, PxActorType::Enum kind, const PxTransform& pose)
    : physics(sdk)
    , self(actor)
    , type(kind)
{
    // The compound starts empty, and the body keeps this same compound for life; adding or
    // removing shapes only changes its children.
    compound = new btCompoundShape(true);
    // Bullet takes a body of zero mass for a static one. Dynamic actors therefore start with a
    // provisional mass and inertia of 1, which RigidDynamic's constructor replaces through
    // applyMassProperties.
    btRigidBody::btRigidBodyConstructionInfo info(kind == PxActorType::eRIGID_DYNAMIC ? 1.0f : 0.0f, nullptr, compound,
                                                  kind == PxActorType::eRIGID_DYNAMIC ? btVector3(1, 1, 1) : btVector3(0, 0, 0));
    info.m_friction = 0.5f;
    info.m_restitution = 0.0f;
    body = new btRigidBody(info);
    // sweepContinuous goes from a Bullet object back to its actor through this pointer.
    body->setUserPointer(this);
    // With this flag Bullet calls its contact-added callback for the body's contact points, where
    // friction and restitution can be decided per contact instead of per body.
    body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    // An invalid pose falls back to a default one rather than reaching Bullet. The pose is used
    // without a centre-of-mass offset, which can be set only later.
    body->setWorldTransform(ToBt(pose.isValid() ? pose : PxTransform()));
    body->setInterpolationWorldTransform(body->getWorldTransform());
}

ActorCore::~ActorCore()
{
    // The body refers to the compound, so it is deleted first. Child shapes are not owned by the
    // compound; each Shape destroys its own.
    delete body;
    delete compound;
}

// The body sits at actor pose times cmassLocalPose, and this undoes the second factor. With the
// centre of mass at x = 1 in an unrotated actor at x = 5, the body is at 6 and the result is 6 - 1
// = 5.
PxTransform ActorCore::globalPose() const { return ToPx(body->getWorldTransform()) * cmassLocalPose.getInverse(); }

void ActorCore::setGlobalPose(const PxTransform& pose, bool autowake)
{
    if (!pose.isValid())
    {
        PX_INVALID_PARAMETER("PxRigidActor::setGlobalPose: invalid pose");
        return;
    }
    // The rotation is normalised here so that rounding in the caller's quaternion does not scale
    // the body's matrix.
    const btTransform bodyPose = ToBt(PxTransform(pose.p, pose.q.getNormalized()) * cmassLocalPose);
    body->setWorldTransform(bodyPose);
    // Both transforms move together; left behind, the interpolation transform would make the jump
    // look like motion.
    body->setInterpolationWorldTransform(bodyPose);
    if (scene)
    {
        // The broadphase would otherwise keep the old bounds until the next update, and queries
        // made before then would miss the body at its new place.
        scene->world().updateSingleAabb(body);
        // The cast needs isDynamic(), and wakeUp() reports an error for an actor with disabled
        // simulation, so both are tested first.
        if (autowake && isDynamic() && !isKinematic() && !simulationDisabled())
            static_cast<RigidDynamic&>(self).wakeUp();
    }
}

btTransform ActorCore::childTransform(const Shape& shape) const
{
    // Turns a pose in the actor's frame into one in the body's frame, which is the centre of mass.
    // A shape at x = 3 with the centre of mass at x = 1 becomes a child at x = 2. The last factor
    // takes Bullet's placement of the geometry into account, as queryObject does.
    return ToBt(cmassLocalPose.getInverse() * shape.getLocalPose() * BulletOffset(shape.getGeometry()));
}

// Together with removeFromCompound this keeps the shape's inCompound mark equal to its real
// membership. Callers test the mark first, as a second add would create a duplicate child.
void ActorCore::addToCompound(Shape& shape)
{
    compound->addChildShape(childTransform(shape), shape.bulletShape());
    shape.setInCompound(true);
}

void ActorCore::removeFromCompound(Shape& shape)
{
    compound->removeChildShape(shape.bulletShape());
    shape.setInCompound(false);
}

void ActorCore::refreshCompound(Shape& shape)
{
    // Children are searched by pointer because Bullet fills the gap of a removed child with the
    // last one, so a stored index would not stay valid.
    for (int i = 0; i < compound->getNumChildShapes(); ++i)
    {
        if (compound->getChildShape(i) == shape.bulletShape())
        {
            compound->updateChildTransform(i, childTransform(shape), true);
            return;
        }
    }
}

// Has to follow every edit of the compound's children, their poses or their geometry: it renews
// the local bounds, then the sweep radius and the broadphase entry that depend on them.
void ActorCore::shapesChanged()
{
    compound->recalculateLocalAabb();
    if (isDynamic())
    {
        // Continuous detection sweeps a sphere inside the smallest shape.
        btVector3 minimum, maximum;
        body->getCollisionShape()->getAabb(btTransform::getIdentity(), minimum, maximum);
        const btVector3 size = maximum - minimum;
        // The extents are those of the whole compound's box. A body whose box measures 2 by 1 by
        // 0.5 gets a radius of 0.4 * 0.5 = 0.2. The lower bound of 0 keeps the radius from turning
        // negative, and sweepContinuous skips bodies whose radius is 0.
        const btScalar smallest = std::max(0.0f, std::min(size.x(), std::min(size.y(), size.z())));
        body->setCcdSweptSphereRadius(0.4f * smallest);
    }
    // An empty compound has no children to take bounds from, so its broadphase entry is left
    // alone.
    if (scene && compound->getNumChildShapes() > 0)
        scene->world().updateSingleAabb(body);
}

PxShape* ActorCore::createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU16 count, PxShapeFlags flags)
{
    // All checks that need no allocation come first, so a refusal up to this method's call of
    // CreateBulletShape has nothing to undo.
    if (!materials || count == 0 || !materials[0])
    {
        PX_INVALID_PARAMETER("PxRigidActor::createShape: no material");
        return nullptr;
    }
    if (flags.isSet(PxShapeFlag::eTRIGGER_SHAPE) && flags.isSet(PxShapeFlag::eSIMULATION_SHAPE))
    {
        PX_INVALID_PARAMETER("PxRigidActor::createShape: a shape cannot be a trigger and a simulation shape");
        return nullptr;
    }
    if (!MayCarry(*this, geometry.getType(), flags))
    {
        PX_INVALID_PARAMETER("PxRigidActor::createShape: a moving body cannot simulate a triangle mesh or a height field");
        return nullptr;
    }
    if (physics.shapeLimitReached())
    {
        PX_INVALID_OPERATION("PxRigidActor::createShape: the SDK holds %u shapes already", PxGetShapeLimit());
        return nullptr;
    }
    if (refuseWhileStepping("PxRigidActor::createShape"))
        return nullptr;
    btCollisionShape* bulletShape = CreateBulletShape(geometry);
    if (!bulletShape)
    {
        PX_INVALID_PARAMETER("PxRigidActor::createShape: invalid geometry");
        return nullptr;
    }
    // On success the Shape takes over the Bullet shape and destroys it in its destructor; on
    // failure it is still this method's to destroy. The id is 0 only until Physics assigns one in
    // the next step, and destroyShape hands that id back.
    Shape* shape = New<Shape>(*this, 0u, geometry, bulletShape, flags);
    if (!shape)
    {
        DestroyBulletShape(bulletShape);
        return nullptr;
    }
    physics.acquireShapeId(shape);
    shape->setMaterials(materials, count);
    shapes.push_back(shape);
    // A shape with neither flag stays in the actor's list but out of the compound, so it takes no
    // part in Bullet's contacts.
    if (flags.isSet(PxShapeFlag::eSIMULATION_SHAPE) || flags.isSet(PxShapeFlag::eTRIGGER_SHAPE))
        addToCompound(*shape);
    shapesChanged();
    return shape;
}

// The order matters: the scene hears of it while the shape is still alive and attached, then the
// compound lets go of the Bullet shape, then the id is returned, and only then is the shape
// deleted. The shape must be in this actor's list. The search runs backwards, and base() of a
// reverse iterator points one past its element: for the last of three it is the end, and minus one
// gives index 2.
void ActorCore::destroyShape(Shape& shape, bool removed)
{
    if (scene)
        scene->shapeRemoved(shape, removed);
    if (shape.inCompound())
        removeFromCompound(shape);
    // Actors release their shapes from the back: look there first.
    shapes.erase(std::find(shapes.rbegin(), shapes.rend(), &shape).base() - 1);
    physics.releaseShapeId(shape.id());
    Delete(&shape);
    shapesChanged();
}

PxU32 ActorCore::getShapes(PxShape** buffer, PxU32 size, PxU32 start) const
{
    PxU32 written = 0;
    // A start at or beyond the end writes nothing and returns 0, so a caller can page through the
    // list until that happens.
    for (PxU32 i = start; i < shapes.size() && written < size; ++i)
        buffer[written++] = shapes[i];
    return written;
}

PxBounds3 ActorCore::worldBounds(float inflation) const
{
    btVector3 minimum, maximum;
    // Without children the result is a single point at the actor's position, and inflation has no
    // effect on it.
    if (compound->getNumChildShapes() == 0)
    {
        const PxVec3 p = globalPose().p;
        return {p, p};
    }
    compound->getAabb(body->getWorldTransform(), minimum, maximum);
    const btVector3 centre = (minimum + maximum) * 0.5f;
    // Inflation is a factor about the centre, not a margin: 1 keeps the box, and 1.1 turns a half
    // extent of 2 into 2.2.
    const btVector3 half = (maximum - minimum) * 0.5f * inflation;
    return {ToPx(centre - half), ToPx(centre + half)};
}

void ActorCore::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    const bool simulation = flag == PxActorFlag::eDISABLE_SIMULATION;
    // Setting the simulation flag to the value it already has is a no-op, accepted even during a
    // step, and spares the scene a needless change.
    if (simulation && value == simulationDisabled())
        return;
    if (simulation && refuseWhileStepping("PxActor::setActorFlag"))
        return;
    if (value)
        actorFlags.set(flag);
    else
        actorFlags.clear(flag);
    // Gravity is derived from the stored flags, so this follows the update above. The scene is
    // likewise told of a simulation change only once the flag has its new value.
    if (flag == PxActorFlag::eDISABLE_GRAVITY && isDynamic())
        static_cast<RigidDynamic&>(self).applyGravityFlag();
    if (simulation && scene)
        scene->actorSimulationChanged(*this);
}

// True means the call was refused and already reported, so the caller only has to clean up and
// return. An actor outside a scene is never refused.
bool ActorCore::refuseWhileStepping(const char* what) const
{
    if (scene && scene->stepping())
    {
        PX_INVALID_OPERATION("%s: refused while the scene steps", what);
        return true;
    }
    return false;
}

ActorCore* CoreOf(PxActor& actor)
{
    // The cast depends on the type tag; kinds of actor without a core give null, which callers
    // have to expect.
    switch (actor.getType())
    {
        case PxActorType::eRIGID_STATIC: return &static_cast<RigidStatic&>(actor).core();
        case PxActorType::eRIGID_DYNAMIC: return &static_cast<RigidDynamic&>(actor).core();
        default: return nullptr;
    }
}

template<typename Interface>
PxScene* RigidActorImpl<Interface>::getScene() const
{
    return m_Core.scene;
}

template<typename Interface>
void RigidActorImpl<Interface>::detachShape(PxShape& shape, bool)
{
    auto& own = static_cast<Shape&>(shape);
    // An actor may destroy only its own shapes, since destroyShape assumes the shape is in its
    // list. Detaching is final here: the shape is deleted, and the second argument is ignored.
    if (&own.actor() != &m_Core)
    {
        PX_INVALID_PARAMETER("PxRigidActor::detachShape: the shape is not this actor's");
        return;
    }
    if (m_Core.refuseWhileStepping("PxRigidActor::detachShape"))
        return;
    m_Core.destroyShape(own, true);
}

// The member templates are defined in this source file, so they are instantiated here for both
// kinds of actor to let other sources link to them.
template class RigidActorImpl<PxRigidStatic>;
template class RigidActorImpl<PxRigidDynamic>;

namespace
{

// Takes an actor apart from the outside in: the scene lets go first, then the joints, then the
// shapes, and the actor goes last. The joint loop ends only because each actorReleased call takes
// its joint off the list. Shapes are destroyed from the back, where destroyShape finds them at
// once and the list need not shift its entries.
template<typename Actor>
void ReleaseActor(Actor& actor)
{
    ActorCore& core = actor.core();
    if (core.refuseWhileStepping("PxActor::release"))
        return;
    if (core.scene)
        core.scene->actorReleased(core);
    while (!core.joints.empty())
        core.joints.back()->actorReleased(core);
    while (!core.shapes.empty())
        core.destroyShape(*core.shapes.back(), true);
    Delete(&actor);
}

} // namespace

void RigidStatic::release() { ReleaseActor(*this); }

void ActorCore::refreshJoints()
{
    for (ActorJoint* joint : joints)
        joint->refresh(true);
}

// ---- Dynamic actors -------------------------------------------------------------------------

RigidDynamic::RigidDynamic(Physics& physics, const PxTransform& pose) : RigidActorImpl(physics, PxActorType::eRIGID_DYNAMIC, pose)
{
    // The default goes through the setter because Bullet starts with sleeping speeds of its own,
    // and the layer's value has to be converted and handed over.
    setSleepThreshold(m_SleepThreshold);
    m_Core.body->setDamping(0, 0);
    applyMassProperties();
}

void RigidDynamic::release() { ReleaseActor(*this); }

void RigidDynamic::applyMassProperties()
{
    btRigidBody& body = *m_Core.body;
    // A kinematic body gets zero mass in Bullet so that forces and contacts do not move it. m_Mass
    // and m_Inertia keep their values, and setting them meanwhile is allowed; they take effect
    // when the body becomes dynamic again.
    if (m_Flags.isSet(PxRigidBodyFlag::eKINEMATIC))
    {
        body.setMassProps(0, btVector3(0, 0, 0));
    }
    else
    {
        // Bullet keeps a world-space inverse inertia made from these values and the body's
        // rotation. It is renewed right after, as addTorque's impulse mode reads it.
        body.setMassProps(m_Mass, ToBt(m_Inertia));
        // A zero inertia component locks that axis (its inverse is zero).
        body.updateInertiaTensor();
    }
}

void RigidDynamic::applyGravityFlag()
{
    btRigidBody& body = *m_Core.body;
    const bool off = m_Core.actorFlags.isSet(PxActorFlag::eDISABLE_GRAVITY) || m_Flags.isSet(PxRigidBodyFlag::eKINEMATIC);
    int flags = body.getFlags();
    // The Bullet flag keeps the world from giving the body its own gravity when it is added;
    // without it, a body with gravity turned off would get it back on joining.
    flags = off ? (flags | BT_DISABLE_WORLD_GRAVITY) : (flags & ~BT_DISABLE_WORLD_GRAVITY);
    body.setFlags(flags);
    // Outside a scene there is no gravity to take, so it is zero until addedToScene runs this
    // again.
    body.setGravity(off || !m_Core.scene ? btVector3(0, 0, 0) : ToBt(m_Core.scene->getGravity()));
}

void RigidDynamic::applyKinematic()
{
    btRigidBody& body = *m_Core.body;
    const bool kinematic = m_Flags.isSet(PxRigidBodyFlag::eKINEMATIC);
    // Bullet sorts bodies into moving and fixed ones when they join the world: a body that
    // changes kind joins again.
    Scene* scene = m_Core.scene;
    // The body leaves the world before its mass and flags change and returns after, so Bullet
    // never holds it in the wrong list.
    if (scene)
        scene->world().removeRigidBody(&body);
    applyMassProperties();
    if (kinematic)
    {
        body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        // Velocity left from the dynamic phase is dropped, because a kinematic body moves only
        // through its transforms.
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
    }
    else
    {
        body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        // A pending target has no meaning for a dynamic body and would otherwise be applied if the
        // body turned kinematic again later.
        m_HasTarget = false;
    }
    // Groups and masks are given explicitly because Bullet's default for kinematic bodies filters
    // out pairs with static ones; open masks leave that choice to the layer's pair filter.
    if (scene)
        scene->world().addRigidBody(&body, btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
    // Runs even without a scene, since the activation state and the gravity flag depend on the
    // kind of body as well.
    addedToScene();
}

void RigidDynamic::addedToScene()
{
    btRigidBody& body = *m_Core.body;
    // Disabled simulation outranks kinematic, which outranks the ordinary awake state. The state
    // is forced in all three branches because Bullet's plain setter does not leave
    // DISABLE_SIMULATION or DISABLE_DEACTIVATION, and the body may come from either.
    if (m_Core.simulationDisabled())
    {
        // Bullet neither moves nor wakes a body in this state; the pair filter keeps its pairs out.
        body.forceActivationState(DISABLE_SIMULATION);
    }
    else if (m_Flags.isSet(PxRigidBodyFlag::eKINEMATIC))
    {
        body.forceActivationState(DISABLE_DEACTIVATION);
    }
    else
    {
        body.forceActivationState(ACTIVE_TAG);
        body.setDeactivationTime(0);
    }
    m_Core.reportedAsleep = isSleeping();
    applyGravityFlag();
}

bool RigidDynamic::refuseWithoutSimulation(const char* what) const
{
    // Reports the refusal itself, so a caller only returns. Code that wakes a body as a side
    // effect tests simulationDisabled() first to avoid this message.
    if (!m_Core.simulationDisabled())
        return false;
    PX_INVALID_OPERATION("%s: the actor's simulation is disabled", what);
    return true;
}

void RigidDynamic::setCMassLocalPose(const PxTransform& pose)
{
    if (!pose.isValid())
    {
        PX_INVALID_PARAMETER("PxRigidBody::setCMassLocalPose: invalid pose");
        return;
    }
    // Bullet's body frame is the centre of mass: keep the actor where it is and move the
    // shapes the other way.
    const PxTransform actorPose = m_Core.globalPose();
    // The actor's pose is read before this assignment because globalPose() depends on the old
    // offset. If the offset of an unrotated actor at x = 5 goes from 0 to 1, the body moves to 6
    // and a child at 0 moves to -1, so the shape stays at 5.
    m_Core.cmassLocalPose = PxTransform(pose.p, pose.q.getNormalized());
    const btTransform bodyPose = ToBt(actorPose * m_Core.cmassLocalPose);
    m_Core.body->setWorldTransform(bodyPose);
    m_Core.body->setInterpolationWorldTransform(bodyPose);
    for (Shape* shape : m_Core.shapes)
    {
        if (shape->inCompound())
            m_Core.refreshCompound(*shape);
    }
    // The new offset may turn the body's axes, so the world-space inertia is made again from the
    // new rotation.
    m_Core.body->updateInertiaTensor();
    m_Core.shapesChanged();
    // Bullet's joint frames sit on the centre of mass.
    m_Core.refreshJoints();
}

void RigidDynamic::setMass(PxReal mass)
{
    if (!IsFinite(mass) || mass < 0)
    {
        PX_INVALID_PARAMETER("PxRigidBody::setMass: invalid mass");
        return;
    }
    m_Mass = mass;
    applyMassProperties();
}

void RigidDynamic::setMassSpaceInertiaTensor(const PxVec3& m)
{
    if (!m.isFinite() || m.x < 0 || m.y < 0 || m.z < 0)
    {
        PX_INVALID_PARAMETER("PxRigidBody::setMassSpaceInertiaTensor: invalid inertia");
        return;
    }
    m_Inertia = m;
    applyMassProperties();
}

PxVec3 RigidDynamic::getLinearVelocity() const { return ToPx(m_Core.body->getLinearVelocity()); }

void RigidDynamic::setLinearVelocity(const PxVec3& velocity, bool autowake)
{
    if (!velocity.isFinite())
    {
        PX_INVALID_PARAMETER("PxRigidBody::setLinearVelocity: invalid velocity");
        return;
    }
    m_Core.body->setLinearVelocity(ToBt(velocity));
    // The velocity is stored in any case. A zero velocity does not wake a sleeping body, and for
    // an actor without simulation the wake is skipped quietly.
    if (autowake && velocity.magnitudeSquared() > 0 && !m_Core.simulationDisabled())
        wakeUp();
}

PxVec3 RigidDynamic::getAngularVelocity() const { return ToPx(m_Core.body->getAngularVelocity()); }

void RigidDynamic::setAngularVelocity(const PxVec3& velocity, bool autowake)
{
    if (!velocity.isFinite())
    {
        PX_INVALID_PARAMETER("PxRigidBody::setAngularVelocity: invalid velocity");
        return;
    }
    m_Core.body->setAngularVelocity(ToBt(velocity));
    if (autowake && velocity.magnitudeSquared() > 0 && !m_Core.simulationDisabled())
        wakeUp();
}

void RigidDynamic::addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake)
{
    if (!force.isFinite())
    {
        PX_INVALID_PARAMETER("PxRigidBody::addForce: invalid force");
        return;
    }
    if (m_Flags.isSet(PxRigidBodyFlag::eKINEMATIC))
    {
        PX_INVALID_OPERATION("PxRigidBody::addForce: the body is kinematic");
        return;
    }
    if (refuseWithoutSimulation("PxRigidBody::addForce"))
        return;
    btRigidBody& body = *m_Core.body;
    // The first two modes add to Bullet's accumulators and act during the step; the last two
    // change the velocity at once. For mass 2 and a value of 10, eFORCE accelerates by 5,
    // eACCELERATION adds a force of 20, eIMPULSE adds a velocity of 5 and eVELOCITY_CHANGE one of
    // 10. An unknown mode returns before the body is woken.
    switch (mode)
    {
        case PxForceMode::eFORCE: body.applyCentralForce(ToBt(force)); break;
        case PxForceMode::eACCELERATION: body.applyCentralForce(ToBt(force * m_Mass)); break;
        case PxForceMode::eIMPULSE: body.setLinearVelocity(body.getLinearVelocity() + ToBt(force * getInvMass())); break;
        case PxForceMode::eVELOCITY_CHANGE: body.setLinearVelocity(body.getLinearVelocity() + ToBt(force)); break;
        default: PX_INVALID_PARAMETER("PxRigidBody::addForce: unknown force mode %d", static_cast<int>(mode)); return;
    }
    if (autowake)
        wakeUp();
}

void RigidDynamic::addTorque(const PxVec3& torque, PxForceMode::Enum mode, bool autowake)
{
    if (!torque.isFinite())
    {
        PX_INVALID_PARAMETER("PxRigidBody::addTorque: invalid torque");
        return;
    }
    if (m_Flags.isSet(PxRigidBodyFlag::eKINEMATIC))
    {
        PX_INVALID_OPERATION("PxRigidBody::addTorque: the body is kinematic");
        return;
    }
    if (refuseWithoutSimulation("PxRigidBody::addTorque"))
        return;
    btRigidBody& body = *m_Core.body;
    // Accelerations and velocity changes go through the inertia in the body's principal frame.
    const btQuaternion rotation = body.getWorldTransform().getRotation();
    // Turns a wanted angular acceleration into a torque: rotate into the body frame, multiply by
    // the inertia per axis, rotate back. The per-axis product works because the body's axes are
    // the inertia's axes. Without rotation, inertia (1, 2, 3) and acceleration (0, 0, 2) give a
    // torque of (0, 0, 6).
    auto scaleByInertia = [&](const PxVec3& v) {
        const btVector3 local = quatRotate(rotation.inverse(), ToBt(v));
        return quatRotate(rotation, local * ToBt(m_Inertia));
    };
    switch (mode)
    {
        case PxForceMode::eFORCE: body.applyTorque(ToBt(torque)); break;
        case PxForceMode::eACCELERATION: body.applyTorque(scaleByInertia(torque)); break;
        case PxForceMode::eIMPULSE:
            // An impulse passes through the world-space inverse inertia, so an axis with zero
            // inertia, whose inverse is zero, gains no spin. eVELOCITY_CHANGE bypasses the inertia
            // altogether.
            body.setAngularVelocity(body.getAngularVelocity() + body.getInvInertiaTensorWorld() * ToBt(torque));
            break;
        case PxForceMode::eVELOCITY_CHANGE: body.setAngularVelocity(body.getAngularVelocity() + ToBt(torque)); break;
        default: PX_INVALID_PARAMETER("PxRigidBody::addTorque: unknown force mode %d", static_cast<int>(mode)); return;
    }
    if (autowake)
        wakeUp();
}

void RigidDynamic::clearForce(PxForceMode::Enum)
{
    // Bullet can only clear force and torque together, so the torque is copied and put back. The
    // mode makes no difference: impulses and velocity changes went straight into the velocity and
    // are not undone. clearTorque does the same with the roles swapped.
    const btVector3 torque = m_Core.body->getTotalTorque();
    m_Core.body->clearForces();
    m_Core.body->applyTorque(torque);
}

void RigidDynamic::clearTorque(PxForceMode::Enum)
{
    const btVector3 force = m_Core.body->getTotalForce();
    m_Core.body->clearForces();
    m_Core.body->applyCentralForce(force);
}

void RigidDynamic::setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value)
{
    PxRigidBodyFlags flags = m_Flags;
    if (value)
        flags.set(flag);
    else
        flags.clear(flag);
    setRigidBodyFlags(flags);
}

void RigidDynamic::setRigidBodyFlags(PxRigidBodyFlags flags)
{
    // Compared before the new flags are stored. Only a real change of kind makes the body leave
    // and rejoin the world; other flags are simply kept and read when needed.
    const bool kinematicChanged = flags.isSet(PxRigidBodyFlag::eKINEMATIC) != m_Flags.isSet(PxRigidBodyFlag::eKINEMATIC);
    m_Flags = flags;
    if (kinematicChanged)
        applyKinematic();
}

void RigidDynamic::setKinematicTarget(const PxTransform& destination)
{
    if (!destination.isValid())
    {
        PX_INVALID_PARAMETER("PxRigidDynamic::setKinematicTarget: invalid pose");
        return;
    }
    if (!m_Flags.isSet(PxRigidBodyFlag::eKINEMATIC) || !m_Core.scene)
    {
        PX_INVALID_OPERATION("PxRigidDynamic::setKinematicTarget: the body is not kinematic or not in a scene");
        return;
    }
    if (refuseWithoutSimulation("PxRigidDynamic::setKinematicTarget"))
        return;
    // Nothing moves yet: prepareStep hands the target to Bullet and finishStep drops it, so of
    // several calls between two steps the last one counts.
    m_Target = PxTransform(destination.p, destination.q.getNormalized());
    m_HasTarget = true;
}

bool RigidDynamic::getKinematicTarget(PxTransform& target) const
{
    // A target is reported only while it is pending; after the step the answer is false and the
    // output stays untouched.
    if (!m_HasTarget)
        return false;
    target = m_Target;
    return true;
}

void RigidDynamic::setLinearDamping(PxReal damping)
{
    if (!IsFinite(damping) || damping < 0)
    {
        PX_INVALID_PARAMETER("PxRigidDynamic::setLinearDamping: invalid damping");
        return;
    }
    // Only stored here. Bullet's factor depends on the step length, so prepareStep converts it.
    m_LinearDamping = damping;
}

void RigidDynamic::setAngularDamping(PxReal damping)
{
    if (!IsFinite(damping) || damping < 0)
    {
        PX_INVALID_PARAMETER("PxRigidDynamic::setAngularDamping: invalid damping");
        return;
    }
    m_AngularDamping = damping;
}

void RigidDynamic::setMaxAngularVelocity(PxReal value)
{
    if (!IsFinite(value) || value < 0)
    {
        PX_INVALID_PARAMETER("PxRigidDynamic::setMaxAngularVelocity: invalid value");
        return;
    }
    // Enforced by clampAngularVelocity. A limit of 0 is accepted and stops all spin.
    m_MaxAngularVelocity = value;
}

void RigidDynamic::setMaxDepenetrationVelocity(PxReal value)
{
    // Infinity passes, unlike in the neighbouring setters, and means no limit; zero, negative
    // values and NaN are refused.
    if (!(value > 0) || std::isnan(value))
    {
        PX_INVALID_PARAMETER("PxRigidDynamic::setMaxDepenetrationVelocity: invalid value");
        return;
    }
    m_MaxDepenetrationVelocity = value;
}

void RigidDynamic::setSleepThreshold(PxReal threshold)
{
    if (!IsFinite(threshold) || threshold < 0)
    {
        PX_INVALID_PARAMETER("PxRigidDynamic::setSleepThreshold: invalid threshold");
        return;
    }
    // The threshold is a kinetic energy per unit mass, ½v²; Bullet compares speeds.
    m_SleepThreshold = threshold;
    // One speed serves for both linear and angular motion. A threshold of 0.005 gives sqrt(0.01) =
    // 0.1.
    const btScalar speed = std::sqrt(2.0f * threshold);
    m_Core.body->setSleepingThresholds(speed, speed);
}

void RigidDynamic::setWakeCounter(PxReal value)
{
    if (!IsFinite(value) || value < 0)
    {
        PX_INVALID_PARAMETER("PxRigidDynamic::setWakeCounter: invalid value");
        return;
    }
    // A kinematic body ignores the call silently, whereas disabled simulation is reported. wakeUp
    // and putToSleep make the same distinction.
    if (m_Flags.isSet(PxRigidBodyFlag::eKINEMATIC) || refuseWithoutSimulation("PxRigidDynamic::setWakeCounter"))
        return;
    btRigidBody& body = *m_Core.body;
    if (value > 0)
        body.forceActivationState(ACTIVE_TAG);
    // The counter runs down while Bullet's clock runs up, so one is 0.4 minus the other: a value
    // of 0.1 sets the clock to 0.3. Values above 0.4 are cut to a clock of 0 and read back as 0.4.
    // A value of 0 puts the clock at its end but does not put the body to sleep by itself.
    body.setDeactivationTime(std::max(0.0f, kWakeCounterReset - value));
}

PxReal RigidDynamic::getWakeCounter() const
{
    if (isSleeping())
        return 0.0f;
    return std::max(0.0f, kWakeCounterReset - m_Core.body->getDeactivationTime());
}

void RigidDynamic::wakeUp()
{
    if (m_Flags.isSet(PxRigidBodyFlag::eKINEMATIC) || refuseWithoutSimulation("PxRigidDynamic::wakeUp"))
        return;
    m_Core.body->forceActivationState(ACTIVE_TAG);
    m_Core.body->setDeactivationTime(0);
}

void RigidDynamic::putToSleep()
{
    if (m_Flags.isSet(PxRigidBodyFlag::eKINEMATIC) || refuseWithoutSimulation("PxRigidDynamic::putToSleep"))
        return;
    btRigidBody& body = *m_Core.body;
    // Motion and collected forces are cleared before the state changes, so the body does not
    // resume its old movement when it wakes.
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
    body.clearForces();
    body.forceActivationState(ISLAND_SLEEPING);
}

void RigidDynamic::setSolverIterationCounts(PxU32 positionIterations, PxU32 velocityIterations)
{
    if (positionIterations < 1 || positionIterations > 255 || velocityIterations < 1 || velocityIterations > 255)
    {
        PX_INVALID_PARAMETER("PxRigidDynamic::setSolverIterationCounts: counts must lie in 1..255");
        return;
    }
    m_PositionIterations = positionIterations;
    m_VelocityIterations = velocityIterations;
}

void RigidDynamic::getSolverIterationCounts(PxU32& positionIterations, PxU32& velocityIterations) const
{
    positionIterations = m_PositionIterations;
    velocityIterations = m_VelocityIterations;
}

// Runs before Bullet's step. The result tells the caller whether this body needs sweepContinuous
// afterwards. dt must be above zero, as the damping conversion divides by it.
bool RigidDynamic::prepareStep(PxReal dt, bool sceneCcd)
{
    btRigidBody& body = *m_Core.body;
    // Damping c slows a body by 1 / (1 + c·dt) per step; Bullet scales by (1 − d)^dt. The
    // factors are made again only when the step length or a coefficient changes.
    if (dt != m_DampedStep || m_LinearDamping != m_DampedLinear || m_AngularDamping != m_DampedAngular)
    {
        // Solves (1 - d)^dt = 1 / (1 + c * dt) for d. With c = 0.5 and dt = 0.02, 1.01^-50 is
        // about 0.608, so d is about 0.392, and 0.608^0.02 gives back 0.990 = 1 / 1.01 per step.
        auto bulletDamping = [dt](PxReal c) { return c > 0 ? 1.0f - std::pow(1.0f + c * dt, -1.0f / dt) : 0.0f; };
        m_DampedStep = dt;
        m_DampedLinear = m_LinearDamping;
        m_DampedAngular = m_AngularDamping;
        m_BulletLinearDamping = std::min(1.0f, bulletDamping(m_LinearDamping));
        m_BulletAngularDamping = std::min(1.0f, bulletDamping(m_AngularDamping));
        // Only the layer sets a body's damping: Bullet keeps it until the factors change.
        body.setDamping(m_BulletLinearDamping, m_BulletAngularDamping);
    }
    m_CcdActive = sceneCcd && m_Flags.isSet(PxRigidBodyFlag::eENABLE_CCD) && !m_Flags.isSet(PxRigidBodyFlag::eKINEMATIC);
    // The pose has to be saved before Bullet moves the body; it is the start of the sweep after
    // the step.
    if (m_CcdActive)
        m_CcdStart = body.getWorldTransform();
    if (m_Flags.isSet(PxRigidBodyFlag::eKINEMATIC) && !m_Core.simulationDisabled())
    {
        // Bullet derives a kinematic body's velocity from its last and its new transform.
        const btTransform current = body.getWorldTransform();
        // The current pose becomes the last one and the target the new one, so the velocity covers
        // exactly this step. Without a target both stay equal and the velocity comes out as zero.
        // The target is an actor pose and needs the centre-of-mass offset before it becomes a body
        // pose.
        body.setInterpolationWorldTransform(current);
        if (m_HasTarget)
            body.setWorldTransform(ToBt(m_Target * m_Core.cmassLocalPose));
    }
    return m_CcdActive;
}

void RigidDynamic::sweepContinuous(Scene& scene)
{
    // Bullet sweeps only bodies of one convex shape; actors are compounds, so the layer sweeps
    // the same sphere from the pose before the step to the one after it and stops at the hit.
    btRigidBody& body = *m_Core.body;
    if (!m_CcdActive)
        return;
    const btVector3 from = m_CcdStart.getOrigin(), to = body.getWorldTransform().getOrigin();
    const btScalar radius = body.getCcdSweptSphereRadius();
    // A body that moved no farther than its radius is left to the ordinary contacts. With radius
    // 0.2, a move of 0.15 is skipped and one of 0.5 is swept.
    if ((to - from).length2() <= radius * radius || radius <= 0)
        return;
    struct Sweep final : btCollisionWorld::ClosestConvexResultCallback
    {
        Sweep(const btVector3& a, const btVector3& b, ActorCore& self, Scene& s) : ClosestConvexResultCallback(a, b), me(self), scene(s) {}
        // Replaces Bullet's mask test with the scene's pair filter and leaves out the body itself,
        // which the sweep would hit at its start. The cast requires that objects in this world
        // carry an ActorCore as user pointer; the shapes' query objects carry a Shape and must
        // stay out.
        bool needsCollision(btBroadphaseProxy* proxy) const override
        {
            auto* other = static_cast<ActorCore*>(static_cast<btCollisionObject*>(proxy->m_clientObject)->getUserPointer());
            return other && other != &me && scene.admitActorPair(me, *other);
        }
        ActorCore& me;
        Scene& scene;
    } sweep(from, to, m_Core, scene);
    btSphereShape sphere(radius);
    btTransform start(btQuaternion::getIdentity(), from), end(btQuaternion::getIdentity(), to);
    scene.world().convexSweepTest(&sphere, start, end, sweep);
    // A fraction of 1 means the path was free to its end.
    if (sweep.hasHit() && sweep.m_closestHitFraction < 1.0f)
    {
        btTransform stopped = body.getWorldTransform();
        // Only the position is pulled back; rotation and velocity stay as the step left them. A
        // hit at fraction 0.4 of a move of 0.5 leaves the body 0.2 from its start. The bounds were
        // computed for the farther pose, so they are updated too.
        stopped.setOrigin(from.lerp(to, sweep.m_closestHitFraction));
        body.setWorldTransform(stopped);
        body.setInterpolationWorldTransform(stopped);
        scene.world().updateSingleAabb(&body);
    }
}

// A target lasts for one step; without a new one the next prepareStep leaves the body in place.
void RigidDynamic::finishStep() { m_HasTarget = false; }

void RigidDynamic::clampAngularVelocity()
{
    btRigidBody& body = *m_Core.body;
    // Compared squared: the root is taken only for a body that spins too fast.
    const btScalar speed2 = body.getAngularVelocity().length2();
    // Scales the vector and keeps its axis: with a limit of 7, a spin of 14 is multiplied by 0.5.
    if (speed2 > m_MaxAngularVelocity * m_MaxAngularVelocity && speed2 > 0)
        body.setAngularVelocity(body.getAngularVelocity() * (m_MaxAngularVelocity / std::sqrt(speed2)));
}

// ---- Mass helpers ---------------------------------------------------------------------------

namespace
{

// What one shape contributes to its actor's mass. Centre and inertia are in the actor's frame, so
// parts can be added up whatever their local poses are. The inertia already includes the density.
struct MassPart
{
    PxReal mass = 0;
    PxVec3 centre;
    btMatrix3x3 inertia{0, 0, 0, 0, 0, 0, 0, 0, 0}; // about the part's centre, in the actor frame
};

// Fills the part from the shape's geometry and local pose. Geometry without a volume formula here,
// such as a triangle mesh or a height field, gives false and leaves the part untouched, as does a
// hull without volume; the caller then skips the shape.
bool ShapeMass(const Shape& shape, PxReal density, MassPart& part)
{
    const PxGeometryHolder geometry = shape.getGeometry();
    btVector3 diagonal;
    PxReal mass;
    switch (geometry.getType())
    {
        case PxGeometryType::eSPHERE:
        {
            const PxReal r = geometry.sphere().radius;
            mass = density * 4.0f / 3.0f * float(M_PI) * r * r * r;
            diagonal = btVector3(1, 1, 1) * (0.4f * mass * r * r);
            break;
        }
        case PxGeometryType::eBOX:
        {
            const PxVec3 h = geometry.box().halfExtents;
            mass = density * 8.0f * h.x * h.y * h.z;
            // Uses half extents, hence mass / 3 rather than the usual mass / 12. Density 1 and
            // half extents (1, 2, 3) give mass 48 and an x inertia of 48 / 3 * (4 + 9) = 208.
            diagonal = btVector3(h.y * h.y + h.z * h.z, h.x * h.x + h.z * h.z, h.x * h.x + h.y * h.y) * (mass / 3.0f);
            break;
        }
        case PxGeometryType::eCAPSULE:
        {
            // A cylinder of length 2h along X with two half spheres of radius r.
            const PxReal r = geometry.capsule().radius, h = geometry.capsule().halfHeight;
            const PxReal cylinder = density * float(M_PI) * r * r * 2.0f * h;
            const PxReal spheres = density * 4.0f / 3.0f * float(M_PI) * r * r * r;
            mass = cylinder + spheres;
            const PxReal ix = cylinder * r * r * 0.5f + spheres * 0.4f * r * r;
            // The last bracket moves the half spheres out to the cylinder's ends. A half sphere's
            // centre lies 3r/8 beyond its flat face, and twice h * 3r/8 gives the 0.75 * h * r
            // term. With h = 0 the whole formula falls back to that of a sphere.
            const PxReal iyz = cylinder * (r * r / 4.0f + h * h / 3.0f) + spheres * (0.4f * r * r + h * h + 0.75f * h * r);
            diagonal = btVector3(ix, iyz, iyz);
            break;
        }
        case PxGeometryType::eCONVEXMESH:
        {
            // The scaled hull's own volume, centre and inertia, from its tetrahedra.
            const PxConvexMeshGeometry& g = geometry.convexMesh();
            Vector<PxVec3> vertices;
            // The scale may differ per axis and skew the hull, so mass data of the unscaled mesh
            // could not simply be multiplied; a temporary mesh of scaled vertices is measured
            // instead.
            for (PxU32 i = 0; i < g.convexMesh->getNbVertices(); ++i)
                vertices.push_back(g.scale.transform(g.convexMesh->getVertices()[i]));
            Vector<PxU32> triangles(g.convexMesh->getTriangles(), g.convexMesh->getTriangles() + 3 * g.convexMesh->getNbTriangles());
            ConvexMesh scaled(std::move(vertices), std::move(triangles));
            PxReal volume, inertia[9];
            PxVec3 centre;
            scaled.getMassInformation(volume, inertia, centre);
            // Written as a negation so that a NaN volume is refused as well.
            if (!(volume > 0))
                return false;
            const btMatrix3x3 rotation(ToBt(shape.getLocalPose().q));
            const btMatrix3x3 local(inertia[0], inertia[1], inertia[2], inertia[3], inertia[4], inertia[5], inertia[6], inertia[7],
                                    inertia[8]);
            // The mesh reports volume and inertia for unit density, so both are multiplied by the
            // density here. A hull's centre need not be its origin, so it is carried through the
            // local pose instead of taking the pose's position.
            part.mass = density * volume;
            part.centre = shape.getLocalPose().transform(centre);
            part.inertia = (rotation * local * rotation.transpose()).scaled(btVector3(density, density, density));
            return true;
        }
        default: return false;
    }
    // Sphere, box and capsule meet here. They are symmetric about their origin, so the centre is
    // the local position, and R D Rᵀ turns the diagonal inertia into the actor's axes.
    const btMatrix3x3 rotation(ToBt(shape.getLocalPose().q));
    part.mass = mass;
    part.centre = shape.getLocalPose().p;
    part.inertia = rotation * btMatrix3x3(diagonal.x(), 0, 0, 0, diagonal.y(), 0, 0, 0, diagonal.z()) * rotation.transpose();
    return true;
}

// Sums the simulated shapes, moves their inertia to a common centre, and splits the sum into
// principal moments and axes. A targetMass of 0 means the density decides the mass. With no usable
// shape it returns false before the body is touched. The body has to be a RigidDynamic, because it
// is cast without a check.
bool ApplyMassParts(PxRigidBody& body, PxReal density, PxReal targetMass, const PxVec3* massLocalPose)
{
    auto& dynamic = static_cast<RigidDynamic&>(body);
    PxReal total = 0;
    PxVec3 weighted;
    Vector<MassPart> parts;
    for (Shape* shape : dynamic.core().shapes)
    {
        if (!shape->getFlags().isSet(PxShapeFlag::eSIMULATION_SHAPE))
            continue;
        MassPart part;
        if (!ShapeMass(*shape, density, part))
            continue;
        total += part.mass;
        weighted += part.centre * part.mass;
        parts.push_back(part);
    }
    if (!(total > 0))
        return false;
    // The parts keep their proportions: a total of 4 and a target of 10 give 2.5, which multiplies
    // both the mass and the inertia.
    const PxReal scale = targetMass > 0 ? targetMass / total : 1.0f;
    // A given centre replaces the computed one, and the inertia is then taken about that point.
    const PxVec3 centre = massLocalPose ? *massLocalPose : weighted * (1.0f / total);
    btMatrix3x3 inertia(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (const MassPart& part : parts)
    {
        // Parallel axes: I + m (|d|² E − d dᵀ).
        const btVector3 d = ToBt(part.centre - centre);
        // A part of mass 2 at d = (1, 0, 0) adds nothing about x and 2 about each of y and z.
        const btScalar m = part.mass;
        const btMatrix3x3 shift(m * (d.dot(d) - d.x() * d.x()), -m * d.x() * d.y(), -m * d.x() * d.z(), -m * d.y() * d.x(),
                                m * (d.dot(d) - d.y() * d.y()), -m * d.y() * d.z(), -m * d.z() * d.x(), -m * d.z() * d.y(),
                                m * (d.dot(d) - d.z() * d.z()));
        inertia = inertia + part.inertia + shift;
    }
    inertia = inertia.scaled(btVector3(scale, scale, scale));
    btMatrix3x3 rotation;
    rotation.setIdentity();
    btMatrix3x3 diagonal = inertia;
    // Leaves the principal moments on the diagonal and the matching axes in the rotation; it stops
    // at the tolerance or after 32 rounds.
    diagonal.diagonalize(rotation, 1e-9f, 32);
    btQuaternion q;
    rotation.getRotation(q);
    body.setMass(total * scale);
    body.setMassSpaceInertiaTensor(PxVec3(diagonal[0][0], diagonal[1][1], diagonal[2][2]));
    // The principal axes become the body's orientation, which is what lets Bullet and addTorque
    // treat the inertia as three separate numbers. Coming last, this call also renews the
    // world-space inertia, the compound and the joints.
    body.setCMassLocalPose(PxTransform(centre, ToPx(q).getNormalized()));
    return true;
}

} // namespace

} // namespace engine

using namespace engine;

bool PxRigidBodyExt::updateMassAndInertia(PxRigidBody& body, PxReal density, const PxVec3* massLocalPose)
{
    if (!std::isfinite(density) || density <= 0)
    {
        PX_INVALID_PARAMETER("PxRigidBodyExt::updateMassAndInertia: invalid density");
        return false;
    }
    // The 0 asks for no target mass, so the density alone sets the result.
    return ApplyMassParts(body, density, 0, massLocalPose);
}

bool PxRigidBodyExt::setMassAndUpdateInertia(PxRigidBody& body, PxReal mass, const PxVec3* massLocalPose)
{
    if (!std::isfinite(mass) || mass <= 0)
    {
        PX_INVALID_PARAMETER("PxRigidBodyExt::setMassAndUpdateInertia: invalid mass");
        return false;
    }
    // The density of 1 cancels out in the scaling; it only weighs the shapes by volume.
    return ApplyMassParts(body, 1.0f, mass, massLocalPose);
}

void PxRigidBodyExt::addForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode, bool wakeup)
{
    if (!force.isFinite() || !pos.isFinite())
    {
        PX_INVALID_PARAMETER("PxRigidBodyExt::addForceAtPos: invalid force or position");
        return;
    }
    // The lever arm starts at the centre of mass in world space, not at the actor's origin. A
    // force of (0, 10, 0) applied 2 units along x from it adds a torque of (0, 0, 20); applied at
    // the centre it adds none.
    const PxVec3 centre = body.getGlobalPose().transform(body.getCMassLocalPose().p);
    body.addForce(force, mode, wakeup);
    body.addTorque((pos - centre).cross(force), mode, wakeup);
}

void PxRigidBodyExt::addForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode, bool wakeup)
{
    // Only the position is local; the force is still given in world axes.
    addForceAtPos(body, force, body.getGlobalPose().transform(pos), mode, wakeup);
}

void PxRigidBodyExt::addLocalForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode, bool wakeup)
{
    const PxTransform pose = body.getGlobalPose();
    // The force is a direction, so it is rotated but not shifted, while the position takes the
    // full pose.
    addForceAtPos(body, pose.q.rotate(force), pose.transform(pos), mode, wakeup);
}

PxVec3 PxRigidBodyExt::getVelocityAtPos(const PxRigidBody& body, const PxVec3& pos)
{
    const PxVec3 centre = body.getGlobalPose().transform(body.getCMassLocalPose().p);
    // Spin adds ω × r to the linear velocity: turning at (0, 0, 2), a point 1 unit along x from
    // the centre of mass gains (0, 2, 0).
    return body.getLinearVelocity() + body.getAngularVelocity().cross(pos - centre);
}

PxVec3 PxRigidBodyExt::getLocalVelocityAtLocalPos(const PxRigidBody& body, const PxVec3& pos)
{
    // Only the point is given in the actor's frame; the velocity returned is in world axes.
    return getVelocityAtPos(body, body.getGlobalPose().transform(pos));
}

} // namespace physx
