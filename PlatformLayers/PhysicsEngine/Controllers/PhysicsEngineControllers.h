#pragma once

// Character controllers of the 3D physics engine: capsules moved through a scene by explicit
// displacements. Threads: as PhysicsEngine.h says.

#include "PlatformLayers/PhysicsEngine/Actors/PhysicsEngineActors.h"

namespace physx
{

// ---- Character controllers --------------------------------------------------------------------
//
// A capsule moved by explicit displacements through the scene (collide and slide), not by the
// simulation. Each controller owns a kinematic actor with one capsule shape standing upright in
// the scene (user data of neither is set by the layer), so bodies collide with it; the
// controller never pushes what it touches, it reports it.
//
// A move runs three passes along the up axis (0, 1, 0): up (the displacement's upward part, plus
// the step offset while the move has a sideways part), sideways (collide and slide: each hit
// takes the displacement's component into the surface away, in the horizontal plane, so
// sliding never climbs), and down (the upward step taken back plus the downward part, plus a
// short probe for ground within reach). A sweep is the capsule grown by the contact offset: the
// controller comes to rest a contact offset (and a 0.001 skin) away from what it touches. Shapes
// the capsule already touches block only a motion into them. When the down pass ends, after the
// controller rose, on a surface steeper than the slope limit (its normal's up part below the
// limit's cosine) or on ground higher above the foot than the step offset (an edge its round
// bottom rests on), the move is made again without the step: neither is climbed. Passes shorter
// than the minimum move distance move nothing (the ground probe still runs). Hits are reported
// to the description's report callback after the move; the controller's own shape and trigger
// shapes are never hit. Climbing mode and non-walkable mode are kept: every controller climbs at
// most the step offset per move and never climbs a non-walkable slope.

struct PxExtendedVec3
{
    double x = 0, y = 0, z = 0;
    constexpr PxExtendedVec3() = default;
    constexpr PxExtendedVec3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
};

namespace PxControllerShapeType
{
enum Enum : PxI32
{
    eBOX = 0,
    eCAPSULE = 1
};
} // namespace PxControllerShapeType

namespace PxControllerNonWalkableMode
{
enum Enum : PxI32
{
    ePREVENT_CLIMBING = 0,
    ePREVENT_CLIMBING_AND_FORCE_SLIDING = 1
};
} // namespace PxControllerNonWalkableMode

namespace PxCapsuleClimbingMode
{
enum Enum : PxI32
{
    eEASY = 0,
    eCONSTRAINED = 1
};
} // namespace PxCapsuleClimbingMode

namespace PxControllerCollisionFlag
{
enum Enum : PxU8
{
    eCOLLISION_SIDES = 1,
    eCOLLISION_UP = 2,
    eCOLLISION_DOWN = 4
};
} // namespace PxControllerCollisionFlag
using PxControllerCollisionFlags = PxFlags<PxControllerCollisionFlag::Enum, PxU8>;

class PxController;
class PxControllerManager;
class PxObstacleContext;
class PxControllerBehaviorCallback;

struct PxControllerHit
{
    PxController* controller = nullptr; // the moving controller
    PxExtendedVec3 worldPos;            // the contact point
    PxVec3 worldNormal;                 // the touched surface's normal, towards the controller
    PxVec3 dir;                         // the pass's unit direction of motion
    PxReal length = 0;                  // the pass's length of motion
};

struct PxControllerShapeHit : PxControllerHit
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    PxU32 triangleIndex = 0xFFFFFFFFu;
};

struct PxControllersHit : PxControllerHit
{
    PxController* other = nullptr;
};

struct PxControllerObstacleHit : PxControllerHit
{
    const void* userData = nullptr;
};

// Called during a move, on its thread; the callbacks must not move or release controllers.
class PxUserControllerHitReport
{
public:
    virtual void onShapeHit(const PxControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const PxControllersHit& hit) = 0;
    virtual void onObstacleHit(const PxControllerObstacleHit& hit) = 0;

protected:
    virtual ~PxUserControllerHitReport() = default;
};

// Whether two controllers collide (false: the moving one passes through the other).
class PxControllerFilterCallback
{
public:
    virtual ~PxControllerFilterCallback() = default;
    virtual bool filter(const PxController& a, const PxController& b) = 0;
};

// What a move's sweeps see: the query flags (static, dynamic, pre-filter), the filter data and
// callback the pre-filter gets, and the filter of other controllers.
struct PxControllerFilters
{
    explicit PxControllerFilters(const PxFilterData* filterData = nullptr, PxQueryFilterCallback* callback = nullptr,
                                 PxControllerFilterCallback* cctFilterCallback = nullptr)
        : mFilterData(filterData)
        , mFilterCallback(callback)
        , mFilterFlags(PxQueryFlags(static_cast<PxU16>(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER)))
        , mCCTFilterCallback(cctFilterCallback)
    {
    }
    const PxFilterData* mFilterData;
    PxQueryFilterCallback* mFilterCallback;
    PxQueryFlags mFilterFlags;
    PxControllerFilterCallback* mCCTFilterCallback;
};

class PxControllerDesc
{
public:
    virtual ~PxControllerDesc() = default;
    // Scale coefficient and density at least 0, volume growth at least 1, slope limit at least 0,
    // step offset at least 0, contact offset above 0, a material and a finite position.
    virtual bool isValid() const;
    PxControllerShapeType::Enum getType() const { return mType; }

    PxExtendedVec3 position;              // the capsule's centre
    PxVec3 upDirection{0.0f, 1.0f, 0.0f}; // kept; the layer moves along (0, 1, 0)
    PxF32 slopeLimit = 0.707f;            // cosine of the steepest walkable slope; 0: any
    PxF32 invisibleWallHeight = 0.0f;     // kept
    PxF32 maxJumpHeight = 0.0f;           // kept
    PxF32 contactOffset = 0.1f;
    PxF32 stepOffset = 0.5f;
    PxF32 density = 10.0f;     // kept
    PxF32 scaleCoeff = 0.8f;   // kept: the kinematic capsule has the controller's size
    PxF32 volumeGrowth = 1.5f; // kept
    PxUserControllerHitReport* reportCallback = nullptr;
    PxControllerBehaviorCallback* behaviorCallback = nullptr; // kept
    PxControllerNonWalkableMode::Enum nonWalkableMode = PxControllerNonWalkableMode::ePREVENT_CLIMBING;
    // The sweeps are precise ones (the layer's sweeps always are; kept and read back).
    bool preciseSweeps = false;
    PxMaterial* material = nullptr;
    void* userData = nullptr;

protected:
    explicit PxControllerDesc(PxControllerShapeType::Enum type) : mType(type) {}

private:
    PxControllerShapeType::Enum mType;
};

class PxCapsuleControllerDesc : public PxControllerDesc
{
public:
    PxCapsuleControllerDesc() : PxControllerDesc(PxControllerShapeType::eCAPSULE) {}
    // The base's rules, a radius and a height above 0, and a step offset within height + 2 radius.
    bool isValid() const override;
    PxF32 radius = 0.0f;
    PxF32 height = 0.0f; // the cylinder between the two half spheres
    PxCapsuleClimbingMode::Enum climbingMode = PxCapsuleClimbingMode::eEASY;
};

class PxController
{
public:
    // Releases the controller with its actor and shape.
    virtual void release() = 0;
    virtual PxControllerShapeType::Enum getType() const = 0;
    // Moves by the displacement (see above); elapsedTime is kept (getLastElapsedTime), the layer
    // has no moving platforms to ride. Obstacles are not supported (pass null).
    virtual PxControllerCollisionFlags move(const PxVec3& disp, PxF32 minDist, PxF32 elapsedTime, const PxControllerFilters& filters,
                                            const PxObstacleContext* obstacles = nullptr) = 0;
    // Teleports the capsule's centre (no collision); false for a position that is not finite.
    virtual bool setPosition(const PxExtendedVec3& position) = 0;
    virtual const PxExtendedVec3& getPosition() const = 0;
    // The bottom of the capsule less the contact offset.
    virtual PxExtendedVec3 getFootPosition() const = 0;
    virtual PxRigidDynamic* getActor() const = 0;
    virtual void setStepOffset(PxF32 offset) = 0;
    virtual PxF32 getStepOffset() const = 0;
    virtual void setContactOffset(PxF32 offset) = 0;
    virtual PxF32 getContactOffset() const = 0;
    virtual PxF32 getSlopeLimit() const = 0;
    virtual PxVec3 getUpDirection() const = 0;
    virtual PxControllerNonWalkableMode::Enum getNonWalkableMode() const = 0;
    virtual bool getPreciseSweeps() const = 0;
    // Forgets what the last move touched (the layer keeps no cache; nothing to do).
    virtual void invalidateCache() = 0;
    virtual PxF32 getLastElapsedTime() const = 0;
    virtual PxScene* getScene() = 0;
    virtual void* getUserData() const = 0;
    virtual void setUserData(void* userData) = 0;

protected:
    virtual ~PxController() = default;
};

class PxCapsuleController : public PxController
{
public:
    // Refused (invalid parameter) for values that are not finite or not above 0.
    virtual bool setRadius(PxF32 radius) = 0;
    virtual PxF32 getRadius() const = 0;
    virtual bool setHeight(PxF32 height) = 0;
    virtual PxF32 getHeight() const = 0;
    virtual PxCapsuleClimbingMode::Enum getClimbingMode() const = 0;
};

class PxControllerManager
{
public:
    // Releases every controller, then the manager.
    virtual void release() = 0;
    virtual PxScene& getScene() const = 0;
    virtual PxU32 getNbControllers() const = 0;
    virtual PxController* getController(PxU32 index) = 0;
    // Null (invalid parameter) for a description isValid refuses, or when the actor or shape
    // cannot be made.
    virtual PxController* createController(const PxControllerDesc& desc) = 0;
    virtual void purgeControllers() = 0;
    // With recovery on (the default), a move first pushes the capsule out of shapes it overlaps.
    virtual void setOverlapRecoveryModule(bool flag) = 0;
    virtual bool getOverlapRecoveryModule() const = 0;

protected:
    virtual ~PxControllerManager() = default;
};

// Null (invalid parameter) for a scene of no SDK of the layer.
PxControllerManager* PxCreateControllerManager(PxScene& scene);

} // namespace physx
