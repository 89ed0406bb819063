/*
 * Checks scene queries and stand-alone geometry queries against answers obtained another way: an
 * external Python reference for rays, and hand-computed distances, depths and counts for the rest.
 * Random ray cases are written to a text file, answered one line per case, and matched to the
 * layer's results by index. The scene tests build an Engine, add shapes at simple coordinates and
 * observe the query through two recording callbacks, CountingFilter for the filter calls and
 * Batches for the delivery of touches.
 */
#include "PlatformLayers/PhysicsEngine/Actors/PhysicsEngineActors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "PlatformLayers/PhysicsEngine/Tests/PhysicsEngineTestSupport.h"

namespace MORIX_TEST_LOCAL
{
using namespace physx;
using namespace physx_test;

// One ray against one posed shape. The direction is kept at unit length, so distances along the
// ray are in world units.
struct RayCase
{
    PxGeometryHolder geometry;
    PxTransform pose;
    PxVec3 origin, dir;
    float maxDist;
};

// Writes a case as one line: the kind, then 17 numbers (size 3, position 3, rotation 4, origin 3,
// direction 3, length 1). The reference script reads this format, so both must change together.
// The same text serves as the failure message, which lets a failing case be replayed.
std::string Describe(const RayCase& c)
{
    char line[512];
    const PxGeometryHolder& g = c.geometry;
    const char* kind = g.getType() == PxGeometryType::eSPHERE ? "sphere" : g.getType() == PxGeometryType::eBOX ? "box" : "capsule";
    // Unused size slots are filled with 0 to keep the number of columns the same for each kind.
    PxVec3 size = g.getType() == PxGeometryType::eSPHERE ? PxVec3(g.sphere().radius, 0, 0)
                  : g.getType() == PxGeometryType::eBOX  ? g.box().halfExtents
                                                         : PxVec3(g.capsule().radius, g.capsule().halfHeight, 0);
    // Nine significant digits are enough to bring a float back exactly, so the reference works on
    // the same inputs as the layer.
    std::snprintf(line, sizeof(line), "%s %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", kind,
                  size.x, size.y, size.z, c.pose.p.x, c.pose.p.y, c.pose.p.z, c.pose.q.x, c.pose.q.y, c.pose.q.z, c.pose.q.w, c.origin.x,
                  c.origin.y, c.origin.z, c.dir.x, c.dir.y, c.dir.z, c.maxDist);
    return line;
}

// The NumPy reference: sphere tracing of the shapes' signed distance functions.
std::vector<std::string> Reference(const std::vector<RayCase>& cases)
{
    char input[] = "/tmp/morix_ray_reference_XXXXXX";
    // mkstemp fills in the X's with a unique name, so parallel runs do not share a file. The array
    // must therefore be writable.
    const int fd = mkstemp(input);
    EXPECT_GE(fd, 0);
    FILE* file = fdopen(fd, "w");
    for (const RayCase& c : cases)
        std::fputs(Describe(c).c_str(), file);
    // Closing flushes the buffered lines and must precede popen, or the script could read a
    // truncated file.
    std::fclose(file);
    std::string command = "/usr/bin/python3 ";
    command.append(MORIX_RAY_REFERENCE).append(" < ").append(input);
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<std::string> lines;
    char buffer[256];
    // Lines are kept in output order, which the caller relies on to pair answer i with case i. If
    // the pipe cannot be opened the result is empty, and the caller's size check fails.
    while (pipe && std::fgets(buffer, sizeof(buffer), pipe))
        lines.emplace_back(buffer);
    if (pipe)
    {
        // pclose waits for the script and returns its status. It has to run before the input file
        // is removed. EXPECT is used because ASSERT only works in functions returning void.
        EXPECT_EQ(pclose(pipe), 0);
    }
    std::remove(input);
    return lines;
}

TEST(PhysicsEngineQueries, RaysAgainstPrimitivesMatchTheReference)
{
    CountingAllocator allocator;
    RecordingErrors errors;
    // PxGeometryQuery needs no scene, so a bare foundation is enough. It uses the allocator and
    // error callback until release(), so both are declared before it.
    PxFoundation* foundation = PxCreateFoundation(kPxPhysicsVersion, allocator, errors);
    // The fixed seed repeats the same cases on each run. Expected values are computed from the
    // cases actually drawn, so altering the draws needs no stored results to be updated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<RayCase> cases;
    for (int i = 0; i < 240; ++i)
    {
        RayCase c;
        // Cycles through the kinds, 80 cases each. The added constants keep sizes away from zero:
        // for example, box half extents lie between 0.3 and 1.3.
        switch (i % 3)
        {
            case 0: c.geometry = PxSphereGeometry(0.5f + 0.4f * std::fabs(unit(random))); break;
            case 1:
                c.geometry = PxBoxGeometry(0.3f + std::fabs(unit(random)), 0.3f + std::fabs(unit(random)), 0.3f + std::fabs(unit(random)));
                break;
            default: c.geometry = PxCapsuleGeometry(0.3f + 0.3f * std::fabs(unit(random)), 0.2f + std::fabs(unit(random))); break;
        }
        const PxVec3 axis = PxVec3(unit(random), unit(random), unit(random)).getNormalized();
        c.pose = PxTransform(PxVec3(unit(random), unit(random), unit(random)), PxQuat(3.0f * unit(random), axis));
        c.origin = c.pose.p + PxVec3(unit(random), unit(random), unit(random)) * 4.0f;
        // Most rays aim near the shape; a few start inside it.
        const PxVec3 aim = c.pose.p + PxVec3(unit(random), unit(random), unit(random)) * 0.8f;
        // Picks 15 of the 240 cases (0, 17, ... 238). As 17 and 3 share no factor, these starts at
        // the centre fall on all three kinds, five each.
        if (i % 17 == 0)
            c.origin = c.pose.p;
        c.dir = (aim - c.origin).getNormalized();
        // If aim and origin coincide there is no direction to normalize, so the x axis stands in.
        if (c.dir.magnitudeSquared() == 0)
            c.dir = PxVec3(1, 0, 0);
        c.maxDist = 3.0f + 3.0f * std::fabs(unit(random));
        cases.push_back(c);
    }
    const std::vector<std::string> expected = Reference(cases);
    // Must stop the test here, since the loop below indexes expected by case number.
    ASSERT_EQ(expected.size(), cases.size());
    int hits = 0, misses = 0;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const RayCase& c = cases[i];
        std::istringstream line(expected[i]);
        std::string verdict;
        line >> verdict;
        // The reference marks these cases as too close to call, so neither a hit nor a miss is
        // demanded of the layer.
        if (verdict == "graze")
            continue;
        PxRaycastHit hit;
        const PxU32 count = PxGeometryQuery::raycast(c.origin, c.dir, c.geometry.any(), c.pose, c.maxDist, PxHitFlags(PxU16(0xF)), 1, &hit);
        if (verdict == "miss")
        {
            EXPECT_EQ(count, 0u) << i << ": " << Describe(c);
            ++misses;
            continue;
        }
        ASSERT_EQ(count, 1u) << i << ": " << Describe(c);
        ++hits;
        // A hit line carries the distance and the world-space normal after the verdict.
        float t, nx, ny, nz;
        line >> t >> nx >> ny >> nz;
        EXPECT_NEAR(hit.distance, t, 2e-4) << i << ": " << Describe(c);
        // Compares the reported point with the one at the reference's distance, which also ties
        // position and distance to each other.
        EXPECT_NEAR((hit.position - (c.origin + c.dir * t)).magnitude(), 0.0f, 3e-4) << i;
        // On an edge the normal is not unique, so it is not compared there. A face normal turned
        // back into the box's frame has a component of 1, such as (1, 0, 0); one blended between
        // two faces, such as (0.707, 0.707, 0), stays below 0.999 and counts as an edge.
        const bool onBoxEdge =
            c.geometry.getType() == PxGeometryType::eBOX &&
            std::fabs(std::max(std::fabs(nx), std::max(std::fabs(ny), std::fabs(nz)))) < 0.999f &&
            c.pose.q.rotateInv(PxVec3(nx, ny, nz)).magnitude() > 0 &&
            std::max({std::fabs(c.pose.q.rotateInv(PxVec3(nx, ny, nz)).x), std::fabs(c.pose.q.rotateInv(PxVec3(nx, ny, nz)).y),
                      std::fabs(c.pose.q.rotateInv(PxVec3(nx, ny, nz)).z)}) < 0.999f;
        if (!onBoxEdge)
        {
            EXPECT_NEAR((hit.normal - PxVec3(nx, ny, nz)).magnitude(), 0.0f, 2e-3) << i << ": " << Describe(c);
        }
    }
    // Guards against an empty success: if nearly all cases were skipped as grazing, the loop alone
    // would still pass.
    EXPECT_GT(hits, 80);
    EXPECT_GT(misses, 20);
    foundation->release();
}

// Records what the query hands to the filter and answers with a fixed type. The pre and post
// halves run only when the query's flags ask for them. One instance can serve several queries:
// counts and seen accumulate, while lastData is overwritten.
struct CountingFilter final : PxQueryFilterCallback
{
    PxQueryHitType::Enum preFilter(const PxFilterData& data, const PxShape* shape, const PxRigidActor*, PxHitFlags&) override
    {
        ++preCalls;
        seen.push_back(shape);
        lastData = data;
        return type;
    }
    // Only the post-filter knows the blocker; the pre-filter still answers type for it. With
    // blocker left null, no hit is singled out.
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit& hit) override
    {
        ++postCalls;
        return hit.shape == blocker ? PxQueryHitType::eBLOCK : type;
    }
    PxQueryHitType::Enum type = PxQueryHitType::eTOUCH;
    int preCalls = 0, postCalls = 0;
    std::vector<const PxShape*> seen;
    const PxShape* blocker = nullptr;
    PxFilterData lastData;
};

struct Batches final : PxRaycastCallback
{
    // stopAfter is the number of batches to accept before ending the query. -1 never equals a
    // batch count, so the query runs to its end.
    Batches(PxRaycastHit* buffer, PxU32 size, int stopAfter) : PxRaycastCallback(buffer, size), stopAfterBatches(stopAfter) {}
    bool processTouches(const PxRaycastHit* hits, PxU32 count) override
    {
        batches.push_back(count);
        // The hits are copied because the same buffer is filled again for the next batch.
        all.insert(all.end(), hits, hits + count);
        return static_cast<int>(batches.size()) != stopAfterBatches;
    }
    std::vector<PxU32> batches;
    std::vector<PxRaycastHit> all;
    int stopAfterBatches;
};

// 300 spheres on a line: touches come in batches of the buffer's 128; the pre-filter sees each
// candidate once; a handler that answers false ends the query.
TEST(PhysicsEngineQueries, TouchesArriveInBatchesAndAHandlerCanStop)
{
    Engine engine;
    std::vector<PxShape*> shapes;
    for (int i = 0; i < 300; ++i)
    {
        PxShape* shape = nullptr;
        engine.addStatic(PxSphereGeometry(0.25f), PxTransform(PxVec3(1.0f + i, 0, 0)), &shape);
        shapes.push_back(shape);
    }
    for (int i = 0; i < 50; ++i)
        engine.addStatic(PxSphereGeometry(0.25f), PxTransform(PxVec3(1.0f + i, 5, 0))); // off the ray
    const PxQueryFilterData filterData(PxQueryFlags(PxU16(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER)));
    std::vector<PxRaycastHit> buffer(128);
    {
        CountingFilter filter;
        Batches hits(buffer.data(), 128, -1);
        EXPECT_TRUE(engine.scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 1000, hits, PxHitFlags(PxU16(0xF)), filterData, &filter));
        // 300 = 128 + 128 + 44: two full buffers, then the remainder when the query ends.
        EXPECT_EQ(hits.batches, (std::vector<PxU32>{128, 128, 44}));
        // Spheres at y = 5 are rejected before filtering; otherwise the count would be 350.
        EXPECT_EQ(filter.preCalls, 300);
        EXPECT_FALSE(hits.hasBlock);
        std::vector<float> distances;
        for (const PxRaycastHit& hit : hits.all)
        {
            const PxVec3 centre = hit.shape->getActor()->getGlobalPose().p;
            EXPECT_NEAR(hit.distance, centre.x - 0.25f, 1e-4);
            EXPECT_NEAR(hit.normal.x, -1.0f, 1e-5);
            EXPECT_EQ(hit.faceIndex, 0xFFFFFFFFu);
        }
    }
    {
        CountingFilter filter;
        // Returning false after the first batch must keep the second from being delivered.
        Batches hits(buffer.data(), 128, 1);
        engine.scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 1000, hits, PxHitFlags(PxU16(0xF)), filterData, &filter);
        EXPECT_EQ(hits.batches, (std::vector<PxU32>{128}));
    }
    {
        // A blocking hit hides the touches behind it.
        CountingFilter filter;
        // shapes[9] has its centre at x = 10, so the ray enters it at 9.75. Spheres 0 to 8 lie in
        // front and stay as touches.
        filter.blocker = shapes[9];
        Batches hits(buffer.data(), 128, -1);
        PxQueryFilterData both = filterData;
        both.flags |= PxQueryFlags(PxU16(PxQueryFlag::ePOSTFILTER));
        engine.scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 1000, hits, PxHitFlags(PxU16(0xF)), both, &filter);
        ASSERT_TRUE(hits.hasBlock);
        EXPECT_EQ(hits.block.shape, shapes[9]);
        EXPECT_NEAR(hits.block.distance, 9.75f, 1e-4);
        EXPECT_EQ(hits.all.size(), 9u);
        // Filtering does not stop at the block: the 290 spheres behind it are post-filtered too,
        // but not reported.
        EXPECT_EQ(filter.postCalls, 300);
    }
    {
        // Without a filter every shape blocks: the nearest one.
        PxRaycastBuffer hit;
        EXPECT_TRUE(engine.scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 1000, hit));
        ASSERT_TRUE(hit.hasBlock);
        EXPECT_EQ(hit.block.shape, shapes[0]);
        // The first sphere's surface is at 1 - 0.25 = 0.75, beyond a ray of length 0.5.
        EXPECT_FALSE(engine.scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 0.5f, hit)) << "short of the first";
        const PxQueryFilterData dynamicOnly{PxQueryFlags(static_cast<PxU16>(PxQueryFlag::eDYNAMIC))};
        // The scene holds only static actors, so a query restricted to dynamic ones finds nothing.
        EXPECT_FALSE(engine.scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 1000, hit, PxHitFlags(PxU16(0xF)), dynamicOnly));
    }
}

TEST(PhysicsEngineQueries, SweepsReportGapsContactAndPenetration)
{
    Engine engine;
    PxShape* box = nullptr;
    engine.addStatic(PxBoxGeometry(1, 1, 1), PxTransform(PxVec3(5, 0, 0)), &box);
    PxSweepBuffer hit;
    const PxSphereGeometry ball(0.5f);
    ASSERT_TRUE(engine.scene->sweep(ball, PxTransform(PxVec3(0, 0.2f, 0)), PxVec3(1, 0, 0), 10, hit));
    ASSERT_TRUE(hit.hasBlock);
    // The box's near face is at x = 4, so the ball's centre can travel to 3.5 before touching.
    EXPECT_NEAR(hit.block.distance, 5 - 1 - 0.5f, 2e-3);
    EXPECT_NEAR(hit.block.normal.x, -1.0f, 1e-3);
    EXPECT_NEAR(hit.block.position.x, 4.0f, 2e-3);
    EXPECT_FALSE(engine.scene->sweep(ball, PxTransform(PxVec3(0, 0.2f, 0)), PxVec3(1, 0, 0), 3, hit)) << "short of the box";
    EXPECT_FALSE(engine.scene->sweep(ball, PxTransform(PxVec3(0, 3, 0)), PxVec3(1, 0, 0), 10, hit)) << "passes above";
    // Starting in contact: distance 0; with eMTD the depth and the way out.
    ASSERT_TRUE(engine.scene->sweep(ball, PxTransform(PxVec3(3.7f, 0, 0)), PxVec3(1, 0, 0), 10, hit));
    // At x = 3.7 the ball reaches 4.2, already 0.2 inside the box. The plain sweep reports 0 and
    // no depth; the next one reports the depth as a negative distance, with the normal pointing
    // out of the box.
    EXPECT_EQ(hit.block.distance, 0.0f);
    ASSERT_TRUE(engine.scene->sweep(ball, PxTransform(PxVec3(3.7f, 0, 0)), PxVec3(1, 0, 0), 10, hit, PxHitFlags(PxU16(0x207))));
    EXPECT_NEAR(hit.block.distance, -0.2f, 1e-3);
    EXPECT_NEAR(hit.block.normal.x, -1.0f, 1e-3);
    // A capsule swept down onto the box's top.
    const PxCapsuleGeometry capsule(0.25f, 0.5f);
    ASSERT_TRUE(engine.scene->sweep(capsule, PxTransform(PxVec3(5, 4, 0)), PxVec3(0, -1, 0), 10, hit));
    // A capsule's axis is its local x, so it comes down lying flat and only the radius shortens
    // the way, not the half height.
    EXPECT_NEAR(hit.block.distance, 4 - 1 - 0.25f, 2e-3);
}

TEST(PhysicsEngineQueries, OverlapsFindEveryTouchedShape)
{
    Engine engine;
    for (int i = 0; i < 5; ++i)
        engine.addStatic(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(PxVec3(2.0f * i, 0, 0)));
    std::vector<PxOverlapHit> buffer(16);
    // The buffer has room for more than the five boxes, so the touch count cannot be cut off by
    // its size.
    PxOverlapBuffer hits(buffer.data(), 16);
    // A sphere of radius 2.6 at x = 3 reaches boxes 1..3 (faces at 1.5, 6.5 are 1.5 and 3.5 away... only
    // those within 2.6): boxes at 2, 4 (inside) and 0, 6 (faces 2.5 away).
    EXPECT_TRUE(engine.scene->overlap(PxSphereGeometry(2.6f), PxTransform(PxVec3(3, 0, 0)), hits));
    EXPECT_EQ(hits.getNbTouches(), 4u);
    // The sphere spans 0.6 to 1.4 and fits the gap between the faces at 0.5 and 1.5. The count
    // must drop from 4 to 0, so a reused buffer keeps nothing from the previous query.
    EXPECT_FALSE(engine.scene->overlap(PxSphereGeometry(0.4f), PxTransform(PxVec3(1, 0, 0)), hits));
    EXPECT_EQ(hits.getNbTouches(), 0u);
}

TEST(PhysicsEngineQueries, GeometryQueriesMatchClosedForms)
{
    CountingAllocator allocator;
    RecordingErrors errors;
    PxFoundation* foundation = PxCreateFoundation(kPxPhysicsVersion, allocator, errors);
    const PxTransform pose(PxVec3(1, 2, 3), PxQuat(0.7f, PxVec3(0, 0, 1)));
    // Points are given in the shape's own frame and moved to the world through pose, so the
    // expected values do not depend on the pose. Distances are squared: for the box (1, 2, 3) and
    // the point (2, 3, 0) the excess is 1 in x and 1 in y, giving 2.
    struct Row
    {
        PxGeometryHolder geometry;
        PxVec3 localPoint;
        float expectedSquared;
    } rows[] = {
        {PxSphereGeometry(1), PxVec3(0.5f, 0, 0), 0.0f},      {PxSphereGeometry(1), PxVec3(3, 0, 0), 4.0f},
        {PxBoxGeometry(1, 2, 3), PxVec3(2, 3, 0), 2.0f},      {PxBoxGeometry(1, 2, 3), PxVec3(0.5f, 1, 1), 0.0f},
        {PxCapsuleGeometry(0.5f, 1), PxVec3(3, 0, 0), 2.25f}, {PxCapsuleGeometry(0.5f, 1), PxVec3(0.5f, 2, 0), 2.25f},
    };
    for (const Row& row : rows)
    {
        PxVec3 closest;
        const PxVec3 point = pose.transform(row.localPoint);
        const float squared = PxGeometryQuery::pointDistance(point, row.geometry.any(), pose, &closest);
        EXPECT_NEAR(squared, row.expectedSquared, 1e-4) << row.geometry.getType();
        // For a point inside the shape this requires the closest point to be the point itself, as
        // the expected distance is 0.
        EXPECT_NEAR((closest - point).magnitudeSquared(), row.expectedSquared, 1e-4);
    }
    // Two spheres 1.5 apart with radii 1: depth 0.5 along the line between them.
    PxVec3 direction;
    PxF32 depth = 0;
    EXPECT_TRUE(PxGeometryQuery::computePenetration(direction, depth, PxSphereGeometry(1), PxTransform(PxVec3(0, 0, 0)),
                                                    PxSphereGeometry(1), PxTransform(PxVec3(1.5f, 0, 0))));
    EXPECT_NEAR(depth, 0.5f, 1e-3);
    // The direction is the way to move the first shape out of the second, hence -x for a partner
    // at +x.
    EXPECT_NEAR(direction.x, -1.0f, 1e-3);
    EXPECT_FALSE(PxGeometryQuery::computePenetration(direction, depth, PxSphereGeometry(1), PxTransform(PxVec3(0, 0, 0)),
                                                     PxSphereGeometry(1), PxTransform(PxVec3(2.5f, 0, 0))));
    // Exact bounds of a turned box, and inflation about the centre.
    const PxQuat quarter(float(M_PI) / 4, PxVec3(0, 1, 0));
    PxBounds3 bounds = PxGeometryQuery::getWorldBounds(PxBoxGeometry(1, 2, 1), PxTransform(PxVec3(5, 0, 0), quarter), 1.0f);
    // Turned by 45 degrees, half extents of 1 and 1 reach cos 45° + sin 45° = √2 along x; y is the
    // turning axis and stays at 2.
    EXPECT_NEAR(bounds.maximum.x, 5 + std::sqrt(2.0f), 1e-5);
    EXPECT_NEAR(bounds.maximum.y, 2.0f, 1e-6);
    bounds = PxGeometryQuery::getWorldBounds(PxSphereGeometry(2), PxTransform(PxVec3(5, 0, 0)), 1.5f);
    // The factor scales the half size about the centre, not the coordinates: 2 * 1.5 = 3 around x
    // = 5 gives 2 to 8.
    EXPECT_NEAR(bounds.minimum.x, 2.0f, 1e-6);
    EXPECT_NEAR(bounds.maximum.x, 8.0f, 1e-6);
    bounds = PxGeometryQuery::getWorldBounds(PxCapsuleGeometry(0.5f, 1),
                                             PxTransform(PxVec3(0, 0, 0), PxQuat(float(M_PI) / 2, PxVec3(0, 0, 1))), 1.0f);
    // The quarter turn about z stands the capsule upright: 1 + 0.5 along y and the radius alone
    // along x.
    EXPECT_NEAR(bounds.maximum.y, 1.5f, 1e-5);
    EXPECT_NEAR(bounds.maximum.x, 0.5f, 1e-5);
    // The sphere reaches x = 1 while the box begins at 0.9 here and at 1.1 in the next check.
    EXPECT_TRUE(PxGeometryQuery::overlap(PxSphereGeometry(1), PxTransform(), PxBoxGeometry(1, 1, 1), PxTransform(PxVec3(1.9f, 0, 0))));
    EXPECT_FALSE(PxGeometryQuery::overlap(PxSphereGeometry(1), PxTransform(), PxBoxGeometry(1, 1, 1), PxTransform(PxVec3(2.1f, 0, 0))));
    foundation->release();
}

// A body sweep with zero filter data hands each swept shape's own data to the filter.
TEST(PhysicsEngineQueries, BodySweepsUseEachShapesFilterData)
{
    Engine engine;
    engine.addStatic(PxBoxGeometry(1, 1, 1), PxTransform(PxVec3(6, 0, 0)));
    PxShape* shape = nullptr;
    PxRigidDynamic* body = engine.addDynamic(PxSphereGeometry(0.5f), PxTransform(PxVec3(0, 0, 0)), &shape);
    shape->setQueryFilterData(PxFilterData(7, 8, 0, 9));
    CountingFilter filter;
    // A single sweep returns the closest blocking hit, so the filter must answer block instead of
    // its default touch.
    filter.type = PxQueryHitType::eBLOCK;
    PxSweepHit hit;
    // Starts at a value no shape of this body has, so the check for 0 proves that the sweep wrote
    // it.
    PxU32 index = 99;
    const PxQueryFilterData data(PxFilterData(),
                                 PxQueryFlags(PxU16(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER)));
    ASSERT_TRUE(
        PxRigidBodyExt::linearSweepSingle(*body, *engine.scene, PxVec3(1, 0, 0), 10, PxHitFlags(PxU16(7)), hit, index, data, &filter));
    EXPECT_EQ(index, 0u);
    EXPECT_NEAR(hit.distance, 4.5f, 2e-3);
    EXPECT_EQ(filter.lastData, PxFilterData(7, 8, 0, 9));
    // The sweep starts on top of the body's own shape and the flags include dynamic actors, so
    // without the exclusion that shape would be seen here.
    for (const PxShape* seen : filter.seen)
        EXPECT_NE(seen, shape) << "the body's own shape is never a candidate";
    // Non-zero data passes to the filter unchanged and takes precedence over the shape's own (7,
    // 8, 0, 9).
    const PxQueryFilterData given(PxFilterData(1, 2, 3, 4), data.flags);
    ASSERT_TRUE(
        PxRigidBodyExt::linearSweepSingle(*body, *engine.scene, PxVec3(1, 0, 0), 10, PxHitFlags(PxU16(7)), hit, index, given, &filter));
    EXPECT_EQ(filter.lastData, PxFilterData(1, 2, 3, 4));
}

} // namespace MORIX_TEST_LOCAL
