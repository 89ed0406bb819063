/*
 * Answers ray, sweep and overlap queries in two stages: the Bullet broad phase yields candidate
 * actors, then their shapes go through the query flags, the pre-filter, the exact test and the
 * post-filter. Accepted hits gather in a Collector and reach the caller's callback only once the
 * candidate loop has ended, because the nearest block decides which touches survive. Batched rays
 * and whole-body sweeps are built on top of these scene queries. A batch replays its queued rays
 * into result memory owned by the caller, while a body sweep runs one scene sweep per shape and
 * merges the answers. Both put a filter object of their own between the scene and the caller's
 * filter.
 */
#include "PlatformLayers/PhysicsEngine/Actors/ActorsInternal.h"

#include <algorithm>

namespace physx
{
namespace engine
{

// ---- Scene queries --------------------------------------------------------------------------

namespace
{

// Gathers actors only; shapes are filtered and tested after the tree walk has finished, so user
// filter callbacks never run inside Bullet's traversal.
struct Candidates final : btBroadphaseAabbCallback
{
    bool process(const btBroadphaseProxy* proxy) override
    {
        // m_clientObject is a void pointer, so these casts hold only while each proxy stores a
        // btCollisionObject whose user pointer is an ActorCore or null. Objects with a null user
        // pointer are skipped.
        if (auto* actor = static_cast<ActorCore*>(static_cast<btCollisionObject*>(proxy->m_clientObject)->getUserPointer()))
            actors.push_back(actor);
        return true;
    }
    Vector<ActorCore*> actors;
};

// Same gathering as Candidates, but rayTest needs this base class, whose inverse direction, signs
// and maximum length the caller must fill in before the walk.
struct RayCandidates final : btBroadphaseRayCallback
{
    bool process(const btBroadphaseProxy* proxy) override
    {
        if (auto* actor = static_cast<ActorCore*>(static_cast<btCollisionObject*>(proxy->m_clientObject)->getUserPointer()))
            actors.push_back(actor);
        return true;
    }
    Vector<ActorCore*> actors;
};

// What every query does with each candidate shape: the flags' and the pre-filter's say, the
// exact test, the post-filter, then the block and touch bookkeeping.
template<typename Hit>
struct Collector
{
    Collector(const PxQueryFilterData& data, PxQueryFilterCallback* call) : filterData(data), filter(call) {}

    // Decides a shape's hit type before the costly exact test. With no pre-filter in play the
    // answer is eBLOCK. The filter receives flags by reference and may change them, so callers
    // pass a copy made for this one shape.
    PxQueryHitType::Enum preType(Shape& shape, PxHitFlags& flags) const
    {
        if (!shape.getFlags().isSet(PxShapeFlag::eSCENE_QUERY_SHAPE))
            return PxQueryHitType::eNONE;
        const bool isStatic = !shape.actor().isDynamic();
        if (!filterData.flags.isSet(isStatic ? PxQueryFlag::eSTATIC : PxQueryFlag::eDYNAMIC))
            return PxQueryHitType::eNONE;
        PxQueryHitType::Enum type = PxQueryHitType::eBLOCK;
        if (filter && filterData.flags.isSet(PxQueryFlag::ePREFILTER))
            type = filter->preFilter(filterData.data, &shape, &shape.actor().self, flags);
        return type;
    }

    // Records one exact hit. The post-filter's answer replaces the earlier type entirely, so a
    // shape pre-filtered as a touch can still end up as the block. eNO_BLOCK is applied after the
    // filter, which keeps eNONE able to drop a hit.
    void add(Hit hit, PxQueryHitType::Enum type)
    {
        if (filter && filterData.flags.isSet(PxQueryFlag::ePOSTFILTER))
            type = filter->postFilter(filterData.data, hit);
        if (type == PxQueryHitType::eNONE)
            return;
        if (filterData.flags.isSet(PxQueryFlag::eNO_BLOCK))
            type = PxQueryHitType::eTOUCH;
        if (type == PxQueryHitType::eBLOCK)
        {
            // Candidates arrive in no distance order, so each block is compared with the best so
            // far: blocks at 7, 3 and 5 leave the one at 3. On a tie the first one found stays.
            if (!hasBlock || hit.distance < block.distance)
            {
                block = hit;
                hasBlock = true;
            }
            // Only a block ends the search early. The query loops read done after each hit and
            // leave all their levels.
            if (filterData.flags.isSet(PxQueryFlag::eANY_HIT))
                done = true;
        }
        else
        {
            // Touches are kept even when they lie behind the current block; deliver() drops them
            // once the final block is known.
            touches.push_back(hit);
        }
    }

    // Hands the gathered hits to the caller: the block first, then touches in batches no larger
    // than the caller's buffer. With room for 2 and 5 visible touches, processTouches is called
    // with 2, 2 and 1. Touches come in the order they were found, not sorted by distance.
    bool deliver(PxHitCallback<Hit>& callback)
    {
        callback.hasBlock = hasBlock;
        if (hasBlock)
            callback.block = block;
        callback.nbTouches = 0;
        bool stopped = false;
        for (const Hit& touch : touches)
        {
            // Touches beyond the nearest block are hidden by it; overlaps carry no distance.
            if constexpr (!std::is_same_v<Hit, PxOverlapHit>)
                if (hasBlock && touch.distance > block.distance)
                    continue;
            // Without this exit, a callback with no touch buffer would match the full-buffer test
            // below as 0 == 0, and a touch could then be written to storage that does not exist.
            if (callback.maxNbTouches == 0)
                break;
            // The buffer is flushed only when another touch is waiting for room, so an exactly
            // full last batch is left for the call after the loop.
            if (callback.nbTouches == callback.maxNbTouches)
            {
                if (!callback.processTouches(callback.touches, callback.nbTouches))
                {
                    stopped = true;
                    break;
                }
                callback.nbTouches = 0;
            }
            callback.touches[callback.nbTouches++] = touch;
        }
        // Sends the last batch unless the callback has already asked to stop. nbTouches keeps that
        // batch's count, which hasAnyHits() then sees.
        if (!stopped && callback.nbTouches > 0)
            callback.processTouches(callback.touches, callback.nbTouches);
        callback.finalizeQuery();
        return callback.hasAnyHits();
    }

    // Held by reference, so the filter data must outlive the collector; each query keeps the
    // collector on its own stack.
    const PxQueryFilterData& filterData;
    PxQueryFilterCallback* filter;
    Hit block;
    bool hasBlock = false;
    bool done = false;
    Vector<Hit> touches;
};

template<typename Hit>
void FillHit(Hit& hit, Shape& shape, PxHitFlags flags)
{
    hit.shape = &shape;
    hit.actor = &shape.actor().self;
    // Reports the requested flags cut down to these four bits, so request-only bits such as
    // eMESH_MULTIPLE do not show up in the hit.
    hit.flags = PxHitFlags(static_cast<PxU16>(static_cast<PxU16>(flags) &
                                              (PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV)));
}

} // namespace

// Walks the broad phase along the ray, then tests the shapes of each actor found. No hit shortens
// the ray for later candidates, so all of them are tested unless an any-hit query is satisfied.
bool Scene::raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall, PxHitFlags hitFlags,
                    const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, const PxQueryCache*) const
{
    // Cleared before validation so that a rejected query leaves no hits from an earlier use of the
    // same callback. The rejection path returns without calling finalizeQuery.
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    // NaN needs its own test because it compares false with everything and would slip past
    // distance < 0. An infinite distance is accepted and clamped below. The direction may be off
    // unit length by at most 0.001.
    if (!origin.isFinite() || !unitDir.isFinite() || std::isnan(distance) || distance < 0 || std::fabs(unitDir.magnitude() - 1.0f) > 1e-3f)
    {
        PX_INVALID_PARAMETER("PxScene::raycast: invalid ray");
        return false;
    }
    // Two lengths are in use: the exact tests get up to 1e30, the tree walk up to 1e8. A distance
    // of 5e9 therefore gives length 5e9 but reach 1e8, and actors whose bounds the ray enters only
    // past 1e8 never become candidates.
    const PxReal length = std::min(distance, 1e30f);
    RayCandidates candidates;
    // The tree's ray walk wants a finite length.
    const PxReal reach = std::min(length, 1e8f);
    const btVector3 from = ToBt(origin), to = ToBt(origin + unitDir * reach);
    candidates.m_rayDirectionInverse =
        btVector3(unitDir.x == 0 ? BT_LARGE_FLOAT : 1.0f / unitDir.x, unitDir.y == 0 ? BT_LARGE_FLOAT : 1.0f / unitDir.y,
                  unitDir.z == 0 ? BT_LARGE_FLOAT : 1.0f / unitDir.z);
    candidates.m_signs[0] = candidates.m_rayDirectionInverse[0] < 0;
    candidates.m_signs[1] = candidates.m_rayDirectionInverse[1] < 0;
    candidates.m_signs[2] = candidates.m_rayDirectionInverse[2] < 0;
    // The direction has unit length, so the ray parameter is a distance and reach can serve
    // directly as its upper limit.
    candidates.m_lambda_max = reach;
    m_Broadphase->rayTest(from, to, candidates);
    Collector<PxRaycastHit> collector(filterData, filterCall);
    for (ActorCore* actor : candidates.actors)
    {
        for (Shape* shape : actor->shapes)
        {
            // A fresh copy for each shape, so that a change made by the pre-filter does not leak
            // into the next shape's test.
            PxHitFlags flags = hitFlags;
            const PxQueryHitType::Enum type = collector.preType(*shape, flags);
            if (type == PxQueryHitType::eNONE)
                continue;
            // A mesh-like shape may add several hits here, each with its own post-filter call,
            // although the pre-filter ran once for the shape. Other shapes give at most one hit
            // even when the flag is set.
            if (flags.isSet(PxHitFlag::eMESH_MULTIPLE) && IsMeshLike(shape->getGeometryType()))
            {
                Vector<PxRaycastHit> hits;
                RayGeometryAll(shape->getGeometry(), shape->bulletShape(), shape->worldPose(), origin, unitDir, length, flags, hits);
                for (PxRaycastHit& hit : hits)
                {
                    FillHit(hit, *shape, flags);
                    collector.add(hit, type);
                    if (collector.done)
                        break;
                }
            }
            else
            {
                PxRaycastHit hit;
                if (!RayGeometry(shape->getGeometry(), shape->bulletShape(), shape->worldPose(), origin, unitDir, length, flags, hit))
                    continue;
                FillHit(hit, *shape, flags);
                collector.add(hit, type);
            }
            if (collector.done)
                break;
        }
        if (collector.done)
            break;
    }
    return collector.deliver(hitCall);
}

// Moves a convex shape along a line. The broad phase sees one box around the whole motion, and
// SweepGeometry then decides for each shape. The temporary Bullet shape belongs to this call and
// has to be destroyed on every path out once it exists.
bool Scene::sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance, PxSweepCallback& hitCall,
                  PxHitFlags hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, const PxQueryCache*,
                  PxReal inflation) const
{
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    if (!pose.isValid() || !unitDir.isFinite() || std::isnan(distance) || distance < 0 || std::fabs(unitDir.magnitude() - 1.0f) > 1e-3f ||
        !std::isfinite(inflation) || inflation < 0)
    {
        PX_INVALID_PARAMETER("PxScene::sweep: invalid sweep");
        return false;
    }
    btCollisionShape* swept = CreateBulletShape(geometry);
    if (!swept || !swept->isConvex())
    {
        PX_INVALID_PARAMETER("PxScene::sweep: the swept geometry must be a sphere, capsule, box or convex mesh");
        DestroyBulletShape(swept);
        return false;
    }
    const PxReal length = std::min(distance, 1e30f);
    // Joins the bounds at the start and at the end of the motion. Bounds of -1 to 1 on x, moved 10
    // along +x, end at 9 to 11, so the box spans -1 to 11; an inflation of 0.5 widens it to -1.5
    // to 11.5. A diagonal sweep gets a box much larger than its path, which costs extra exact
    // tests but loses no candidate.
    const PxBounds3 start = GeometryBounds(PxGeometryHolder(geometry), swept, pose, 1.0f);
    const PxVec3 move = unitDir * length;
    btVector3 minimum = ToBt(start.minimum), maximum = ToBt(start.maximum);
    minimum.setMin(ToBt(start.minimum + move));
    maximum.setMax(ToBt(start.maximum + move));
    Candidates candidates;
    m_Broadphase->aabbTest(minimum - btVector3(inflation, inflation, inflation), maximum + btVector3(inflation, inflation, inflation),
                           candidates);
    Collector<PxSweepHit> collector(filterData, filterCall);
    for (ActorCore* actor : candidates.actors)
    {
        for (Shape* shape : actor->shapes)
        {
            PxHitFlags flags = hitFlags;
            const PxQueryHitType::Enum type = collector.preType(*shape, flags);
            if (type == PxQueryHitType::eNONE)
                continue;
            PxSweepHit hit;
            if (!SweepGeometry(unitDir, length, swept, pose, shape->bulletShape(), shape->worldPose() * BulletOffset(shape->getGeometry()),
                               flags, hit))
                continue;
            FillHit(hit, *shape, flags);
            collector.add(hit, type);
            if (collector.done)
                break;
        }
        if (collector.done)
            break;
    }
    // No later step needs the temporary shape, so it goes before deliver() starts calling the
    // user's callback.
    DestroyBulletShape(swept);
    return collector.deliver(hitCall);
}

// Finds shapes touching the geometry at a fixed pose. It does its own bookkeeping on the collector
// instead of calling add(), which compares distances that overlap hits do not have; only preType()
// and deliver() are shared with the other queries.
bool Scene::overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall, const PxQueryFilterData& filterData,
                    PxQueryFilterCallback* filterCall) const
{
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    btCollisionShape* probe = pose.isValid() ? CreateBulletShape(geometry) : nullptr;
    if (!probe)
    {
        PX_INVALID_PARAMETER("PxScene::overlap: invalid geometry or pose");
        return false;
    }
    const PxBounds3 bounds = GeometryBounds(PxGeometryHolder(geometry), probe, pose, 1.0f);
    Candidates candidates;
    m_Broadphase->aabbTest(ToBt(bounds.minimum), ToBt(bounds.maximum), candidates);
    // Overlaps have no distance: every accepted shape is a touch unless any hit is enough.
    Collector<PxOverlapHit> collector(filterData, filterCall);
    for (ActorCore* actor : candidates.actors)
    {
        for (Shape* shape : actor->shapes)
        {
            // Exists only because the pre-filter takes hit flags; nothing reads it afterwards.
            PxHitFlags flags;
            PxQueryHitType::Enum type = collector.preType(*shape, flags);
            if (type == PxQueryHitType::eNONE)
                continue;
            if (!OverlapBullet(probe, pose, shape->bulletShape(), shape->worldPose() * BulletOffset(shape->getGeometry())))
                continue;
            PxOverlapHit hit;
            hit.shape = shape;
            hit.actor = &actor->self;
            // The downgrade comes before the post-filter, which may still answer eBLOCK. Outside
            // any-hit queries such an answer is stored as a touch too, since the block branch
            // below also requires eANY_HIT.
            if (!filterData.flags.isSet(PxQueryFlag::eANY_HIT) && type == PxQueryHitType::eBLOCK)
                type = PxQueryHitType::eTOUCH;
            if (filterCall && filterData.flags.isSet(PxQueryFlag::ePOSTFILTER))
                type = filterCall->postFilter(filterData.data, hit);
            if (type == PxQueryHitType::eNONE)
                continue;
            if (type == PxQueryHitType::eBLOCK && filterData.flags.isSet(PxQueryFlag::eANY_HIT))
            {
                collector.block = hit;
                collector.hasBlock = true;
                collector.done = true;
                break;
            }
            collector.touches.push_back(hit);
        }
        if (collector.done)
            break;
    }
    DestroyBulletShape(probe);
    return collector.deliver(hitCall);
}

} // namespace engine

using namespace engine;

namespace
{

// ---- Batch query ----------------------------------------------------------------------------

struct QueuedRay
{
    // The ray is stored by value, filter data included, because it is not cast until execute(),
    // when the caller's arguments may be gone. Only userData remains a plain pointer.
    PxVec3 origin, dir;
    PxReal distance;
    PxHitFlags flags;
    PxQueryFilterData filter;
    void* userData;
};

// The batch's shaders seen as the scene query's filter callback.
class BatchFilter final : public PxQueryFilterCallback
{
public:
    explicit BatchFilter(const PxBatchQueryDesc& desc) : m_Desc(desc) {}
    // Whatever the shader returns other than eNONE becomes eBLOCK. The batch has no room for
    // touches, so a hit reported as eTOUCH would otherwise be lost.
    PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor*, PxHitFlags& flags) override
    {
        if (m_Desc.preFilterShader == nullptr)
            return PxQueryHitType::eBLOCK;
        const PxQueryHitType::Enum type =
            m_Desc.preFilterShader(filterData, shape->getQueryFilterData(), m_Desc.filterShaderData, m_Desc.filterShaderDataSize, flags);
        return type == PxQueryHitType::eNONE ? PxQueryHitType::eNONE : PxQueryHitType::eBLOCK;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) override
    {
        if (m_Desc.postFilterShader == nullptr || hit.shape == nullptr)
            return PxQueryHitType::eBLOCK;
        const PxQueryHitType::Enum type =
            m_Desc.postFilterShader(filterData, hit.shape->getQueryFilterData(), m_Desc.filterShaderData, m_Desc.filterShaderDataSize, hit);
        return type == PxQueryHitType::eNONE ? PxQueryHitType::eNONE : PxQueryHitType::eBLOCK;
    }

private:
    // Refers to the description held by the BatchQuery; the filter lives only during execute(), so
    // the reference stays valid.
    const PxBatchQueryDesc& m_Desc;
};

// A ray's hit callback whose block is the batch result's own record.
struct ResultCallback final : PxRaycastCallback
{
    // A null buffer of size 0 makes deliver() skip touches altogether, so processTouches is never
    // reached from there.
    explicit ResultCallback(PxRaycastQueryResult& target) : PxRaycastCallback(nullptr, 0), result(target) {}
    bool processTouches(const PxRaycastHit*, PxU32) override { return false; }
    void finalizeQuery() override
    {
        // The result's block is written only on a hit. After a miss it keeps its former contents,
        // so readers must check hasBlock first.
        if (hasBlock)
            result.block = block;
    }
    PxRaycastQueryResult& result;
};

// Queues rays and casts them together in execute(). The queue never grows beyond the caller's
// result buffer, and that limit is what keeps the indexing in execute() within bounds.
class BatchQuery final : public PxBatchQuery
{
public:
    BatchQuery(PxScene& scene, const PxBatchQueryDesc& desc) : m_Scene(scene), m_Desc(desc)
    {
        m_Queue.reserve(desc.queryMemory.raycastResultBufferSize);
    }
    void release() override { engine::Delete(this); }
    void raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxU16, PxHitFlags hitFlags,
                 const PxQueryFilterData& filterData, void* userData, const PxQueryCache*) override
    {
        // With a buffer of 4, a fifth ray queued before execute() is reported as an error and
        // dropped; the four already queued are unaffected.
        if (m_Queue.size() >= m_Desc.queryMemory.raycastResultBufferSize)
        {
            PX_INVALID_OPERATION("PxBatchQuery::raycast: the result buffer holds %u rays", m_Desc.queryMemory.raycastResultBufferSize);
            return;
        }
        m_Queue.push_back(QueuedRay{origin, unitDir, distance, hitFlags, filterData, userData});
    }
    // Casts the rays in the order they were queued, so result i belongs to the i-th accepted
    // raycast() call. Clearing the queue makes the next batch start at result 0 again and
    // overwrite these results.
    void execute() override
    {
        BatchFilter filter(m_Desc);
        PxRaycastQueryResult* results = m_Desc.queryMemory.userRaycastResultBuffer;
        PxQueryFlags shaderFlags;
        if (m_Desc.preFilterShader != nullptr)
            shaderFlags |= PxQueryFlags(static_cast<PxU16>(PxQueryFlag::ePREFILTER));
        if (m_Desc.postFilterShader != nullptr)
            shaderFlags |= PxQueryFlags(static_cast<PxU16>(PxQueryFlag::ePOSTFILTER));
        for (size_t i = 0; i < m_Queue.size(); ++i)
        {
            QueuedRay& ray = m_Queue[i];
            // The collector consults a filter only when the matching flag is set, so the flags are
            // added here for whichever shaders exist, whether or not the caller set them on the
            // ray.
            ray.filter.flags |= shaderFlags;
            PxRaycastQueryResult& result = results[i];
            // The nearest hit lands in the result itself.
            ResultCallback callback(result);
            m_Scene.raycast(ray.origin, ray.dir, ray.distance, callback, ray.flags, ray.filter, &filter);
            result.touches = nullptr;
            result.nbTouches = 0;
            result.userData = ray.userData;
            result.hasBlock = callback.hasBlock;
            result.queryStatus = static_cast<PxU8>(PxBatchQueryStatus::eSUCCESS);
        }
        m_Queue.clear();
    }
    PxU32 getNbQueued() const override { return static_cast<PxU32>(m_Queue.size()); }
    const PxBatchQueryDesc& getDesc() const override { return m_Desc; }

    ~BatchQuery() override = default;

private:
    PxScene& m_Scene;
    // A copy of the description, but the result buffer and shader data it points to remain the
    // caller's and must stay alive through execute().
    PxBatchQueryDesc m_Desc;
    engine::Vector<QueuedRay> m_Queue;
};

} // namespace

// ---- Batch query --------------------------------------------------------------------------

bool PxBatchQueryDesc::isValid() const { return queryMemory.userRaycastResultBuffer != nullptr && queryMemory.raycastResultBufferSize > 0; }

// Returns null when there is no result memory. The object comes from engine::New, and its
// release() hands it back through engine::Delete.
PxBatchQuery* PxScene::createBatchQuery(const PxBatchQueryDesc& desc)
{
    if (!desc.isValid())
    {
        PX_INVALID_PARAMETER("PxScene::createBatchQuery: the description holds no result memory");
        return nullptr;
    }
    return engine::New<BatchQuery>(*this, desc);
}

// ---- Body sweeps ----------------------------------------------------------------------------

namespace
{

// Hides the swept body's own shapes and, with zero filter data, gives each swept shape's own.
struct BodySweepFilter final : PxQueryFilterCallback
{
    // The body's own shapes are rejected first, before the caller's filter can see them. The
    // caller's pre-filter runs only if the caller set that flag, which innerPre remembers because
    // ShapeFilterData switches the flag on for every sweep.
    PxQueryHitType::Enum preFilter(const PxFilterData& data, const PxShape* shape, const PxRigidActor* actor, PxHitFlags& flags) override
    {
        if (actor == self)
            return PxQueryHitType::eNONE;
        if (inner && innerPre)
            return inner->preFilter(data, shape, actor, flags);
        return PxQueryHitType::eBLOCK;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData& data, const PxQueryHit& hit) override
    {
        // Also reached when the caller set ePOSTFILTER but passed no callback, since the scene
        // always sees this object as the filter; the hit then counts as a block.
        return inner && innerPost ? inner->postFilter(data, hit) : PxQueryHitType::eBLOCK;
    }
    const PxRigidActor* self = nullptr;
    PxQueryFilterCallback* inner = nullptr;
    bool innerPre = false, innerPost = false;
};

// A default PxFilterData counts as not given and is replaced by the swept shape's own. ePREFILTER
// is forced on because BodySweepFilter excludes the body there; without it a sweep could report
// the body's own shapes.
PxQueryFilterData ShapeFilterData(const PxQueryFilterData& given, const PxShape& shape)
{
    PxQueryFilterData data = given;
    if (given.data == PxFilterData())
        data.data = shape.getQueryFilterData();
    data.flags |= PxQueryFlags(static_cast<PxU16>(PxQueryFlag::ePREFILTER));
    return data;
}

} // namespace

// Sweeps each query shape of the body from its own pose and keeps the nearest block of all. If the
// shapes hit at 4, 2.5 and 2.5, shapeIndex is 1, because a tie does not replace the earlier one.
// When it returns false, closestHit and shapeIndex are left as they were.
bool PxRigidBodyExt::linearSweepSingle(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance, PxHitFlags outputFlags,
                                       PxSweepHit& closestHit, PxU32& shapeIndex, const PxQueryFilterData& filterData,
                                       PxQueryFilterCallback* filterCall, const PxQueryCache* cache, PxReal inflation)
{
    BodySweepFilter filter;
    filter.self = &body;
    filter.inner = filterCall;
    filter.innerPre = filterData.flags.isSet(PxQueryFlag::ePREFILTER);
    filter.innerPost = filterData.flags.isSet(PxQueryFlag::ePOSTFILTER);
    bool found = false;
    const PxTransform pose = body.getGlobalPose();
    const PxU32 count = body.getNbShapes();
    for (PxU32 i = 0; i < count; ++i)
    {
        PxShape* shape = nullptr;
        body.getShapes(&shape, 1, i);
        // Skipped shapes still use up an index, so shapeIndex matches the body's full shape list,
        // as getShapes numbers it.
        if (!shape->getFlags().isSet(PxShapeFlag::eSCENE_QUERY_SHAPE))
            continue;
        PxSweepBuffer hit;
        PxQueryFilterData data = ShapeFilterData(filterData, *shape);
        // eNO_BLOCK would turn every hit into a touch, and the search below looks only at blocks.
        data.flags = PxQueryFlags(static_cast<PxU16>(static_cast<PxU16>(data.flags) & ~PxQueryFlag::eNO_BLOCK));
        // found is tested before the distances, so closestHit is not read until this function has
        // filled it.
        if (scene.sweep(shape->getGeometry().any(), pose * shape->getLocalPose(), unitDir, distance, hit, outputFlags, data, &filter, cache,
                        inflation) &&
            hit.hasBlock && (!found || hit.block.distance < closestHit.distance))
        {
            closestHit = hit.block;
            shapeIndex = i;
            found = true;
        }
    }
    return found;
}

// Merges the touches and nearest block of all the body's query shapes and returns how many touches
// remain in the caller's buffer. block holds a hit only when blockingShapeIndex is not -1. The
// index array may be null, but the touch buffer must have room for touchHitBufferSize entries.
PxU32 PxRigidBodyExt::linearSweepMultiple(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance, PxHitFlags outputFlags,
                                          PxSweepHit* touchHitBuffer, PxU32* touchHitShapeIndices, PxU32 touchHitBufferSize,
                                          PxSweepHit& block, PxI32& blockingShapeIndex, bool& overflow, const PxQueryFilterData& filterData,
                                          PxQueryFilterCallback* filterCall, const PxQueryCache* cache, PxReal inflation)
{
    BodySweepFilter filter;
    filter.self = &body;
    filter.inner = filterCall;
    filter.innerPre = filterData.flags.isSet(PxQueryFlag::ePREFILTER);
    filter.innerPost = filterData.flags.isSet(PxQueryFlag::ePOSTFILTER);
    overflow = false;
    blockingShapeIndex = -1;
    PxU32 written = 0;
    const PxTransform pose = body.getGlobalPose();
    // Scratch space for one batch, reused for each shape. It does not cap the number of touches:
    // 300 arrive as batches of 128, 128 and 44, and All copies each one out before the buffer is
    // refilled.
    Vector<PxSweepHit> touches(128);
    for (PxU32 i = 0; i < body.getNbShapes(); ++i)
    {
        PxShape* shape = nullptr;
        body.getShapes(&shape, 1, i);
        if (!shape->getFlags().isSet(PxShapeFlag::eSCENE_QUERY_SHAPE))
            continue;
        struct All final : PxSweepCallback
        {
            All(PxSweepHit* buffer, PxU32 size) : PxSweepCallback(buffer, size) {}
            bool processTouches(const PxSweepHit* hits, PxU32 count) override
            {
                collected.insert(collected.end(), hits, hits + count);
                // Returning true asks for the next batch; false would end delivery after the first
                // full one.
                return true;
            }
            Vector<PxSweepHit> collected;
        } hits(touches.data(), static_cast<PxU32>(touches.size()));
        scene.sweep(shape->getGeometry().any(), pose * shape->getLocalPose(), unitDir, distance, hits, outputFlags,
                    ShapeFilterData(filterData, *shape), &filter, cache, inflation);
        if (hits.hasBlock && (blockingShapeIndex < 0 || hits.block.distance < block.distance))
        {
            block = hits.block;
            blockingShapeIndex = static_cast<PxI32>(i);
        }
        for (const PxSweepHit& touch : hits.collected)
        {
            // The break ends only this shape's copying. The remaining shapes are still swept,
            // since one of them may bring a nearer block.
            if (written == touchHitBufferSize)
            {
                overflow = true;
                break;
            }
            touchHitBuffer[written] = touch;
            if (touchHitShapeIndices)
                touchHitShapeIndices[written] = i;
            ++written;
        }
    }
    // Touches beyond the nearest block are hidden by it.
    if (blockingShapeIndex >= 0)
    {
        // Each sweep has already hidden touches behind its own block, but a block found by one
        // shape must also hide those of the others. The arrays are compacted in place, which works
        // because kept never passes i. Touches at 1, 6 and 3 with a block at 4 leave 1 and 3, so 2
        // is returned; a touch exactly at the block's distance stays.
        PxU32 kept = 0;
        for (PxU32 i = 0; i < written; ++i)
        {
            if (touchHitBuffer[i].distance <= block.distance)
            {
                touchHitBuffer[kept] = touchHitBuffer[i];
                if (touchHitShapeIndices)
                    touchHitShapeIndices[kept] = touchHitShapeIndices[i];
                ++kept;
            }
        }
        written = kept;
    }
    return written;
}

} // namespace physx
