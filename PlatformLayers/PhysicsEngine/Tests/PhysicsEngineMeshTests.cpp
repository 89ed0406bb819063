/*
 * Cooks convex hulls, triangle meshes and height fields, reads them back as engine objects, and
 * holds their shape, ray, sweep and overlap answers against outside results. Much of the expected
 * data comes from a Python script: a test writes its input as text lines, Reference runs the
 * script over them, and the printed lines are parsed in the order the input was given. Cooked data
 * travels through Bytes, which the cooker fills and the physics object then reads from the start.
 * MeshEngine supplies the cooking object beside the foundation, physics and scene of its base, and
 * Cube is the closed mesh that many of the tests share.
 */
#include "PlatformLayers/PhysicsEngine/Actors/PhysicsEngineActors.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "PlatformLayers/PhysicsEngine/Tests/PhysicsEngineTestSupport.h"

namespace MORIX_TEST_LOCAL
{
using namespace physx;
using namespace physx_test;

// One buffer serves both directions: write appends at the end and read goes on from position. A
// freshly cooked stream can thus be handed straight to a create call, but a second read of the
// same object starts where the first one stopped.
struct Bytes final : PxOutputStream, PxInputStream
{
    PxU32 write(const void* src, PxU32 count) override
    {
        data.insert(data.end(), static_cast<const PxU8*>(src), static_cast<const PxU8*>(src) + count);
        return count;
    }
    PxU32 read(void* dest, PxU32 count) override
    {
        // Position grows only by what was really read, so it never passes data.size() and the
        // subtraction cannot wrap. With 10 bytes held and position 8, a request for 4 gives 2.
        const PxU32 n = std::min<PxU32>(count, static_cast<PxU32>(data.size() - position));
        // Returning here keeps memcpy from being called with the pointer of an empty vector, and
        // tells the reader that the data has ended.
        if (n == 0)
            return 0;
        std::memcpy(dest, data.data() + position, n);
        position += n;
        return n;
    }
    std::vector<PxU8> data;
    size_t position = 0;
};

// Runs the mesh reference with the input on stdin; its lines.
std::vector<std::string> Reference(const std::string& arguments, const std::string& input)
{
    // A writable array, because mkstemp replaces the six X characters in place; the finished name
    // is used again in the command and in remove.
    char path[] = "/tmp/morix_mesh_reference_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    FILE* file = fdopen(fd, "w");
    std::fputs(input.c_str(), file);
    // Closing flushes the text and closes fd as well, which fdopen took over. It has to come
    // before popen, or the script could read an incomplete file.
    std::fclose(file);
    // The shell feeds the file to the script's stdin, so popen's one-way pipe is enough to collect
    // its output.
    std::string command = "/usr/bin/python3 ";
    command.append(MORIX_MESH_REFERENCE).append(" ").append(arguments).append(" < ").append(path);
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<std::string> lines;
    char buffer[512];
    // Each entry keeps its newline, which the stream parsing in the tests skips as white space. A
    // line of more than 511 characters would arrive as several entries and upset the callers' line
    // counts.
    while (pipe && std::fgets(buffer, sizeof(buffer), pipe))
        lines.emplace_back(buffer);
    if (pipe)
    {
        // pclose waits for the script and gives its exit status. A failing script marks the test
        // as failed, but the lines read so far are still returned, so callers check the count
        // before they index.
        EXPECT_EQ(pclose(pipe), 0) << command;
    }
    std::remove(path);
    return lines;
}

// A small closed mesh: a unit cube's twelve triangles, outward.
struct Cube
{
    std::vector<PxVec3> vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // Two triangles to a face, in the order z = 0, z = 1, y = 0, y = 1, x = 0, x = 1. The winding
    // decides which side is the front: for (0, 2, 1) the edges (1, 1, 0) and (1, 0, 0) have the
    // cross product (0, 0, -1), which points out of the cube.
    std::vector<PxU32> triangles = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                    3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
    // One "v" line for each vertex and one "t" line for each triangle, in array order, so the
    // script's face numbers are indices into the triangle list. The default precision loses
    // nothing, as the coordinates are all 0 or 1.
    std::string text() const
    {
        std::ostringstream out;
        for (const PxVec3& v : vertices)
            out << "v " << v.x << " " << v.y << " " << v.z << "\n";
        for (size_t t = 0; t < triangles.size(); t += 3)
            out << "t " << triangles[t] << " " << triangles[t + 1] << " " << triangles[t + 2] << "\n";
        return out.str();
    }
    // The description points into this cube's vectors and copies nothing, so the cube must outlive
    // it and its vectors must not be resized while it is in use.
    PxTriangleMeshDesc desc() const
    {
        PxTriangleMeshDesc d;
        d.points.count = static_cast<PxU32>(vertices.size());
        d.points.stride = sizeof(PxVec3);
        d.points.data = vertices.data();
        d.triangles.count = static_cast<PxU32>(triangles.size() / 3);
        // Three 32-bit indices of 4 bytes each.
        d.triangles.stride = 12;
        d.triangles.data = triangles.data();
        return d;
    }
};

struct MeshEngine : Engine
{
    // The base is constructed first, so foundation and physics exist by the time the cooking
    // object is made from them.
    MeshEngine() { cooking = PxCreateCooking(kPxPhysicsVersion, *foundation, PxCookingParams(physics->getTolerancesScale())); }
    // This body runs before the base's destructor, so the cooking object goes while the foundation
    // it was created with is still there.
    ~MeshEngine() { cooking->release(); }
    PxCooking* cooking;
};

// Cooks a cloud of random points and compares volume and corner points with the script's hull,
// whose first output line is the volume and whose other lines are one vertex each.
TEST(PhysicsEngineCooking, HullsMatchSciPy)
{
    MeshEngine engine;
    std::mt19937 random(11);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<PxVec3> points;
    std::ostringstream text;
    // Nine significant digits are enough to bring a 32-bit float back exactly, so the script works
    // on the same points as the cooker.
    text.precision(9);
    for (int i = 0; i < 80; ++i)
    {
        // C++ leaves the order of the three draws open, so the text below is written from the
        // stored point and not from draws of its own.
        PxVec3 p(normal(random), normal(random) * 0.5f, normal(random) * 2.0f);
        points.push_back(p);
        text << p.x << " " << p.y << " " << p.z << "\n";
    }
    PxConvexMeshDesc desc;
    desc.points.count = static_cast<PxU32>(points.size());
    desc.points.stride = sizeof(PxVec3);
    desc.points.data = points.data();
    desc.flags = PxConvexFlags(PxConvexFlag::eCOMPUTE_CONVEX);
    Bytes bytes;
    ASSERT_TRUE(engine.cooking->cookConvexMesh(desc, bytes));
    PxConvexMesh* mesh = engine.physics->createConvexMesh(bytes);
    ASSERT_NE(mesh, nullptr);
    const std::vector<std::string> expected = Reference("hull", text.str());
    // A volume line and at least four vertices, the fewest a solid hull can have. This also guards
    // the reads of expected[0].
    ASSERT_GE(expected.size(), 5u);
    PxReal volume, inertia[9];
    PxVec3 centre;
    mesh->getMassInformation(volume, inertia, centre);
    // The tolerance is relative: one part in 100,000 of the expected volume.
    EXPECT_NEAR(volume, std::stod(expected[0]), 1e-5 * std::stod(expected[0]));
    EXPECT_EQ(mesh->getNbVertices(), expected.size() - 1);
    for (size_t i = 1; i < expected.size(); ++i)
    {
        std::istringstream line(expected[i]);
        PxVec3 v;
        line >> v.x >> v.y >> v.z;
        bool found = false;
        // The two sides may list the vertices in different orders, so each expected one is
        // searched for among all of the mesh's. Together with the equal counts above, this also
        // shows up surplus vertices.
        for (PxU32 k = 0; k < mesh->getNbVertices(); ++k)
            found = found || (mesh->getVertices()[k] - v).magnitude() < 1e-5f;
        EXPECT_TRUE(found) << expected[i];
    }
    // A hull at the origin of a sphere the points lie in answers rays as the reference does.
    PxRaycastHit hit;
    EXPECT_EQ(PxGeometryQuery::raycast(PxVec3(0, 10, 0), PxVec3(0, -1, 0), PxConvexMeshGeometry(mesh), PxTransform(), 20,
                                       PxHitFlags(PxU16(7)), 1, &hit),
              1u);
    // The ray starts at y = 10 and points down, so a distance below 10 means that the hull was met
    // above y = 0.
    EXPECT_LT(hit.distance, 10.0f);
    // Too many vertices for the limit: refused.
    desc.vertexLimit = 8;
    Bytes refused;
    // Emptied first, so that the error found below can only come from the refused cooking.
    engine.errors.clear();
    EXPECT_FALSE(engine.cooking->cookConvexMesh(desc, refused));
    EXPECT_FALSE(engine.errors.codes.empty());
    // A body of the hull gets the hull's mass and centre (density 2).
    PxRigidDynamic* body = engine.physics->createRigidDynamic(PxTransform());
    body->createShape(PxConvexMeshGeometry(mesh), *engine.material);
    ASSERT_TRUE(PxRigidBodyExt::updateMassAndInertia(*body, 2.0f));
    // Mass is density times volume, hence twice the reference volume.
    EXPECT_NEAR(body->getMass(), 2.0 * std::stod(expected[0]), 1e-4 * std::stod(expected[0]));
    EXPECT_NEAR((body->getCMassLocalPose().p - centre).magnitude(), 0.0f, 1e-5);
    body->release();
    mesh->release();
}

// Also shows that parameters set on the cooking object can be read back and that the next cooking
// uses them.
TEST(PhysicsEngineCooking, InflationGrowsTheHullBySkinWidth)
{
    MeshEngine engine;
    Cube cube;
    // Works on a copy: the change to skinWidth takes effect only once the copy is handed back
    // through setParams.
    PxCookingParams params = engine.cooking->getParams();
    EXPECT_FLOAT_EQ(params.skinWidth, 0.025f);
    params.skinWidth = 0.1f;
    engine.cooking->setParams(params);
    EXPECT_FLOAT_EQ(engine.cooking->getParams().skinWidth, 0.1f);
    PxConvexMeshDesc desc;
    desc.points.count = 8;
    desc.points.stride = sizeof(PxVec3);
    desc.points.data = cube.vertices.data();
    desc.flags = PxConvexFlags(static_cast<PxU16>(PxConvexFlag::eCOMPUTE_CONVEX | PxConvexFlag::eINFLATE_CONVEX));
    Bytes bytes;
    ASSERT_TRUE(engine.cooking->cookConvexMesh(desc, bytes));
    PxConvexMesh* mesh = engine.physics->createConvexMesh(bytes);
    ASSERT_NE(mesh, nullptr);
    const PxBounds3 bounds = mesh->getLocalBounds();
    // The cube's corners span 0 to 1, so a skin of 0.1 pushes the lower side to -0.1 and the upper
    // one to 1.1. One side is checked on each of two axes.
    EXPECT_NEAR(bounds.minimum.x, -0.1f, 1e-5);
    EXPECT_NEAR(bounds.maximum.y, 1.1f, 1e-5);
    mesh->release();
}

// Bytes written by Python's struct from the header's description read back; the target
// platform 2 writes the big-endian form, which reads back the same.
TEST(PhysicsEngineCooking, CookedBytesFollowTheDescribedFormat)
{
    MeshEngine engine;
    Cube cube;
    for (const char* endian : {"little", "big"})
    {
        char path[] = "/tmp/morix_cooked_XXXXXX";
        // Only the unique name is needed here. The script opens the path itself and fills the
        // file, so the descriptor is closed at once.
        close(mkstemp(path));
        Reference(std::string("write triangles ") + endian + " " + path, cube.text());
        std::ifstream file(path, std::ios::binary);
        Bytes bytes;
        // The empty braces make a default-constructed iterator, which marks the end of the stream,
        // so the whole file is taken. Position stays 0 for the read that follows.
        bytes.data.assign(std::istreambuf_iterator<char>(file), {});
        std::remove(path);
        PxTriangleMesh* mesh = engine.physics->createTriangleMesh(bytes);
        ASSERT_NE(mesh, nullptr) << endian;
        ASSERT_EQ(mesh->getNbTriangles(), 12u);
        ASSERT_EQ(mesh->getNbVertices(), 8u);
        const auto* indices = static_cast<const PxU32*>(mesh->getTriangles());
        // Compared index by index, so the triangles must keep their order and their starting
        // corner, not just their shape.
        for (size_t i = 0; i < cube.triangles.size(); ++i)
            EXPECT_EQ(indices[i], cube.triangles[i]);
        for (size_t i = 0; i < cube.vertices.size(); ++i)
            EXPECT_EQ(mesh->getVertices()[i], cube.vertices[i]);

        // The layer's own writer gives the same bytes.
        PxCookingParams params = engine.cooking->getParams();
        // The one engine serves both passes, so the platform is set in each of them and nothing
        // carries over from the pass before.
        params.targetPlatform = std::string(endian) == "big" ? PxPlatform::ePLAYSTATION3 : PxPlatform::ePC;
        engine.cooking->setParams(params);
        Bytes cooked;
        ASSERT_TRUE(engine.cooking->cookTriangleMesh(cube.desc(), cooked));
        // Compares whole streams, header included, so a change in field order, padding or byte
        // order on either side fails here even if the mesh would still load.
        EXPECT_EQ(cooked.data, bytes.data) << endian;
        mesh->release();
    }
}

// Every prefix of a cooked stream, and streams with counts or indices past their data, are
// refused without reading past the bytes.
TEST(PhysicsEngineCooking, DamagedBytesAreRefused)
{
    MeshEngine engine;
    Cube cube;
    Bytes whole;
    ASSERT_TRUE(engine.cooking->cookTriangleMesh(cube.desc(), whole));
    // Runs from the empty stream to one byte short of the full one. The full length is left out
    // because that stream is valid.
    for (size_t length = 0; length < whole.data.size(); ++length)
    {
        Bytes prefix;
        prefix.data.assign(whole.data.begin(), whole.data.begin() + static_cast<long>(length));
        // Cleared on every turn, so that the count below is the number of errors from this one
        // prefix: exactly one, not one for each failed read.
        engine.errors.clear();
        EXPECT_EQ(engine.physics->createTriangleMesh(prefix), nullptr) << length;
        EXPECT_EQ(engine.errors.count(PxErrorCode::eINVALID_PARAMETER), 1) << length;
    }
    struct Row
    {
        const char* name;
        // Where the row's bytes overwrite the valid stream. The vertices begin at 16 and take 12
        // bytes each, so the first index lies at 16 + 8 * 12 = 112; writing 8 there names one
        // vertex past the last, 7.
        size_t offset;
        std::vector<PxU8> bytes;
    } rows[] = {
        {"vertex count past the data", 8, {0xFF, 0xFF, 0x0F, 0x00}},
        {"vertex count past the limit", 8, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"triangle count past the limit", 12, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"index past the vertices", 16 + 8 * 12, {8, 0, 0, 0}},
        {"NaN vertex", 16, {0x00, 0x00, 0xC0, 0x7F}},
        {"other kind", 4, {1}},
        {"other version", 5, {2}},
        {"unknown flags", 6, {0x80}},
        {"magic", 0, {'M', 'X', 'P', 'X'}},
    };
    for (const Row& row : rows)
    {
        // A fresh copy for each row, so one row's damage never reaches the next. The copy starts
        // reading at 0 because nothing reads from whole itself.
        Bytes damaged = whole;
        std::copy(row.bytes.begin(), row.bytes.end(), damaged.data.begin() + static_cast<long>(row.offset));
        EXPECT_EQ(engine.physics->createTriangleMesh(damaged), nullptr) << row.name;
    }
    // Holds an undamaged triangle mesh, so the refusal can only come from asking for the wrong
    // kind of object.
    Bytes convex;
    ASSERT_TRUE(engine.cooking->cookTriangleMesh(cube.desc(), convex));
    EXPECT_EQ(engine.physics->createConvexMesh(convex), nullptr) << "a triangle mesh is no hull";
}

// Rays against a mesh: distance, face and u, v against NumPy's Möller–Trumbore; back faces only
// with eMESH_BOTH_SIDES; the remap names the source triangle.
TEST(PhysicsEngineCooking, MeshRaysMatchMollerTrumbore)
{
    MeshEngine engine;
    Cube cube;
    // A degenerate triangle first: cleaning drops it and the remap keeps the source numbering.
    std::vector<PxU32> triangles = {0, 0, 1};
    // The list now has 1 + 12 triangles, hence the count of 13 below. The vertices are still the
    // cube's own.
    triangles.insert(triangles.end(), cube.triangles.begin(), cube.triangles.end());
    PxTriangleMeshDesc desc = cube.desc();
    desc.triangles.count = 13;
    desc.triangles.data = triangles.data();
    Bytes bytes;
    ASSERT_TRUE(engine.cooking->cookTriangleMesh(desc, bytes));
    PxTriangleMesh* mesh = engine.physics->createTriangleMesh(bytes);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getNbTriangles(), 12u);
    // Source triangle 0 was dropped, so the mesh's first triangle is number 1 of the source.
    EXPECT_EQ(mesh->getTrianglesRemap()[0], 1u);

    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::ostringstream input;
    input.precision(9);
    // The script gets the cube without the degenerate triangle, so its face numbers agree with the
    // mesh's own numbers after cleaning.
    input << cube.text();
    struct Ray
    {
        PxVec3 origin, dir;
        bool both;
    };
    std::vector<Ray> rays;
    for (int i = 0; i < 120; ++i)
    {
        Ray ray;
        // Half from outside, half from inside the cube (only back faces ahead).
        ray.origin = i % 2 ? PxVec3(0.5f, 0.5f, 0.5f) + PxVec3(unit(random), unit(random), unit(random)) * 0.3f
                           : PxVec3(unit(random), unit(random), unit(random)) * 3.0f + PxVec3(0.5f, 0.5f, 0.5f);
        // Offsets of up to 0.6 reach past the cube's half width of 0.5, so some of these rays can
        // miss.
        const PxVec3 aim = PxVec3(0.5f, 0.5f, 0.5f) + PxVec3(unit(random), unit(random), unit(random)) * 0.6f;
        ray.dir = (aim - ray.origin).getNormalized();
        // From inside, any direction leads to a face, so these rays need no aim.
        if (i % 2)
            ray.dir = PxVec3(unit(random), unit(random), unit(random)).getNormalized();
        // Changes every two rays: i = 0 and 1 are single-sided, 2 and 3 see both sides. Both kinds
        // of origin are thus tried with both settings.
        ray.both = (i / 2) % 2 == 1;
        rays.push_back(ray);
        input << "r " << ray.origin.x << " " << ray.origin.y << " " << ray.origin.z << " " << ray.dir.x << " " << ray.dir.y << " "
              << ray.dir.z << " " << (ray.both ? 1 : 0) << "\n";
    }
    const std::vector<std::string> expected = Reference("rays", input.str());
    ASSERT_EQ(expected.size(), rays.size());
    // The cube's triangles as the reference numbered them are the mesh's, and its faces map to
    // the source through the remap.
    int hits = 0, culled = 0;
    for (size_t i = 0; i < rays.size(); ++i)
    {
        PxRaycastHit hit;
        // The 0x80 bit is set for exactly those rays whose input line ended in 1, so the mesh and
        // the script answer the same question.
        const PxHitFlags flags(static_cast<PxU16>(0xF | (rays[i].both ? 0x80 : 0)));
        const PxU32 count =
            PxGeometryQuery::raycast(rays[i].origin, rays[i].dir, PxTriangleMeshGeometry(mesh), PxTransform(), 10, flags, 1, &hit);
        std::istringstream line(expected[i]);
        std::string verdict;
        line >> verdict;
        if (verdict == "miss")
        {
            EXPECT_EQ(count, 0u) << i;
            // Counts single-sided rays that found nothing: those starting inside, and also those
            // aimed past the cube. There are 30 of the first kind among the 120 rays.
            culled += !rays[i].both;
            continue;
        }
        ASSERT_EQ(count, 1u) << i;
        ++hits;
        float t, u, v;
        PxU32 face;
        // A hit line goes on with the distance, the face and the two barycentric coordinates.
        line >> t >> face >> u >> v;
        EXPECT_NEAR(hit.distance, t, 1e-5) << i;
        EXPECT_EQ(hit.faceIndex, face) << i;
        EXPECT_NEAR(hit.u, u, 1e-5) << i;
        EXPECT_NEAR(hit.v, v, 1e-5) << i;
    }
    // Keeps the loop from passing on misses alone. The 30 two-sided rays from inside can give no
    // more than 30 hits, so over 20 must come from the other rays.
    EXPECT_GT(hits, 50);
    EXPECT_GT(culled, 10) << "rays from inside without both sides see nothing";

    // In a scene: a ball rests on the mesh's top face.
    PxRigidStatic* ground = engine.physics->createRigidStatic(PxTransform(PxVec3(-0.5f, -1, -0.5f)));
    // Scaled by 4 along X and Z and lowered by 1, the cube's top face lies at y = 0 and spans -0.5
    // to 3.5, with the ball's start at (1, 1, 1) above it. A radius of 0.25 then gives the resting
    // height.
    ground->createShape(PxTriangleMeshGeometry(mesh, PxMeshScale(PxVec3(4, 1, 4), PxQuat())), *engine.material);
    engine.scene->addActor(*ground);
    mesh->release(); // the shape keeps it
    PxRigidDynamic* ball = engine.addDynamic(PxSphereGeometry(0.25f), PxTransform(PxVec3(1, 1, 1)));
    for (int i = 0; i < 120; ++i)
        engine.step();
    EXPECT_NEAR(ball->getGlobalPose().p.y, 0.25f, 0.02f);
}

// Multiple mesh hits: every triangle a ray crosses, against NumPy's Möller–Trumbore over all
// triangles, both from the geometry query and through a scene query's touch buffer; without
// eMESH_MULTIPLE the nearest alone, with the any-hit query flag one block and a stop.
TEST(PhysicsEngineCooking, MeshRaysReportEveryCrossingWithMultipleHits)
{
    MeshEngine engine;
    Cube cube;
    Bytes bytes;
    ASSERT_TRUE(engine.cooking->cookTriangleMesh(cube.desc(), bytes));
    PxTriangleMesh* mesh = engine.physics->createTriangleMesh(bytes);
    ASSERT_NE(mesh, nullptr);
    // Two cubes along X in the scene: the mesh at the origin and a copy two units on.
    const PxTransform poses[2] = {PxTransform(), PxTransform(PxVec3(2, 0, 0))};
    // Kept in the order of the poses, so that a touch can be matched to the cube it should belong
    // to.
    PxRigidStatic* actors[2];
    for (int i = 0; i < 2; ++i)
    {
        actors[i] = engine.physics->createRigidStatic(poses[i]);
        actors[i]->createShape(PxTriangleMeshGeometry(mesh), *engine.material);
        engine.scene->addActor(*actors[i]);
    }
    std::mt19937 random(17);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    struct Ray
    {
        PxVec3 origin, dir;
        bool both;
    };
    std::vector<Ray> rays;
    std::ostringstream input;
    input.precision(9);
    input << cube.text();
    for (int i = 0; i < 60; ++i)
    {
        // From the left of the first cube, through both, slightly slanted.
        Ray ray;
        // The start lies within 0.25 to 0.75 in y and z, and the ray drifts by at most 0.04 per
        // unit of x. Over the 5 units to the far side of the second cube that is 0.2, so it stays
        // within 0.05 to 0.95 and crosses only the faces that look along X.
        ray.origin = PxVec3(-2, 0.5f + 0.25f * unit(random), 0.5f + 0.25f * unit(random));
        ray.dir = PxVec3(1, 0.04f * unit(random), 0.04f * unit(random)).getNormalized();
        ray.both = i % 2 == 0;
        rays.push_back(ray);
        // The second cube is the first seen from an origin two units back.
        for (const PxVec3& origin : {ray.origin, ray.origin - PxVec3(2, 0, 0)})
            input << "r " << origin.x << " " << origin.y << " " << origin.z << " " << ray.dir.x << " " << ray.dir.y << " " << ray.dir.z
                  << " " << (ray.both ? 1 : 0) << "\n";
    }
    const std::vector<std::string> expected = Reference("rays all", input.str());
    ASSERT_EQ(expected.size(), 2 * rays.size());
    // Calling every hit a touch leaves nothing to block the query, so it has to run on through
    // both cubes.
    struct Touches final : PxQueryFilterCallback
    {
        PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape*, const PxRigidActor*, PxHitFlags&) override
        {
            return PxQueryHitType::eTOUCH;
        }
        PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eTOUCH; }
    } touches;
    const PxQueryFilterData touchQuery(PxQueryFlags(static_cast<PxU16>(PxQueryFlag::eSTATIC | PxQueryFlag::ePREFILTER)));
    for (size_t i = 0; i < rays.size(); ++i)
    {
        const Ray& ray = rays[i];
        // The 0x20 bit asks for every crossing, and the nearest-only query further down takes it
        // out again.
        const PxHitFlags flags(static_cast<PxU16>(0x2F | (ray.both ? 0x80 : 0)));
        // The reference's hits of both cubes, the second's distances measured from the ray's origin.
        struct Expected
        {
            float t;
            PxU32 face;
            float u, v;
            // 0 for the mesh at the origin and 1 for its copy, the same index as in actors.
            int cube;
        };
        std::vector<Expected> all;
        for (int c = 0; c < 2; ++c)
        {
            // A line holds a word, the number of hits, and then four values for each hit. Reading
            // the first cube's line first leaves the list in order of distance, since the second
            // cube lies wholly behind the first.
            std::istringstream line(expected[2 * i + c]);
            std::string word;
            int n;
            line >> word >> n;
            for (int k = 0; k < n; ++k)
            {
                Expected e{};
                line >> e.t >> e.face >> e.u >> e.v;
                e.cube = c;
                all.push_back(e);
            }
        }
        // A single-sided ray meets only the face at x = 0 of each cube; a two-sided one also meets
        // the back of the face at x = 1. Over both cubes that makes 2 or 4 hits.
        const size_t perCube = ray.both ? 2 : 1;
        ASSERT_EQ(all.size(), 2 * perCube) << i << ": entering and, seen from both sides, leaving each cube";

        PxRaycastHit hits[4];
        // Asks the geometry at the origin alone, so the answers are compared with the first
        // perCube entries of the list. The room for 4 hits is never filled.
        const PxU32 count = PxGeometryQuery::raycast(ray.origin, ray.dir, PxTriangleMeshGeometry(mesh), PxTransform(), 10, flags, 4, hits);
        ASSERT_EQ(count, perCube) << i;
        for (PxU32 k = 0; k < count; ++k)
        {
            EXPECT_NEAR(hits[k].distance, all[k].t, 1e-5) << i << " hit " << k;
            EXPECT_EQ(hits[k].faceIndex, all[k].face) << i << " hit " << k;
            EXPECT_NEAR(hits[k].u, all[k].u, 1e-5) << i << " hit " << k;
            EXPECT_NEAR(hits[k].v, all[k].v, 1e-5) << i << " hit " << k;
        }
        // The last argument asks for any hit, which ends the search after one even though the
        // flags ask for all crossings.
        EXPECT_EQ(PxGeometryQuery::raycast(ray.origin, ray.dir, PxTriangleMeshGeometry(mesh), PxTransform(), 10, flags, 4, hits, true), 1u)
            << i << ": one hit is enough";

        // The scene query's touches: every crossing of both shapes, in a buffer smaller than the
        // hits so that they come in two batches.
        struct Collect final : PxRaycastCallback
        {
            // Room for 3 touches against the 4 of a two-sided ray, so processTouches gets them in
            // more than one call.
            explicit Collect(PxRaycastHit* buffer) : PxRaycastCallback(buffer, 3) {}
            bool processTouches(const PxRaycastHit* hits, PxU32 n) override
            {
                // The hits are copied because the same buffer is filled again for the next batch.
                // Returning true lets the query go on.
                got.insert(got.end(), hits, hits + n);
                return true;
            }
            std::vector<PxRaycastHit> got;
        };
        PxRaycastHit buffer[3];
        Collect collect(buffer);
        ASSERT_TRUE(engine.scene->raycast(ray.origin, ray.dir, 10, collect, flags, touchQuery, &touches)) << i;
        EXPECT_FALSE(collect.hasBlock);
        ASSERT_EQ(collect.got.size(), all.size()) << i;
        // Touches need not arrive by distance, so they are sorted before being compared entry by
        // entry.
        std::sort(collect.got.begin(), collect.got.end(),
                  [](const PxRaycastHit& a, const PxRaycastHit& b) { return a.distance < b.distance; });
        for (size_t k = 0; k < all.size(); ++k)
        {
            // The second cube seen from two units back is the first: the same distances.
            EXPECT_NEAR(collect.got[k].distance, all[k].t, 1e-4) << i << " touch " << k;
            EXPECT_EQ(collect.got[k].faceIndex, all[k].face) << i << " touch " << k;
            EXPECT_EQ(collect.got[k].actor, actors[all[k].cube]) << i << " touch " << k;
            EXPECT_NEAR(collect.got[k].v, all[k].v, 1e-4) << i << " touch " << k;
        }

        // Without eMESH_MULTIPLE each mesh gives its nearest crossing only.
        Collect nearest(buffer);
        // Shares the buffer with the query before it, whose hits were already copied into its own
        // got.
        engine.scene->raycast(ray.origin, ray.dir, 10, nearest, PxHitFlags(static_cast<PxU16>(flags & ~0x20)), touchQuery, &touches);
        // One for each cube, even for a two-sided ray that crosses each of them twice.
        EXPECT_EQ(nearest.got.size(), 2u) << i;
        // Any hit: a blocking query stops at its first block.
        PxRaycastBuffer any;
        // No filter callback is given here, so the hit counts as a block and no touches are
        // expected.
        const PxQueryFilterData anyQuery(PxQueryFlags(static_cast<PxU16>(PxQueryFlag::eSTATIC | PxQueryFlag::eANY_HIT)));
        ASSERT_TRUE(engine.scene->raycast(ray.origin, ray.dir, 10, any, flags, anyQuery)) << i;
        EXPECT_TRUE(any.hasBlock);
        EXPECT_EQ(any.getNbTouches(), 0u);
    }
    mesh->release();
}

// A height field's ridge crossed by a level ray: up the near slope and, seen from both sides,
// down the far one; the faces and distances of the ridge's geometry.
TEST(PhysicsEngineHeightFields, LevelRaysCrossARidgeTwice)
{
    MeshEngine engine;
    // Rows along X: heights 0, 1, 0 (samples of 10 at scale 0.1), two columns along Z.
    std::vector<PxHeightFieldSample> samples(3 * 2);
    for (PxU32 row = 0; row < 3; ++row)
        for (PxU32 column = 0; column < 2; ++column)
        {
            // Samples are stored row by row, so row 1 fills entries 2 and 3 and forms the ridge:
            // 10 * 0.1 = 1 high.
            samples[row * 2 + column].height = row == 1 ? 10 : 0;
            samples[row * 2 + column].materialIndex0 = 0x80;
        }
    PxHeightFieldDesc desc;
    desc.nbRows = 3;
    desc.nbColumns = 2;
    desc.samples.data = samples.data();
    desc.samples.stride = sizeof(PxHeightFieldSample);
    PxHeightField* field = engine.physics->createHeightField(desc);
    ASSERT_NE(field, nullptr);
    const PxHeightFieldGeometry geometry(field, 0, 0.1f, 1.0f, 1.0f);
    struct Row
    {
        float height;
        // The rows vary two bits: 0x80 lets the far slope be seen from behind and 0x20 asks for
        // every crossing. Without either one of them, only the near slope is reported.
        PxU16 flags;
        std::vector<float> distances;
        // Two triangles to a cell, with the near slope in cell 0 and the far one in cell 1. At z =
        // 0.2 the ray crosses the first triangle of each, hence 0 and 2.
        std::vector<PxU32> faces;
    } rows[] = {
        // At height h the slopes are crossed at x = h and x = 2 − h; the ray starts at x = −1.
        {0.5f, 0x2F, {1.5f}, {0}},
        {0.5f, 0xAF, {1.5f, 2.5f}, {0, 2}},
        {0.25f, 0xAF, {1.25f, 2.75f}, {0, 2}},
        {0.5f, 0x8F, {1.5f}, {0}},
    };
    for (const Row& row : rows)
    {
        PxRaycastHit hits[4];
        const PxVec3 origin(-1, row.height, 0.2f);
        const PxU32 count = PxGeometryQuery::raycast(origin, PxVec3(1, 0, 0), geometry, PxTransform(), 10, PxHitFlags(row.flags), 4, hits);
        // Must hold before the loop, which reads as many distances and faces as there were hits.
        ASSERT_EQ(count, row.distances.size()) << row.height << " " << std::hex << row.flags;
        for (PxU32 k = 0; k < count; ++k)
        {
            EXPECT_NEAR(hits[k].distance, row.distances[k], 1e-5) << row.height << " " << k;
            EXPECT_EQ(hits[k].faceIndex, row.faces[k]) << row.height << " " << k;
            // The normal faces the ray: the far slope's is turned round.
            EXPECT_LT(hits[k].normal.x, 0.0f) << row.height << " " << k;
        }
    }
    field->release();
}

// Runs the same checks for both ways of splitting a cell along a diagonal. The script gives the
// surface height and the face under each point.
TEST(PhysicsEngineHeightFields, HeightsAndRaysFollowTheCellTriangles)
{
    for (bool tessellated : {true, false})
    {
        // A new engine for each pass, so the first pass's field is not in the scene when the
        // second one casts its rays.
        MeshEngine engine;
        const PxU32 rows = 6, columns = 5;
        std::mt19937 random(tessellated ? 3 : 4);
        // At a height scale of 0.01 the surface lies between -3 and 9, which the rays from 20 and
        // -20 both clear.
        std::uniform_int_distribution<int> height(-300, 900);
        std::vector<PxHeightFieldSample> samples(rows * columns);
        std::ostringstream input;
        const float rowScale = 1.5f, heightScale = 0.01f, columnScale = 2.0f;
        input << "f " << rows << " " << columns << " " << (tessellated ? 1 : 0) << " " << rowScale << " " << heightScale << " "
              << columnScale << "\n";
        for (PxHeightFieldSample& s : samples)
        {
            s.height = static_cast<PxI16>(height(random));
            s.materialIndex0 = tessellated ? 0x80 : 0;
            input << "s " << s.height << "\n";
        }
        PxHeightFieldDesc desc;
        desc.nbRows = rows;
        desc.nbColumns = columns;
        desc.samples.data = samples.data();
        desc.samples.stride = sizeof(PxHeightFieldSample);
        PxHeightField* field = engine.physics->createHeightField(desc);
        ASSERT_NE(field, nullptr);
        const PxTransform pose(PxVec3(10, 2, -3));
        PxRigidStatic* actor = engine.physics->createRigidStatic(pose);
        PxShape* shape = actor->createShape(PxHeightFieldGeometry(field, 0, heightScale, rowScale, columnScale), *engine.material);
        ASSERT_NE(shape, nullptr);
        engine.scene->addActor(*actor);
        // The field measures 5 * 1.5 = 7.5 by 4 * 2 = 8. Staying 0.05 inside keeps the rays off
        // its border.
        std::uniform_real_distribution<float> x(0.05f, (rows - 1) * rowScale - 0.05f), z(0.05f, (columns - 1) * columnScale - 0.05f);
        std::vector<PxVec3> points;
        input.precision(9);
        for (int i = 0; i < 60; ++i)
        {
            points.emplace_back(x(random), 0, z(random));
            input << "p " << points.back().x << " " << points.back().z << "\n";
        }
        const std::vector<std::string> expected = Reference("heights", input.str());
        ASSERT_EQ(expected.size(), points.size());
        for (size_t i = 0; i < points.size(); ++i)
        {
            std::istringstream line(expected[i]);
            float surface;
            PxU32 face;
            line >> surface >> face;
            // getHeight works in sample units: positions are divided by the row and column scales,
            // and the result is multiplied by the height scale.
            EXPECT_NEAR(field->getHeight(points[i].x / rowScale, points[i].z / columnScale) * heightScale, surface, 1e-4) << i;
            PxRaycastBuffer hit;
            const PxVec3 above = pose.transform(PxVec3(points[i].x, 20, points[i].z));
            ASSERT_TRUE(engine.scene->raycast(above, PxVec3(0, -1, 0), 100, hit, PxHitFlags(PxU16(0xF)))) << i;
            // The field is raised with its actor, so the world height is 2 plus the local surface.
            EXPECT_NEAR(hit.block.position.y, pose.p.y + surface, 1e-4) << i << (tessellated ? " tessellated" : "");
            EXPECT_GT(hit.block.normal.y, 0.0f);
            EXPECT_EQ(hit.block.faceIndex, face) << i;
            // From below, the surface is a back face: hidden without both sides.
            const PxVec3 below = pose.transform(PxVec3(points[i].x, -20, points[i].z));
            EXPECT_FALSE(engine.scene->raycast(below, PxVec3(0, 1, 0), 100, hit, PxHitFlags(PxU16(0xF)))) << i;
            EXPECT_TRUE(engine.scene->raycast(below, PxVec3(0, 1, 0), 100, hit, PxHitFlags(PxU16(0x8F)))) << i;
        }
        // Sample (0, 0) sits at the actor's origin.
        const PxBounds3 bounds =
            PxGeometryQuery::getWorldBounds(PxHeightFieldGeometry(field, 0, heightScale, rowScale, columnScale), pose, 1.0f);
        // The rows run along X from the actor's 10 to 10 + 7.5 = 17.5, so the origin is a corner
        // of the field and not its centre.
        EXPECT_NEAR(bounds.minimum.x, pose.p.x, 1e-4);
        EXPECT_NEAR(bounds.minimum.z, pose.p.z, 1e-4);
        EXPECT_NEAR(bounds.maximum.x, pose.p.x + (rows - 1) * rowScale, 1e-4);
        field->release();
    }
}

// Each row breaks one value of a description. The later part does the same with the scales of a
// geometry and the range of an edit, using a field that was accepted.
TEST(PhysicsEngineHeightFields, InvalidDescriptionsAreRefused)
{
    MeshEngine engine;
    std::vector<PxHeightFieldSample> samples(16);
    struct Row
    {
        const char* name;
        // The size 2^13 by 2^13 means 2^26 samples while the vector holds 16, so that row must be
        // refused from the counts, before any sample is read.
        PxU32 rows, columns, stride;
        const void* data;
        float thickness;
    } rows[] = {
        {"one row", 1, 16, 4, samples.data(), -1},
        {"no samples", 4, 4, 4, nullptr, -1},
        {"stride below a sample", 4, 4, 2, samples.data(), -1},
        {"NaN thickness", 4, 4, 4, samples.data(), std::numeric_limits<float>::quiet_NaN()},
        {"too many samples", 1u << 13, 1u << 13, 4, samples.data(), -1},
    };
    for (const Row& row : rows)
    {
        // Built anew for each row, so that no bad value carries over from the row before.
        PxHeightFieldDesc desc;
        desc.nbRows = row.rows;
        desc.nbColumns = row.columns;
        desc.samples.stride = row.stride;
        desc.samples.data = row.data;
        desc.thickness = row.thickness;
        // Emptied so that the count of one belongs to this row alone.
        engine.errors.clear();
        EXPECT_EQ(engine.physics->createHeightField(desc), nullptr) << row.name;
        EXPECT_EQ(engine.errors.count(PxErrorCode::eINVALID_PARAMETER), 1) << row.name;
    }
    PxHeightFieldDesc desc;
    desc.nbRows = 4;
    desc.nbColumns = 4;
    desc.samples.data = samples.data();
    PxHeightField* field = engine.physics->createHeightField(desc);
    ASSERT_NE(field, nullptr);
    PxRigidStatic* actor = engine.physics->createRigidStatic(PxTransform());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A height scale that is not a number, and then a row scale of zero; each must give no shape
    // at all.
    EXPECT_EQ(actor->createShape(PxHeightFieldGeometry(field, 0, nan, 1, 1), *engine.material), nullptr);
    EXPECT_EQ(actor->createShape(PxHeightFieldGeometry(field, 0, 1, 0, 1), *engine.material), nullptr);
    PxHeightFieldDesc region = desc;
    // Three rows placed from row 2 would cover rows 2, 3 and 4, but the field ends at row 3.
    region.nbRows = 3;
    EXPECT_FALSE(field->modifySamples(0, 2, region)) << "past the last row";
    actor->release();
    field->release();
}

// Spheres swept onto and overlapping a flat height field and a mesh box.
TEST(PhysicsEngineHeightFields, SweepsAndOverlapsMeetMeshesAndFields)
{
    MeshEngine engine;
    std::vector<PxHeightFieldSample> samples(16);
    for (PxHeightFieldSample& s : samples)
    {
        s.height = 100;
        s.materialIndex0 = 0x80;
    }
    PxHeightFieldDesc desc;
    desc.nbRows = 4;
    desc.nbColumns = 4;
    desc.samples.data = samples.data();
    PxHeightField* field = engine.physics->createHeightField(desc);
    ASSERT_NE(field, nullptr);
    PxShape* fieldShape = nullptr;
    engine.addStatic(PxHeightFieldGeometry(field, 0, 0.01f, 2, 2), PxTransform(PxVec3(0, 0, 0)), &fieldShape);
    // The shape holds on to the field, so the test can let go of its own reference here and still
    // query it; the mesh below is treated alike.
    field->release();
    Cube cube;
    Bytes bytes;
    ASSERT_TRUE(engine.cooking->cookTriangleMesh(cube.desc(), bytes));
    PxTriangleMesh* mesh = engine.physics->createTriangleMesh(bytes);
    PxShape* meshShape = nullptr;
    engine.addStatic(PxTriangleMeshGeometry(mesh), PxTransform(PxVec3(20, 0, 0)), &meshShape);
    mesh->release();

    PxSweepBuffer hit;
    // The field's surface is at height 1 (100 samples of 0.01).
    ASSERT_TRUE(engine.scene->sweep(PxSphereGeometry(0.5f), PxTransform(PxVec3(3, 5, 3)), PxVec3(0, -1, 0), 10, hit));
    EXPECT_EQ(hit.block.shape, fieldShape);
    // The centre falls from 5 until the sphere's lowest point touches height 1, which is 5 - 1 -
    // 0.5 = 3.5.
    EXPECT_NEAR(hit.block.distance, 5 - 1 - 0.5f, 5e-3);
    EXPECT_NEAR(hit.block.normal.y, 1.0f, 1e-3);
    // The mesh cube spans 20..21 along X and 0..1 up.
    ASSERT_TRUE(engine.scene->sweep(PxSphereGeometry(0.25f), PxTransform(PxVec3(20.5f, 5, 0.5f)), PxVec3(0, -1, 0), 10, hit));
    EXPECT_EQ(hit.block.shape, meshShape);
    EXPECT_NEAR(hit.block.distance, 5 - 1 - 0.25f, 5e-3);

    std::vector<PxOverlapHit> buffer(4);
    PxOverlapBuffer touches(buffer.data(), 4);
    // The centre is 0.3 above the surface, less than the radius of 0.5. At 1.7 the gap is 0.7 and
    // nothing may be reported.
    EXPECT_TRUE(engine.scene->overlap(PxSphereGeometry(0.5f), PxTransform(PxVec3(3, 1.3f, 3)), touches));
    ASSERT_EQ(touches.getNbTouches(), 1u);
    EXPECT_EQ(touches.getTouch(0).shape, fieldShape);
    EXPECT_FALSE(engine.scene->overlap(PxSphereGeometry(0.5f), PxTransform(PxVec3(3, 1.7f, 3)), touches));
    // The same test on the cube's top face with a radius of 0.3: a gap of 0.2 overlaps and one of
    // 0.4 does not. The call refills the buffer used before, so touch 0 is now the mesh's.
    EXPECT_TRUE(engine.scene->overlap(PxSphereGeometry(0.3f), PxTransform(PxVec3(20.5f, 1.2f, 0.5f)), touches));
    EXPECT_EQ(touches.getTouch(0).shape, meshShape);
    EXPECT_FALSE(engine.scene->overlap(PxSphereGeometry(0.3f), PxTransform(PxVec3(20.5f, 1.4f, 0.5f)), touches));

    // A ball dropped on the field rests on its surface.
    PxRigidDynamic* ball = engine.addDynamic(PxSphereGeometry(0.5f), PxTransform(PxVec3(3, 3, 3)));
    for (int i = 0; i < 120; ++i)
        engine.step();
    // The surface height of 1 plus the ball's radius.
    EXPECT_NEAR(ball->getGlobalPose().p.y, 1.5f, 0.02f);
}

// Moving bodies simulate no triangle meshes (queries may see them); kinematic and static ones do.
TEST(PhysicsEngineCooking, MovingBodiesRefuseSimulatedMeshes)
{
    MeshEngine engine;
    Cube cube;
    Bytes bytes;
    ASSERT_TRUE(engine.cooking->cookTriangleMesh(cube.desc(), bytes));
    PxTriangleMesh* mesh = engine.physics->createTriangleMesh(bytes);
    const PxTriangleMeshGeometry geometry(mesh);
    PxRigidDynamic* body = engine.physics->createRigidDynamic(PxTransform());
    engine.errors.clear();
    // No shape flags are given, so the defaults apply, and these include simulation.
    EXPECT_EQ(body->createShape(geometry, *engine.material), nullptr);
    EXPECT_EQ(engine.errors.count(PxErrorCode::eINVALID_PARAMETER), 1);
    PxShape* query = body->createShape(geometry, *engine.material, PxShapeFlags(static_cast<PxU8>(PxShapeFlag::eSCENE_QUERY_SHAPE)));
    ASSERT_NE(query, nullptr);
    // The call returns nothing, so the refusal shows only in the flag staying clear afterwards.
    query->setFlag(PxShapeFlag::eSIMULATION_SHAPE, true);
    EXPECT_FALSE(query->getFlags().isSet(PxShapeFlag::eSIMULATION_SHAPE));
    // From here on the body is moved by its user and not by forces, so the very call refused above
    // succeeds.
    body->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    EXPECT_NE(body->createShape(geometry, *engine.material), nullptr);
    body->release();
    mesh->release();
    // The cooking object takes the layer's version and foundation only.
    EXPECT_EQ(PxCreateCooking(0x03030200u, *engine.foundation, PxCookingParams(PxTolerancesScale())), nullptr);
}

} // namespace MORIX_TEST_LOCAL
