// Character controllers: capsules moved by collide and slide over the scene's own sweeps.
#include "PlatformLayers/PhysicsEngine/Controllers/PhysicsEngineControllers.h"

#include "PlatformLayers/PhysicsEngine/Actors/ActorsInternal.h"

#include <algorithm>
#include <cmath>

namespace physx
{
namespace engine
{
namespace
{
// What a resting controller keeps between its grown capsule and a surface, so that the next
// sweep along the surface starts clear of it.
constexpr PxReal kSkin = 0.001f;
// The down pass looks this far past its motion for ground within reach.
constexpr PxReal kGroundProbe = 0.002f;
// Caps the sideways sweeps of one attempt. Motion still left after the eighth slide is dropped, so
// a tight corner cannot keep the loop going.
constexpr PxU32 kMaxSlides = 8;
// A touched surface blocks only a motion into it (normal against the direction by more than
// this).
constexpr PxReal kOpposing = -1e-3f;
// Pushing out of one shape can push into another, so recovery queries again up to this many times
// and then accepts the centre it has.
constexpr PxU32 kRecoveryPasses = 4;
// Size of the hit buffers. A sweep empties its buffer into a vector and goes on, so it is not
// limited to this count; an overlap pass handles at most this many shapes.
constexpr PxU32 kTouchBatch = 32;
// The layer's capsules lie along X; a controller stands along Y.
const PxQuat kUpright(0.0f, 0.0f, 0.70710678f, 0.70710678f);

// Narrows to PxReal, in which all sweeps and pushes are computed. A move widens its result back,
// so digits beyond PxReal do not survive it.
PxVec3 ToVec(const PxExtendedVec3& p) { return PxVec3(static_cast<PxReal>(p.x), static_cast<PxReal>(p.y), static_cast<PxReal>(p.z)); }
PxExtendedVec3 ToExtended(const PxVec3& p) { return PxExtendedVec3(p.x, p.y, p.z); }
bool IsFinite(const PxExtendedVec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
// NaN and infinity both fail, which a plain v > 0 would not ensure for infinity.
bool IsPositive(PxReal v) { return std::isfinite(v) && v > 0; }

// Dereferences the shape's actor, so it is only for attached shapes, such as those a scene query
// returns.
PxTransform ShapeWorldPose(const PxShape& shape) { return shape.getActor()->getGlobalPose() * shape.getLocalPose(); }
} // namespace

class ControllerManager;

// A controller is a position plus a kinematic actor that follows it. The motion comes from scene
// queries with a capsule grown by the contact offset; the actor is only placed afterwards, so that
// other bodies and queries meet it.
class CapsuleController final : public PxCapsuleController
{
public:
    CapsuleController(ControllerManager& manager, const PxCapsuleControllerDesc& desc, PxRigidDynamic& actor, PxShape& shape);
    ~CapsuleController() override;

    // Deletes the object after taking it out of the manager, so the pointer is dead once this
    // returns.
    void release() override;
    PxControllerShapeType::Enum getType() const override { return PxControllerShapeType::eCAPSULE; }
    PxControllerCollisionFlags move(const PxVec3& disp, PxF32 minDist, PxF32 elapsedTime, const PxControllerFilters& filters,
                                    const PxObstacleContext* obstacles) override;
    bool setPosition(const PxExtendedVec3& position) override;
    const PxExtendedVec3& getPosition() const override { return m_Position; }
    PxExtendedVec3 getFootPosition() const override
    {
        // The height covers only the part between the two end spheres' centres, so the radius is
        // added to its half. With y 1.0, height 1.0, radius 0.3 and contact offset 0.1 the foot is
        // at 1.0 - 0.9 = 0.1.
        return PxExtendedVec3(m_Position.x, m_Position.y - (m_Height * 0.5f + m_Radius + m_ContactOffset), m_Position.z);
    }
    PxRigidDynamic* getActor() const override { return m_Actor; }
    void setStepOffset(PxF32 offset) override;
    PxF32 getStepOffset() const override { return m_StepOffset; }
    void setContactOffset(PxF32 offset) override;
    PxF32 getContactOffset() const override { return m_ContactOffset; }
    PxF32 getSlopeLimit() const override { return m_SlopeLimit; }
    // Fixed to +Y by the constructor. The up and down passes and the upright rotation assume Y as
    // well, so changing m_Up alone would not turn the controller.
    PxVec3 getUpDirection() const override { return m_Up; }
    PxControllerNonWalkableMode::Enum getNonWalkableMode() const override { return m_NonWalkableMode; }
    bool getPreciseSweeps() const override { return m_PreciseSweeps; }
    // Empty because no geometry is kept between moves: each sweep and overlap asks the scene
    // again.
    void invalidateCache() override {}
    PxF32 getLastElapsedTime() const override { return m_LastElapsed; }
    PxScene* getScene() override;
    void* getUserData() const override { return m_UserData; }
    void setUserData(void* userData) override { m_UserData = userData; }
    bool setRadius(PxF32 radius) override;
    PxF32 getRadius() const override { return m_Radius; }
    bool setHeight(PxF32 height) override;
    PxF32 getHeight() const override { return m_Height; }
    PxCapsuleClimbingMode::Enum getClimbingMode() const override { return m_ClimbingMode; }

    const PxShape* shape() const { return m_Shape; }
    // The manager's part of a release: the actor leaves the scene and goes.
    void destroy();

private:
    struct Contact
    {
        // Distance the grown capsule can travel before touching, at least 0; callers subtract
        // kSkin themselves.
        PxReal distance = 0;
        PxVec3 normal;
        PxVec3 position;
        PxShape* shape = nullptr;
        PxRigidActor* actor = nullptr;
    };
    // A contact held back until the move is settled, with the direction and length of the sweep
    // that met it. It lets a discarded attempt leave no trace in the user's report.
    struct PendingHit
    {
        Contact contact;
        PxVec3 dir;
        PxReal length = 0;
    };
    // Outcome of one try at the move. It is returned by value and touches neither m_Position nor
    // the actor, so move can throw it away and try again.
    struct Attempt
    {
        PxVec3 position;
        PxControllerCollisionFlags flags;
        bool grounded = false;
        // This and groundPoint are meaningful only when grounded is true.
        PxVec3 groundNormal;
        PxVec3 groundPoint;
    };
    class Filter;
    struct Touches final : PxSweepCallback
    {
        explicit Touches(Vector<PxSweepHit>& all) : PxSweepCallback(buffer, kTouchBatch), collected(all) {}
        bool processTouches(const PxSweepHit* hits, PxU32 count) override
        {
            // The buffer is reused for the next batch, so the hits are copied out here; returning
            // true asks the query to continue.
            collected.insert(collected.end(), hits, hits + count);
            return true;
        }
        PxSweepHit buffer[kTouchBatch];
        Vector<PxSweepHit>& collected;
    };

    // Only the radius grows, which widens the capsule by the contact offset in every direction,
    // its ends included. This matches the extent used for the foot position.
    PxCapsuleGeometry sweptGeometry() const { return PxCapsuleGeometry(m_Radius + m_ContactOffset, m_Height * 0.5f); }
    // The nearest surface the grown capsule at centre meets moving along dir within distance
    // and that blocks that motion.
    bool sweep(const PxVec3& centre, const PxVec3& dir, PxReal distance, Filter& filter, const PxQueryFilterData& data, Contact& out);
    // Runs the up, sideways and down passes from start. It appends to m_Hits without clearing it,
    // which is the caller's task.
    Attempt attempt(const PxVec3& start, const PxVec3& disp, PxReal lift, PxF32 minDist, Filter& filter, const PxQueryFilterData& data);
    PxVec3 recover(const PxVec3& start, Filter& filter, const PxQueryFilterData& data);
    void placeActor();

    ControllerManager& m_Manager;
    // Owned by the controller and released in destroy, which sets it to null.
    PxRigidDynamic* m_Actor;
    PxShape* m_Shape;
    // Centre of the capsule and the master copy of the position: the actor's pose is written from
    // it and not read back.
    PxExtendedVec3 m_Position;
    PxVec3 m_Up;
    PxF32 m_SlopeLimit;
    PxF32 m_ContactOffset;
    PxF32 m_StepOffset;
    PxF32 m_Radius;
    PxF32 m_Height;
    PxF32 m_LastElapsed = 0;
    PxControllerNonWalkableMode::Enum m_NonWalkableMode;
    PxCapsuleClimbingMode::Enum m_ClimbingMode;
    bool m_PreciseSweeps;
    PxUserControllerHitReport* m_Report;
    void* m_UserData;
    // Scratch list for sweep, a member so that its capacity is reused; the contents last until the
    // next sweep.
    Vector<PxSweepHit> m_SweepHits;
    // Contacts of the current attempt in the order they were met. It is empty between moves.
    Vector<PendingHit> m_Hits;
};

// Owns the controllers of one scene. The controllers keep a reference to it, so its destructor
// releases them while the lists they unregister from still exist.
class ControllerManager final : public PxControllerManager
{
public:
    explicit ControllerManager(PxScene& scene) : m_Scene(scene) {}
    ~ControllerManager() override { purgeControllers(); }

    void release() override { Delete(this); }
    PxScene& getScene() const override { return m_Scene; }
    PxU32 getNbControllers() const override { return static_cast<PxU32>(m_Controllers.size()); }
    PxController* getController(PxU32 index) override { return index < m_Controllers.size() ? m_Controllers[index] : nullptr; }
    PxController* createController(const PxControllerDesc& desc) override;
    void purgeControllers() override
    {
        // release calls forget, which removes the entry, so the vector shrinks by one each round
        // and the loop ends.
        while (!m_Controllers.empty())
            m_Controllers.back()->release();
    }
    void setOverlapRecoveryModule(bool flag) override { m_Recovery = flag; }
    bool getOverlapRecoveryModule() const override { return m_Recovery; }

    // Null for an actor that is not a controller's. The filter and the hit report use this to tell
    // controllers from ordinary shapes.
    const CapsuleController* controllerOf(const PxRigidActor* actor) const
    {
        const auto found = m_ByActor.find(actor);
        return found != m_ByActor.end() ? found->second : nullptr;
    }
    void forget(CapsuleController& controller)
    {
        // The map key is the controller's actor, so this has to run before destroy sets that
        // pointer to null.
        m_ByActor.erase(controller.getActor());
        m_Controllers.erase(std::remove(m_Controllers.begin(), m_Controllers.end(), &controller), m_Controllers.end());
    }

private:
    PxScene& m_Scene;
    Vector<CapsuleController*> m_Controllers;
    // Mirrors m_Controllers, keyed by actor. Both are filled in createController and emptied in
    // forget, and must change together.
    HashMap<const PxRigidActor*, CapsuleController*> m_ByActor;
    bool m_Recovery = true;
};

// The move's pre-filter: never the own shape or a trigger, then the caller's pre-filter, then the filter of
// other controllers. Accepted shapes are touches, so that the move sees every one in reach.
class CapsuleController::Filter final : public PxQueryFilterCallback
{
public:
    Filter(const CapsuleController& self, const ControllerManager& manager, const PxControllerFilters& filters)
        : m_Self(self)
        , m_Manager(manager)
        , m_Filters(filters)
    {
    }
    // A shape is dropped as soon as one test says so, and the cheap own-shape and trigger tests
    // come first, so the user's callbacks never see those shapes.
    PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor,
                                   PxHitFlags& queryFlags) override
    {
        // Triggers report overlaps; they never stop a controller.
        if (shape == m_Self.shape() || shape->getFlags().isSet(PxShapeFlag::eTRIGGER_SHAPE))
            return PxQueryHitType::eNONE;
        // Only eNONE from the caller counts. Its block and touch answers both end as a touch
        // below.
        if (m_Filters.mFilterCallback != nullptr && m_Filters.mFilterFlags.isSet(PxQueryFlag::ePREFILTER) &&
            m_Filters.mFilterCallback->preFilter(filterData, shape, actor, queryFlags) == PxQueryHitType::eNONE)
            return PxQueryHitType::eNONE;
        if (const CapsuleController* other = m_Manager.controllerOf(actor))
            if (m_Filters.mCCTFilterCallback != nullptr && !m_Filters.mCCTFilterCallback->filter(m_Self, *other))
                return PxQueryHitType::eNONE;
        // A blocking answer would end the query at the nearest shape, which may be one the motion
        // only slides along or leaves. As touches all shapes arrive, and sweep picks the nearest
        // one that opposes the motion.
        return PxQueryHitType::eTOUCH;
    }
    // The query flags built in move request only the pre-filter, so this just satisfies the
    // interface.
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eTOUCH; }

private:
    const CapsuleController& m_Self;
    const ControllerManager& m_Manager;
    const PxControllerFilters& m_Filters;
};

CapsuleController::CapsuleController(ControllerManager& manager, const PxCapsuleControllerDesc& desc, PxRigidDynamic& actor, PxShape& shape)
    : m_Manager(manager)
    , m_Actor(&actor)
    , m_Shape(&shape)
    , m_Position(desc.position)
    , m_Up(0.0f, 1.0f, 0.0f)
    , m_SlopeLimit(desc.slopeLimit)
    , m_ContactOffset(desc.contactOffset)
    , m_StepOffset(desc.stepOffset)
    , m_Radius(desc.radius)
    , m_Height(desc.height)
    , m_NonWalkableMode(desc.nonWalkableMode)
    , m_ClimbingMode(desc.climbingMode)
    , m_PreciseSweeps(desc.preciseSweeps)
    , m_Report(desc.reportCallback)
    , m_UserData(desc.userData)
{
}

CapsuleController::~CapsuleController() = default;

void CapsuleController::destroy()
{
    // The actor leaves the scene before it is released; one without a scene is released directly.
    if (PxScene* scene = m_Actor->getScene())
        scene->removeActor(*m_Actor, true);
    m_Actor->release();
    m_Actor = nullptr;
    m_Shape = nullptr;
}

void CapsuleController::release()
{
    // Order matters: forget needs the actor pointer, destroy clears it, and Delete ends the
    // object.
    m_Manager.forget(*this);
    destroy();
    Delete(this);
}

PxScene* CapsuleController::getScene() { return &m_Manager.getScene(); }

// The actor keeps an identity rotation because the shape's local pose already stands the capsule
// upright.
void CapsuleController::placeActor() { m_Actor->setGlobalPose(PxTransform(ToVec(m_Position)), true); }

bool CapsuleController::setPosition(const PxExtendedVec3& position)
{
    if (!IsFinite(position))
    {
        PX_INVALID_PARAMETER("PxController::setPosition: the position is not finite");
        return false;
    }
    // A teleport: nothing is swept, so the new place may overlap geometry. The next move pushes
    // the capsule out if overlap recovery is on.
    m_Position = position;
    placeActor();
    return true;
}

void CapsuleController::setStepOffset(PxF32 offset)
{
    // 0 is allowed and switches stepping off in move.
    if (!std::isfinite(offset) || offset < 0)
    {
        PX_INVALID_PARAMETER("PxController::setStepOffset: the offset must be at least 0");
        return;
    }
    m_StepOffset = offset;
}

void CapsuleController::setContactOffset(PxF32 offset)
{
    if (!IsPositive(offset))
    {
        PX_INVALID_PARAMETER("PxController::setContactOffset: the offset must be above 0");
        return;
    }
    m_ContactOffset = offset;
}

bool CapsuleController::setRadius(PxF32 radius)
{
    if (!IsPositive(radius))
    {
        PX_INVALID_PARAMETER("PxCapsuleController::setRadius: the radius must be above 0");
        return false;
    }
    // The centre stays where it is, so the foot moves: going from radius 0.3 to 0.4 lowers it by
    // 0.1. A caller who wants the feet to stay must also set the position.
    m_Radius = radius;
    m_Shape->setGeometry(PxCapsuleGeometry(m_Radius, m_Height * 0.5f));
    return true;
}

bool CapsuleController::setHeight(PxF32 height)
{
    if (!IsPositive(height))
    {
        PX_INVALID_PARAMETER("PxCapsuleController::setHeight: the height must be above 0");
        return false;
    }
    // Here too the centre is fixed. Height 1.0 to 2.0 lowers the foot by 0.5 and raises the top by
    // as much.
    m_Height = height;
    m_Shape->setGeometry(PxCapsuleGeometry(m_Radius, m_Height * 0.5f));
    return true;
}

// Collects all touches along the path, then picks the nearest that faces the motion. out is
// written only when the result is true.
bool CapsuleController::sweep(const PxVec3& centre, const PxVec3& dir, PxReal distance, Filter& filter, const PxQueryFilterData& data,
                              Contact& out)
{
    m_SweepHits.clear();
    Touches touches(m_SweepHits);
    const PxCapsuleGeometry geometry = sweptGeometry();
    const PxTransform pose(centre, kUpright);
    m_Manager.getScene().sweep(geometry, pose, dir, distance, touches, PxHitFlags(PxHitFlag::eDEFAULT), data, &filter);
    bool found = false;
    for (const PxSweepHit& hit : m_SweepHits)
    {
        Contact contact;
        contact.shape = hit.shape;
        contact.actor = hit.actor;
        contact.position = hit.position;
        // Keeps an initial overlap at 0, so that distance comparisons and advances never see a
        // negative value.
        contact.distance = std::max(hit.distance, 0.0f);
        contact.normal = hit.normal;
        PxVec3 away;
        PxF32 depth = 0;
        // Already overlapping (the sweep's normal then only faces the motion): the way out of
        // the shape says whether the motion goes into it.
        if (hit.distance <= 0 &&
            PxGeometryQuery::computePenetration(away, depth, geometry, pose, hit.shape->getGeometry().any(), ShapeWorldPose(*hit.shape)))
        {
            contact.normal = away;
            // The point on the grown radius around the capsule's centre opposite the way out,
            // standing in for the sweep's own contact point.
            contact.position = centre - away * (m_Radius + m_ContactOffset);
        }
        // Standing on a floor and moving sideways gives a dot product of 0, so the floor does not
        // block; a wall met head on gives -1 and does. Written as a negated less-than, the test
        // also skips a NaN normal.
        if (!(contact.normal.dot(dir) < kOpposing))
            continue;
        // Strictly less, so among equal distances the first hit reported stays.
        if (!found || contact.distance < out.distance)
        {
            out = contact;
            found = true;
        }
    }
    return found;
}

// Pushes the grown capsule out of whatever it overlaps and returns the new centre; with no overlap
// the start comes back unchanged.
PxVec3 CapsuleController::recover(const PxVec3& start, Filter& filter, const PxQueryFilterData& data)
{
    PxVec3 centre = start;
    const PxCapsuleGeometry geometry = sweptGeometry();
    for (PxU32 pass = 0; pass < kRecoveryPasses; ++pass)
    {
        PxOverlapHit buffer[kTouchBatch];
        PxOverlapBuffer overlaps(buffer, kTouchBatch);
        const PxTransform pose(centre, kUpright);
        m_Manager.getScene().overlap(geometry, pose, overlaps, data, &filter);
        bool moved = false;
        for (PxU32 i = 0; i < overlaps.getNbTouches(); ++i)
        {
            const PxShape* shape = overlaps.getTouch(i).shape;
            PxVec3 away;
            PxF32 depth = 0;
            // Measured at the current centre, not at the pose of the overlap query. If two floor
            // pieces both overlap by 0.01, the first push of 0.011 clears both and the second adds
            // nothing.
            if (PxGeometryQuery::computePenetration(away, depth, geometry, PxTransform(centre, kUpright), shape->getGeometry().any(),
                                                    ShapeWorldPose(*shape)) &&
                depth > 0)
            {
                // The extra kSkin leaves a gap, so the sweeps that follow do not begin in contact.
                centre += away * (depth + kSkin);
                moved = true;
            }
        }
        // A pass without a push means the place is clear, and further queries would give the same
        // answer.
        if (!moved)
            break;
    }
    return centre;
}

CapsuleController::Attempt CapsuleController::attempt(const PxVec3& start, const PxVec3& disp, PxReal lift, PxF32 minDist, Filter& filter,
                                                      const PxQueryFilterData& data)
{
    Attempt result;
    PxVec3 p = start;
    const PxReal upwards = std::max(disp.y, 0.0f);
    const PxReal downwards = std::max(-disp.y, 0.0f);

    // Up: the displacement's rise and the step.
    PxReal lifted = 0;
    // A rise below minDist is skipped unless a step is being tried. With disp.y 0.2 and lift 0.5
    // the sweep covers 0.7; with no lift and no rise the pass does nothing.
    if (const PxReal rise = upwards + lift; rise > 0 && (upwards == 0 || upwards >= minDist || lift > 0))
    {
        const PxVec3 up(0.0f, 1.0f, 0.0f);
        Contact contact;
        PxReal advance = rise;
        // The sweep reaches kSkin further than the motion, so a ceiling that would end up closer
        // than the skin is found too.
        if (sweep(p, up, rise + kSkin, filter, data, contact) && contact.distance - kSkin < rise)
        {
            advance = std::max(contact.distance - kSkin, 0.0f);
            m_Hits.push_back({contact, up, rise});
            // Reports a ceiling only if it cut the requested rise. One that merely shortened the
            // step is still recorded as a hit, but sets no flag.
            if (advance < upwards)
                result.flags |= PxControllerCollisionFlags(PxControllerCollisionFlag::eCOLLISION_UP);
        }
        p += up * advance;
        // Only the part above the requested rise counts as step and is taken back later. With lift
        // 0.5 under a ceiling that stops it at 0.3, and disp.y 0, lifted is 0.3.
        lifted = std::max(advance - upwards, 0.0f);
    }

    // Sideways: collide and slide in the horizontal plane.
    PxVec3 remaining(disp.x, 0.0f, disp.z);
    // The original horizontal direction, kept to judge later slides against.
    const PxVec3 wanted = remaining;
    for (PxU32 slide = 0; slide < kMaxSlides; ++slide)
    {
        const PxReal length = remaining.magnitude();
        // Checked on every round, so a remainder that sliding has made shorter than minDist ends
        // the pass too.
        if (length <= 1e-6f || length < minDist)
            break;
        const PxVec3 dir = remaining * (1.0f / length);
        Contact contact;
        if (!sweep(p, dir, length + kSkin, filter, data, contact) || contact.distance - kSkin >= length)
        {
            p += remaining;
            break;
        }
        const PxReal advance = std::max(contact.distance - kSkin, 0.0f);
        p += dir * advance;
        m_Hits.push_back({contact, dir, length});
        result.flags |= PxControllerCollisionFlags(PxControllerCollisionFlag::eCOLLISION_SIDES);
        PxVec3 rest = dir * (length - advance);
        // The normal's vertical part is dropped so that a slope cannot turn sideways motion into a
        // climb; height is gained only through the up pass.
        PxVec3 across(contact.normal.x, 0.0f, contact.normal.z);
        // A purely vertical normal gives no horizontal direction to slide along, and normalizing
        // it would divide by about zero.
        if (across.magnitude() <= 1e-6f)
            break;
        across = across.getNormalized();
        // Removes the part of the rest that runs into the surface. A rest of (0.6, 0, 0) against
        // normal (-0.6, 0, 0.8) gives into -0.36 and leaves (0.384, 0, 0.288), which runs along
        // the wall.
        const PxReal into = rest.dot(across);
        if (into < 0)
            rest -= across * into;
        // Never back against the move.
        if (rest.dot(wanted) <= 0)
            break;
        remaining = rest;
    }

    // Down: the step taken back, the displacement's fall, and the ground within reach.
    const PxReal fall = lifted + downwards;
    const PxVec3 down(0.0f, -1.0f, 0.0f);
    Contact contact;
    PxReal advance = fall;
    // Looks for ground even when fall is 0, so a controller at rest or walking on the level still
    // reports that it stands on something.
    if (sweep(p, down, fall + kGroundProbe + kSkin, filter, data, contact) && contact.distance - kSkin <= fall + kGroundProbe)
    {
        // Clamped to fall, so ground found only by the probe does not pull the capsule down. With
        // fall 0 and a contact at 0.002 the advance is 0, yet grounded is set.
        advance = std::min(std::max(contact.distance - kSkin, 0.0f), fall);
        m_Hits.push_back({contact, down, fall});
        result.flags |= PxControllerCollisionFlags(PxControllerCollisionFlag::eCOLLISION_DOWN);
        result.grounded = true;
        result.groundNormal = contact.normal;
        result.groundPoint = contact.position;
    }
    p += down * advance;
    result.position = p;
    return result;
}

// Recovers from overlaps, tries the move with a step if allowed, repeats it without the step if
// that ended badly, then places the actor and reports the hits. Rejected input leaves the position
// unchanged and returns no flags.
PxControllerCollisionFlags CapsuleController::move(const PxVec3& disp, PxF32 minDist, PxF32 elapsedTime, const PxControllerFilters& filters,
                                                   const PxObstacleContext*)
{
    // Stored for getLastElapsedTime only; the displacement is taken as given and not scaled by
    // time.
    m_LastElapsed = elapsedTime;
    if (!disp.isFinite() || !std::isfinite(minDist))
    {
        PX_INVALID_PARAMETER("PxController::move: the displacement is not finite");
        return PxControllerCollisionFlags();
    }
    Filter filter(*this, m_Manager, filters);
    // Takes only the static and dynamic choice from the caller and always adds the pre-filter,
    // without which the sweeps would hit the controller's own shape. The filter itself checks
    // whether the caller wanted its callback used.
    const PxQueryFlags queryFlags(static_cast<PxU16>(
        (static_cast<PxU16>(filters.mFilterFlags) & (PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC)) | PxQueryFlag::ePREFILTER));
    const PxQueryFilterData data(filters.mFilterData != nullptr ? *filters.mFilterData : PxFilterData(), queryFlags);

    PxVec3 start = ToVec(m_Position);
    if (m_Manager.getOverlapRecoveryModule())
        start = recover(start, filter, data);
    const PxReal sideways = PxVec3(disp.x, 0.0f, disp.z).magnitude();
    // A step needs real sideways motion, so standing still, falling or jumping straight up does
    // not lift the capsule.
    const bool step = m_StepOffset > 0 && sideways > 1e-6f && sideways >= minDist;
    m_Hits.clear();
    Attempt result = attempt(start, disp, step ? m_StepOffset : 0.0f, minDist, filter, data);
    // Risen onto a surface too steep to walk, or onto ground higher above the foot than the step
    // offset (an edge the capsule's round bottom came to rest on): the move again without the
    // step.
    const PxReal foot = start.y - (m_Height * 0.5f + m_Radius + m_ContactOffset);
    // Compares cosines: a limit of 0.707 is about 45 degrees, so ground at 60 degrees, with normal
    // y 0.5, is too steep. A limit of 0 turns the test off.
    const bool tooSteep = m_SlopeLimit > 0 && result.groundNormal.dot(m_Up) < m_SlopeLimit;
    // With step offset 0.3 and the foot starting at 0, ground touched at 0.35 exceeds 0.301 and
    // the step is refused.
    const bool tooHigh = result.groundPoint.y - foot > m_StepOffset + kSkin;
    if (step && result.grounded && (tooSteep || tooHigh) && result.position.y > start.y + kSkin)
    {
        // Drops the contacts of the refused step, so the report covers only the motion really
        // made.
        m_Hits.clear();
        result = attempt(start, disp, 0.0f, minDist, filter, data);
    }
    m_Position = ToExtended(result.position);
    // The actor is placed before the report, so callbacks see the controller at its new position.
    placeActor();

    if (m_Report != nullptr)
    {
        for (const PendingHit& pending : m_Hits)
        {
            const Contact& c = pending.contact;
            // A hit on another controller of this manager goes to onControllerHit, everything else
            // to onShapeHit; no contact is reported both ways.
            if (const CapsuleController* other = m_Manager.controllerOf(c.actor))
            {
                PxControllersHit hit;
                hit.controller = this;
                hit.worldPos = ToExtended(c.position);
                hit.worldNormal = c.normal;
                hit.dir = pending.dir;
                hit.length = pending.length;
                hit.other = const_cast<CapsuleController*>(other);
                m_Report->onControllerHit(hit);
            }
            else
            {
                PxControllerShapeHit hit;
                hit.controller = this;
                hit.worldPos = ToExtended(c.position);
                hit.worldNormal = c.normal;
                hit.dir = pending.dir;
                hit.length = pending.length;
                hit.shape = c.shape;
                hit.actor = c.actor;
                m_Report->onShapeHit(hit);
            }
        }
    }
    m_Hits.clear();
    return result.flags;
}

// Builds the kinematic actor, its shape and the controller, and joins the scene and the lists
// last. A failure before that returns null with nothing registered, and only the actor has to be
// released.
PxController* ControllerManager::createController(const PxControllerDesc& desc)
{
    if (desc.getType() != PxControllerShapeType::eCAPSULE || !desc.isValid())
    {
        PX_INVALID_PARAMETER("PxControllerManager::createController: invalid controller description");
        return nullptr;
    }
    // The type was checked above, which makes this downcast valid.
    const PxCapsuleControllerDesc& capsule = static_cast<const PxCapsuleControllerDesc&>(desc);
    Physics* sdk = TheSdk();
    if (sdk == nullptr)
        return nullptr;
    PxRigidDynamic* actor = sdk->createRigidDynamic(PxTransform(ToVec(desc.position)));
    if (actor == nullptr)
        return nullptr;
    // Kinematic, so gravity and contacts do not move the actor; its pose comes from placeActor.
    actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    // The shape has the true radius. The contact offset is added only to the geometry used in
    // queries.
    PxShape* shape = actor->createShape(PxCapsuleGeometry(capsule.radius, capsule.height * 0.5f), *desc.material);
    if (shape == nullptr)
    {
        actor->release();
        return nullptr;
    }
    shape->setLocalPose(PxTransform(kUpright));
    shape->setContactOffset(desc.contactOffset);
    CapsuleController* controller = New<CapsuleController>(*this, capsule, *actor, *shape);
    if (controller == nullptr)
    {
        actor->release();
        return nullptr;
    }
    m_Scene.addActor(*actor);
    m_Controllers.push_back(controller);
    // From here on other controllers' moves recognize this actor as a controller and can apply
    // their controller filter.
    m_ByActor[actor] = controller;
    return controller;
}
} // namespace engine

bool PxControllerDesc::isValid() const
{
    // Written as conditions that must hold, so a NaN in any of these numbers fails its comparison
    // and makes the description invalid.
    return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) && scaleCoeff >= 0 && volumeGrowth >= 1 &&
           density >= 0 && slopeLimit >= 0 && stepOffset >= 0 && contactOffset > 0 && material != nullptr;
}

bool PxCapsuleControllerDesc::isValid() const
{
    // The step may be at most the capsule's full height: height 1.0 and radius 0.3 allow up to
    // 1.6.
    return PxControllerDesc::isValid() && engine::IsPositive(radius) && engine::IsPositive(height) && stepOffset <= height + radius * 2.0f;
}

// The caller owns the manager and ends it with release, which also releases its remaining
// controllers.
PxControllerManager* PxCreateControllerManager(PxScene& scene) { return engine::New<engine::ControllerManager>(scene); }
} // namespace physx
