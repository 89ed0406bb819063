#pragma once

// Queries of the 3D physics engine: hit records and callbacks, query filters, and the exact
// tests of one geometry against another (PxGeometryQuery). The scene's queries over its actors
// (PxScene::raycast, sweep, overlap) take these records. Threads: as PhysicsEngine.h says.

#include "PlatformLayers/PhysicsEngine/Geometry/PhysicsEngineGeometry.h"

namespace physx
{

class PxRigidActor;
class PxShape;

// ---- Queries --------------------------------------------------------------------------------

namespace PxHitFlag
{
enum Enum : PxU16
{
    ePOSITION = 0x1,
    eNORMAL = 0x2,
    eDISTANCE = 0x4,
    eUV = 0x8,
    eINITIAL_OVERLAP = 0x10,
    // Rays report every triangle of a mesh or height field they cross (nearest first), each its
    // own hit, in place of the nearest alone. Sweeps and overlaps ignore it.
    eMESH_MULTIPLE = 0x20,
    // Any hit of a mesh will do; the layer answers with the nearest, which is one.
    eMESH_ANY = 0x40,
    // Triangle meshes and height fields are hit from behind too; without it back faces are culled.
    eMESH_BOTH_SIDES = 0x80,
    ePRECISE_SWEEP = 0x100,
    // A sweep starting in overlap reports the penetration: negative distance, separating normal.
    eMTD = 0x200,
    eDEFAULT = 0x7
};
} // namespace PxHitFlag
using PxHitFlags = PxFlags<PxHitFlag::Enum, PxU16>;

namespace PxQueryFlag
{
enum Enum : PxU16
{
    eSTATIC = 0x1,
    eDYNAMIC = 0x2,
    ePREFILTER = 0x4,
    ePOSTFILTER = 0x8,
    eANY_HIT = 0x10,
    eNO_BLOCK = 0x20
};
} // namespace PxQueryFlag
using PxQueryFlags = PxFlags<PxQueryFlag::Enum, PxU16>;

namespace PxQueryHitType
{
enum Enum : PxI32
{
    eNONE = 0,
    eTOUCH = 1,
    eBLOCK = 2
};
} // namespace PxQueryHitType

struct PxQueryFilterData
{
    PxQueryFilterData() = default;
    explicit PxQueryFilterData(PxQueryFlags f) : flags(f) {}
    PxQueryFilterData(const PxFilterData& d, PxQueryFlags f) : data(d), flags(f) {}
    PxFilterData data;
    PxQueryFlags flags = PxQueryFlags(static_cast<PxU16>(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC));
};

struct PxQueryHit
{
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
    PxU32 faceIndex = 0xFFFFFFFFu; // the triangle of a mesh or height field, else 0xFFFFFFFF
};

struct PxLocationHit : PxQueryHit
{
    PxHitFlags flags;
    PxVec3 position;
    PxVec3 normal;
    PxReal distance = 3.4028235e38f;
};

struct PxRaycastHit : PxLocationHit
{
    PxReal u = 0, v = 0; // barycentric: position = (1 − u − v)·v0 + u·v1 + v·v2
};

struct PxSweepHit : PxLocationHit
{
};

struct PxOverlapHit : PxQueryHit
{
};

// Decides per candidate shape (before the exact test, once per shape) and per hit (after it).
class PxQueryFilterCallback
{
public:
    virtual PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor,
                                           PxHitFlags& queryFlags) = 0;
    virtual PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) = 0;
    virtual ~PxQueryFilterCallback() = default;
};

// A shape the caller expects to be hit. The layer always tests every candidate, so a cache
// changes no answer (the callers pass none).
struct PxQueryCache
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    PxU32 faceIndex = 0xFFFFFFFFu;
};

// Where a query puts its hits: the nearest blocking hit, and touching hits in a buffer the
// handler empties whenever it fills and once at the end; a handler returning false stops.
template<typename HitType>
struct PxHitCallback
{
    HitType block;
    bool hasBlock = false;
    HitType* touches;
    PxU32 maxNbTouches;
    PxU32 nbTouches = 0;
    PxHitCallback(HitType* touchBuffer, PxU32 touchCapacity) : touches(touchBuffer), maxNbTouches(touchCapacity) {}
    virtual ~PxHitCallback() = default;
    virtual bool processTouches(const HitType* buffer, PxU32 nbHits) = 0;
    virtual void finalizeQuery() {}
    bool hasAnyHits() const { return hasBlock || nbTouches > 0; }
};

// Keeps what fits: up to the buffer's capacity of touches.
template<typename HitType>
struct PxHitBuffer : PxHitCallback<HitType>
{
    explicit PxHitBuffer(HitType* touchBuffer = nullptr, PxU32 touchCapacity = 0) : PxHitCallback<HitType>(touchBuffer, touchCapacity) {}
    bool processTouches(const HitType*, PxU32) override { return false; }
    PxU32 getNbTouches() const { return this->nbTouches; }
    const HitType& getTouch(PxU32 index) const { return this->touches[index]; }
};

using PxRaycastCallback = PxHitCallback<PxRaycastHit>;
using PxSweepCallback = PxHitCallback<PxSweepHit>;
using PxOverlapCallback = PxHitCallback<PxOverlapHit>;
using PxRaycastBuffer = PxHitBuffer<PxRaycastHit>;
using PxSweepBuffer = PxHitBuffer<PxSweepHit>;
using PxOverlapBuffer = PxHitBuffer<PxOverlapHit>;

// Exact tests of one geometry at a pose.
struct PxGeometryQuery
{
    // Hits of a ray: the nearest one, or with eMESH_MULTIPLE every triangle of a mesh or height
    // field it crosses, nearest first, at most maxHits (anyHit: one is enough); a start inside a
    // solid gives distance 0 and the normal against the ray.
    static PxU32 raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry, const PxTransform& pose, PxReal maxDist,
                         PxHitFlags hitFlags, PxU32 maxHits, PxRaycastHit* rayHits, bool anyHit = false);
    // geometry0 moved along unitDir against geometry1; a start in contact gives distance 0.
    static bool sweep(const PxVec3& unitDir, PxReal maxDist, const PxGeometry& geometry0, const PxTransform& pose0,
                      const PxGeometry& geometry1, const PxTransform& pose1, PxSweepHit& sweepHit,
                      PxHitFlags hitFlags = PxHitFlags(PxHitFlag::eDEFAULT), PxReal inflation = 0.0f);
    static bool overlap(const PxGeometry& geometry0, const PxTransform& pose0, const PxGeometry& geometry1, const PxTransform& pose1);
    // Squared distance from the point to the geometry, 0 inside; negative for a geometry without
    // a solid (meshes, height fields).
    static PxReal pointDistance(const PxVec3& point, const PxGeometry& geometry, const PxTransform& pose, PxVec3* closestPoint = nullptr);
    // True when the two overlap: direction moves geometry0 out by depth.
    static bool computePenetration(PxVec3& direction, PxF32& depth, const PxGeometry& geometry0, const PxTransform& pose0,
                                   const PxGeometry& geometry1, const PxTransform& pose1);
    // Exact bounds (no margin), their extents scaled by inflation about the centre.
    static PxBounds3 getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, float inflation = 1.01f);
};

} // namespace physx
