// The cloth solver against an independent NumPy model of the same position-based steps (a
// sheet hanging from its top row, falling on a sphere and a capsule), SciPy's Dijkstra for the
// tethers, and closed forms (free fall, a pendulum's period).

#include "PlatformLayers/PhysicsEngine/Cloth/PxCloth.h"
#include "PlatformLayers/PhysicsEngine/Tests/PhysicsEngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace physx_test
{
namespace
{

// A grid of columns x rows particles in the XY plane, top row at y = 0, rows going down.
struct Sheet
{
    // A particle's index is r * columns + c, which the tests rely on when they name one: in a 4 x
    // 4 sheet 12 is the bottom left and 15 the bottom right. An inverse weight of 0 makes a
    // particle fixed.
    Sheet(int columns, int rows, float spacing, bool fixTop)
    {
        for (int r = 0; r < rows; ++r)
        {
            for (int c = 0; c < columns; ++c)
                particles.push_back({PxVec3(c * spacing, -r * spacing, 0.0f), fixTop && r == 0 ? 0.0f : 1.0f});
        }
        // Splits each grid cell into two triangles along the edge from right to down. With 6
        // columns the first cell gives (0, 6, 1) and (1, 6, 7). A single row or column yields no
        // triangles.
        for (int r = 0; r + 1 < rows; ++r)
        {
            for (int c = 0; c + 1 < columns; ++c)
            {
                const PxU32 i = static_cast<PxU32>(r * columns + c);
                const PxU32 right = i + 1, down = i + static_cast<PxU32>(columns), diagonal = down + 1;
                triangles.insert(triangles.end(), {i, down, right, right, down, diagonal});
            }
        }
    }
    // The description borrows pointers into this sheet and copies nothing, so the sheet must
    // outlive the call that reads it. Positions and inverse weights are interleaved in one array,
    // hence the same stride with two start addresses. At least one particle is required, as
    // element 0 is addressed.
    PxClothMeshDesc desc() const
    {
        PxClothMeshDesc d;
        d.points = {static_cast<PxU32>(particles.size()), sizeof(PxClothParticle), &particles[0].pos};
        d.invMasses = {static_cast<PxU32>(particles.size()), sizeof(PxClothParticle), &particles[0].invWeight};
        d.triangles = {static_cast<PxU32>(triangles.size() / 3), 3 * sizeof(PxU32), triangles.data()};
        return d;
    }
    std::vector<PxClothParticle> particles;
    std::vector<PxU32> triangles;
};

struct ClothEngine : Engine
{
    // Cloth support is registered on the physics object right after the base has made it, before a
    // test can create a fabric or cloth.
    explicit ClothEngine(unsigned workers = 0) : Engine(workers) { PxRegisterCloth(*physics); }
    // Runs before the base class is destroyed, so the scene is still there to list its cloths. A
    // cloth taken out of the scene is not found here; the test that removes it must release it and
    // its fabric itself.
    ~ClothEngine()
    {
        std::vector<PxActor*> cloths(scene->getNbActors(PxActorTypeSelectionFlags(PxU16(32))));
        scene->getActors(PxActorTypeSelectionFlags(PxU16(32)), cloths.data(), static_cast<PxU32>(cloths.size()));
        for (PxActor* cloth : cloths)
        {
            // The fabric is fetched while the cloth is alive and released after it, since a fabric
            // still in use refuses its release. Each cloth from add has a fabric of its own, so
            // none is released twice.
            PxClothFabric* fabric = static_cast<PxCloth*>(cloth)->getFabric();
            cloth->release();
            fabric->release();
        }
    }
    // Cooks a new fabric for every call, with gravity along -Y, and puts the cloth in the scene.
    // Ownership stays with the engine: the destructor frees both.
    PxCloth* add(const Sheet& sheet, const PxTransform& pose = PxTransform())
    {
        PxClothFabric* fabric = PxClothFabricCreate(*physics, sheet.desc(), PxVec3(0, -1, 0), true);
        EXPECT_NE(fabric, nullptr);
        PxCloth* cloth = PxCreateCloth(*physics, pose, *fabric, sheet.particles.data());
        scene->addActor(*cloth);
        return cloth;
    }
};

// Returns a copy in the cloth's own frame, not in world space; to compare two cloths, transform by
// their global poses first. The copy stays valid after the unlock, so tests can keep it across
// later steps.
std::vector<PxVec3> Positions(PxCloth& cloth)
{
    PxClothParticleData* data = cloth.lockParticleData();
    std::vector<PxVec3> out;
    for (PxU32 i = 0; i < cloth.getNbParticles(); ++i)
        out.push_back(data->particles[i].pos);
    data->unlock();
    return out;
}

// Holds the script's printed lines in the order they came, so entry i of tethers and positions
// stands for particle i, and entry p of phases for the fabric's phase p.
struct ModelOutput
{
    std::vector<std::pair<PxU32, double>> tethers;
    std::vector<std::pair<int, int>> phases;
    std::vector<PxVec3> positions;
};

// Hands the case to the Python script through a temporary file and parses what it prints, one
// record per line, by the line's first word; lines of another kind are skipped. If the script
// cannot run, the lists stay empty and the size checks in the test stop it before it indexes them.
ModelOutput RunClothModel(const std::string& json)
{
    char path[] = "/tmp/morix_cloth_reference_XXXXXX";
    // mkstemp fills in the X's and creates the file in one step, so test processes running side by
    // side do not share an input.
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, json.data(), json.size()), static_cast<ssize_t>(json.size()));
    close(fd);
    const std::string command = std::string("/usr/bin/python3 ") + MORIX_CLOTH_REFERENCE + " " + path;
    FILE* pipe = popen(command.c_str(), "r");
    ModelOutput out;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof(buffer), pipe))
    {
        std::istringstream line(buffer);
        std::string kind;
        line >> kind;
        if (kind == "tether")
        {
            PxU32 anchor;
            double length;
            line >> anchor >> length;
            out.tethers.push_back({anchor, length});
        }
        else if (kind == "phase")
        {
            int type, count;
            line >> type >> count;
            out.phases.push_back({type, count});
        }
        else if (kind == "p")
        {
            double x, y, z;
            line >> x >> y >> z;
            out.positions.push_back(PxVec3(float(x), float(y), float(z)));
        }
    }
    if (pipe)
    {
        // pclose waits for the script and gives its exit status, so a script that fails after
        // printing some lines still fails the test.
        EXPECT_EQ(pclose(pipe), 0);
    }
    std::remove(path);
    return out;
}

// Returns members without the enclosing braces, because the test places them inside a larger
// object.
std::string SheetJson(const Sheet& sheet)
{
    std::ostringstream json;
    // Nine significant digits are enough to bring a float back exactly, so the model starts from
    // the same values as the solver.
    json.precision(9);
    json << "\"points\": [";
    for (size_t i = 0; i < sheet.particles.size(); ++i)
        json << (i ? "," : "") << "[" << sheet.particles[i].pos.x << "," << sheet.particles[i].pos.y << "," << sheet.particles[i].pos.z
             << "]";
    json << "], \"weights\": [";
    for (size_t i = 0; i < sheet.particles.size(); ++i)
        json << (i ? "," : "") << sheet.particles[i].invWeight;
    json << "], \"triangles\": [";
    for (size_t i = 0; i < sheet.triangles.size(); ++i)
        json << (i ? "," : "") << sheet.triangles[i];
    json << "]";
    return json.str();
}

struct ModelCase
{
    const char* name;
    int steps;
    float solverFrequency;
    float stretching; // vertical and horizontal phases
    float bending;
    float damping;
    float tether; // tether stiffness
    float friction;
    std::vector<PxClothCollisionSphere> spheres;
    // Each pair holds two indices into spheres, the capsule's ends.
    std::vector<std::pair<PxU32, PxU32>> capsules;
    bool fixTop;
};

class ClothModel : public ::testing::TestWithParam<ModelCase>
{
};

} // namespace

// The sheet's every particle after the steps agrees with the NumPy model within 2 mm (the model
// runs in double precision), and the fabric's phases and tethers agree with it and SciPy.
TEST_P(ClothModel, SheetAgreesWithNumPyModel)
{
    const ModelCase& row = GetParam();
    ClothEngine engine;
    const Sheet sheet(6, 6, 0.2f, row.fixTop);
    PxCloth* cloth = engine.add(sheet);
    ASSERT_NE(cloth, nullptr);
    // Kept in a variable because the solver and the model must both get it; a setting changed on
    // only one side would show up as a position error.
    const float stiffnessFrequency = 10.0f;
    cloth->setSolverFrequency(row.solverFrequency);
    cloth->setStiffnessFrequency(stiffnessFrequency);
    // Only the stiffness of these two phase types is replaced; the rest of each configuration is
    // read back and kept.
    for (PxClothFabricPhaseType::Enum type : {PxClothFabricPhaseType::eVERTICAL, PxClothFabricPhaseType::eHORIZONTAL})
    {
        PxClothStretchConfig config = cloth->getStretchConfig(type);
        config.stiffness = row.stretching;
        cloth->setStretchConfig(type, config);
    }
    PxClothStretchConfig bending;
    bending.stiffness = row.bending;
    cloth->setStretchConfig(PxClothFabricPhaseType::eBENDING, bending);
    cloth->setTetherConfig({row.tether, 1.0f});
    cloth->setDampingCoefficient(PxVec3(row.damping));
    cloth->setFrictionCoefficient(row.friction);
    // Spheres go in before capsules, since a capsule is given as indices of existing spheres.
    cloth->setCollisionSpheres(row.spheres.data(), static_cast<PxU32>(row.spheres.size()));
    for (const auto& [a, b] : row.capsules)
        cloth->addCollisionCapsule(a, b);
    cloth->setExternalAcceleration(PxVec3(0, 0, 2.0f)); // a wind sets every sheet swinging

    const float dt = 1.0f / 60.0f;
    for (int i = 0; i < row.steps; ++i)
        engine.step(dt);

    std::ostringstream json;
    json.precision(9);
    // Mirrors every setting made on the cloth above. The stiffness keys 1, 2 and 3 are the phase
    // type numbers for vertical, horizontal and bending, the same numbers the phase comparison
    // below reads.
    json << "{" << SheetJson(sheet) << ", \"gravityDir\": [0,-1,0], \"gravity\": [0,-9.81,0], \"acceleration\": [0,0,2], \"dt\": " << dt
         << ", \"steps\": " << row.steps << ", \"solverFrequency\": " << row.solverFrequency
         << ", \"stiffnessFrequency\": " << stiffnessFrequency << ", \"stiffness\": {\"1\": " << row.stretching
         << ", \"2\": " << row.stretching << ", \"3\": " << row.bending << "}, \"damping\": " << row.damping
         << ", \"tetherStiffness\": " << row.tether << ", \"friction\": " << row.friction << ", \"spheres\": [";
    for (size_t i = 0; i < row.spheres.size(); ++i)
        json << (i ? "," : "") << "[" << row.spheres[i].pos.x << "," << row.spheres[i].pos.y << "," << row.spheres[i].pos.z << ","
             << row.spheres[i].radius << "]";
    json << "], \"capsules\": [";
    for (size_t i = 0; i < row.capsules.size(); ++i)
        json << (i ? "," : "") << "[" << row.capsules[i].first << "," << row.capsules[i].second << "]";
    json << "]}";
    const ModelOutput model = RunClothModel(json.str());

    const PxClothFabric& fabric = *cloth->getFabric();
    // Equal counts are asserted, not merely expected, because the loop indexes the model's list
    // with the fabric's phase number.
    ASSERT_EQ(model.phases.size(), fabric.getNbPhases());
    for (PxU32 p = 0; p < fabric.getNbPhases(); ++p)
    {
        EXPECT_EQ(model.phases[p].first, int(fabric.getPhaseType(p)));
        EXPECT_EQ(model.phases[p].second, int(fabric.getNbConstraints(p)));
    }
    ASSERT_EQ(model.tethers.size(), sheet.particles.size());
    // The model prints a tether line for each particle even when nothing is fixed, while the
    // fabric then holds none. The loop therefore runs over the fabric's count: 36 for a fixed top
    // row, 0 for a loose sheet.
    EXPECT_EQ(fabric.getNbTethers(), row.fixTop ? sheet.particles.size() : 0u);
    for (PxU32 i = 0; i < fabric.getNbTethers(); ++i)
    {
        EXPECT_EQ(fabric.getTetherAnchors()[i], model.tethers[i].first) << i;
        EXPECT_NEAR(fabric.getTetherLengths()[i], model.tethers[i].second, 1e-5) << i;
    }
    const std::vector<PxVec3> positions = Positions(*cloth);
    ASSERT_EQ(model.positions.size(), positions.size());
    for (size_t i = 0; i < positions.size(); ++i)
    {
        EXPECT_NEAR(positions[i].x, model.positions[i].x, 2e-3f) << row.name << " particle " << i;
        EXPECT_NEAR(positions[i].y, model.positions[i].y, 2e-3f) << row.name << " particle " << i;
        EXPECT_NEAR(positions[i].z, model.positions[i].z, 2e-3f) << row.name << " particle " << i;
    }
}

// The cases vary one group of features at a time: stiff hanging, soft with damping, friction on a
// sphere, and a tapered capsule wider than the sheet (x from -0.2 to 1.2 against 0 to 1). In the
// last, the third sphere belongs to no capsule and lies far from the cloth, so it should leave the
// result unchanged.
INSTANTIATE_TEST_SUITE_P(
    Sheets, ClothModel,
    ::testing::Values(ModelCase{"hanging", 60, 120.0f, 1.0f, 0.5f, 0.0f, 1.0f, 0.0f, {}, {}, true},
                      ModelCase{"soft and damped", 45, 300.0f, 0.6f, 0.0f, 0.2f, 0.5f, 0.0f, {}, {}, true},
                      ModelCase{"onto a sphere", 50, 120.0f, 1.0f, 0.2f, 0.1f, 1.0f, 0.3f, {{PxVec3(0.5f, -0.6f, -0.1f), 0.3f}}, {}, false},
                      ModelCase{
                          "swinging into a capsule",
                          60,
                          120.0f,
                          1.0f,
                          0.2f,
                          0.0f,
                          1.0f,
                          0.0f,
                          {{PxVec3(-0.2f, -0.7f, 0.15f), 0.15f}, {PxVec3(1.2f, -0.7f, 0.15f), 0.25f}, {PxVec3(3.0f, 3.0f, 3.0f), 0.1f}},
                          {{0, 1}},
                          true}),
    [](const ::testing::TestParamInfo<ModelCase>& info) {
        // Test names may hold only letters, digits and underscores, so "onto a sphere" becomes
        // "onto_a_sphere". Two case names must not become equal this way.
        std::string name = info.param.name;
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// A cloth without fixed particles falls g t^2 / 2 within 1%.
TEST(PhysicsEngineCloth, FreeClothFallsWithGravity)
{
    ClothEngine engine;
    const Sheet sheet(4, 4, 0.25f, false);
    PxCloth* cloth = engine.add(sheet);
    // Semi-implicit Euler overshoots a fall by about one part in the number of steps: 240 in the
    // second simulated give 0.4%, inside the 1% allowed, where 60 would give 1.7%.
    cloth->setSolverFrequency(240.0f);
    const float dt = 1.0f / 60.0f;
    for (int i = 0; i < 60; ++i)
        engine.step(dt);
    const std::vector<PxVec3> positions = Positions(*cloth);
    // Sixty steps of 1/60 s make t = 1 s, so the drop is 4.905 m and the tolerance about 0.049 m.
    const float expected = 0.5f * 9.81f * 1.0f;
    for (size_t i = 0; i < positions.size(); ++i)
    {
        EXPECT_NEAR(sheet.particles[i].pos.y - positions[i].y, expected, 0.01f * expected);
        EXPECT_NEAR(positions[i].x, sheet.particles[i].pos.x, 1e-4f);
    }
}

// One free particle held by two fixed ones swings about the fixed edge with 2 pi sqrt(L / g).
TEST(PhysicsEngineCloth, TriangleOnTwoFixedParticlesSwingsWithPendulumPeriod)
{
    ClothEngine engine;
    const float length = 0.5f, angle = 0.15f; // radians off the vertical, in the YZ plane
    // Only a placeholder: the one-particle sheet has no triangles, and both arrays are replaced
    // below.
    Sheet sheet(1, 1, 1.0f, false);
    // The fixed particles lie on the X axis and the free one midway between them, so rigid edges
    // leave it one motion, a circle of radius length about that axis. It starts at positive z,
    // which the crossing test below counts on.
    sheet.particles = {
        {PxVec3(-0.3f, 0, 0), 0.0f}, {PxVec3(0.3f, 0, 0), 0.0f}, {PxVec3(0.0f, -length * std::cos(angle), length * std::sin(angle)), 1.0f}};
    sheet.triangles = {0, 1, 2};
    PxCloth* cloth = engine.add(sheet);
    cloth->setSolverFrequency(600.0f);
    const float dt = 1.0f / 240.0f;
    // Times the swing crosses z = 0 from above.
    std::vector<float> crossings;
    float previousZ = sheet.particles[2].pos.z;
    // Four seconds cover about 2.8 swings of the expected 1.42 s. The first downward crossing
    // comes after a quarter swing, so three are expected, one more than the check needs.
    for (int i = 1; i <= 240 * 4; ++i)
    {
        engine.step(dt);
        const float z = Positions(*cloth)[2].z;
        // Only crossings from positive to non-positive z count, so neighbours are a whole period
        // apart. The time is interpolated within the step: going from 0.003 to -0.001 puts it
        // three quarters of the way through. The condition also keeps the divisor above zero.
        if (previousZ > 0 && z <= 0)
            crossings.push_back((i - 1 + previousZ / (previousZ - z)) * dt);
        previousZ = z;
    }
    ASSERT_GE(crossings.size(), 2u);
    // Averages over all whole periods between the first and last crossing, which spreads the
    // interpolation error. The small-angle formula itself is off by about angle^2 / 16, or 0.14%
    // here, well inside the 2%.
    const float period = (crossings.back() - crossings.front()) / float(crossings.size() - 1);
    const float expected = 2.0f * 3.14159265f * std::sqrt(length / 9.81f);
    EXPECT_NEAR(period, expected, 0.02f * expected);
    // The distance constraints hold the particle on its circle.
    const PxVec3 p = Positions(*cloth)[2];
    EXPECT_NEAR(std::sqrt(p.y * p.y + p.z * p.z), length, 1e-3f);
}

// After every step no particle is outside its motion sphere or inside a collision sphere or
// capsule (1e-4).
TEST(PhysicsEngineCloth, ConstraintsAndCollidersHoldEveryStep)
{
    ClothEngine engine;
    const Sheet sheet(8, 8, 0.1f, false);
    // The pose lifts the cloth by 1, but spheres, motion constraints and read positions are all in
    // the cloth's frame, so the checks below compare them without a transform.
    PxCloth* cloth = engine.add(sheet, PxTransform(PxVec3(0, 1, 0)));
    // Shapes apart from each other: a particle wedged where two overlap takes the last push.
    const PxClothCollisionSphere spheres[] = {
        {PxVec3(0.35f, -0.6f, 0.0f), 0.25f}, {PxVec3(-0.2f, -0.1f, 0.1f), 0.05f}, {PxVec3(0.9f, -0.1f, 0.1f), 0.12f}};
    cloth->setCollisionSpheres(spheres, 3);
    // Joins spheres 1 and 2 into a capsule that widens from 0.05 to 0.12; sphere 0 stays on its
    // own.
    cloth->addCollisionCapsule(1, 2);
    std::vector<PxClothParticleMotionConstraint> motion(sheet.particles.size());
    // With 8 columns, i % 8 == 0 picks the left column. Radius 0 pins those particles although
    // their weight leaves them free; the others may stray up to 0.8 from their start.
    for (size_t i = 0; i < motion.size(); ++i)
        motion[i] = {sheet.particles[i].pos, i % 8 == 0 ? 0.0f : 0.8f};
    cloth->setMotionConstraints(motion.data());
    for (int s = 0; s < 90; ++s)
    {
        engine.step(1.0f / 60.0f);
        const std::vector<PxVec3> positions = Positions(*cloth);
        for (size_t i = 0; i < positions.size(); ++i)
        {
            const PxVec3& p = positions[i];
            ASSERT_LE((p - motion[i].pos).magnitude(), motion[i].radius + 1e-4f) << "step " << s << " particle " << i;
            if (motion[i].radius == 0.0f)
                continue; // pinned where the constraint says
            EXPECT_GE((p - spheres[0].pos).magnitude(), spheres[0].radius - 1e-4f) << "step " << s << " particle " << i;
            const PxVec3 axis = spheres[2].pos - spheres[1].pos;
            // Projects the particle on the capsule's axis and clamps to its ends, so the round
            // caps are tested too. The radius is interpolated at that point: halfway along, t =
            // 0.5 gives 0.085.
            const float t = std::clamp((p - spheres[1].pos).dot(axis) / axis.magnitudeSquared(), 0.0f, 1.0f);
            const float radius = spheres[1].radius + (spheres[2].radius - spheres[1].radius) * t;
            EXPECT_GE((p - (spheres[1].pos + axis * t)).magnitude(), radius - 1e-4f) << "step " << s << " particle " << i;
        }
    }
    // The sheet came to rest on the sphere: the pinned column kept it from falling away.
    EXPECT_GT(cloth->getWorldBounds(1.0f).minimum.y, -2.0f);
}

// Without gravity (flag or scene) the sheet stays exactly where it is.
TEST(PhysicsEngineCloth, WithoutGravityTheSheetStaysStill)
{
    ClothEngine engine;
    const Sheet sheet(5, 5, 0.2f, false);
    PxCloth* cloth = engine.add(sheet);
    cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    for (int i = 0; i < 30; ++i)
        engine.step();
    const std::vector<PxVec3> positions = Positions(*cloth);
    // The comparison is exact on purpose: with no force and every edge at its rest length, the
    // solver must not add even rounding drift.
    for (size_t i = 0; i < positions.size(); ++i)
        EXPECT_EQ(positions[i], sheet.particles[i].pos);
    // The counterpart of the check above: once the flag is cleared the bottom right particle drops
    // in a single step, so the stillness came from the flag and not from a cloth that does not
    // simulate.
    cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, false);
    engine.step();
    EXPECT_LT(Positions(*cloth)[24].y, sheet.particles[24].pos.y);
}

// A sheet at rest falls asleep and stops moving; waking it lets it move again.
TEST(PhysicsEngineCloth, RestingSheetSleepsAndWakes)
{
    ClothEngine engine;
    const Sheet sheet(4, 4, 0.2f, true);
    // Lying flat (the sheet's rows along world Z), it swings down from its fixed row first.
    PxCloth* cloth = engine.add(sheet, PxTransform(PxQuat(1.5707964f, PxVec3(1, 0, 0))));
    // A raised sleep threshold and strong damping let the swing die out within the 600 steps
    // allowed below.
    cloth->setSleepLinearVelocity(0.1f);
    cloth->setDampingCoefficient(PxVec3(0.5f));
    int steps = 0;
    // The step limit ends the loop if the cloth stays awake; the assertion after it then reports
    // the failure.
    while (!cloth->isSleeping() && steps < 600)
    {
        engine.step();
        ++steps;
    }
    ASSERT_TRUE(cloth->isSleeping());
    // The sheet starts with no velocity, so this rules out that it fell asleep at once, before
    // swinging down.
    EXPECT_GT(steps, 30);
    // Three row gaps of 0.2 make the sheet 0.6 long, so hanging straight down it reaches about
    // -0.6 in world Y.
    EXPECT_LT(cloth->getWorldBounds(1.0f).minimum.y, -0.5f); // it hangs
    const std::vector<PxVec3> asleep = Positions(*cloth);
    cloth->setExternalAcceleration(PxVec3(5, 0, 0)); // a change wakes it
    EXPECT_FALSE(cloth->isSleeping());
    engine.step();
    // The pose turns about X, so X in the cloth's frame is also world X and the push shows up
    // directly in the local position.
    EXPECT_GT(Positions(*cloth)[15].x, asleep[15].x);
    // The acceleration is still set, so only sleep can hold the sheet: positions before and after
    // the step must be identical.
    cloth->putToSleep();
    const std::vector<PxVec3> slept = Positions(*cloth);
    engine.step();
    EXPECT_EQ(Positions(*cloth), slept);
}

// The inertia scale says how much of the frame's motion the particles feel: at 0 the sheet
// moves rigidly with its pose, at 1 the free particles lag behind it.
TEST(PhysicsEngineCloth, InertiaScaleWeighsTheFramesMotion)
{
    // Each value gets a fresh engine, so no velocity or pose carries over from the previous one.
    for (float inertia : {0.0f, 1.0f})
    {
        ClothEngine engine;
        const Sheet sheet(4, 4, 0.2f, true);
        PxCloth* cloth = engine.add(sheet);
        cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        cloth->setInertiaScale(inertia);
        // The step that follows carries the frame the whole way to this target. With gravity off,
        // that move is the only thing that can disturb the sheet.
        cloth->setTargetPose(PxTransform(PxVec3(0.5f, 0, 0)));
        engine.step();
        EXPECT_EQ(cloth->getGlobalPose().p, PxVec3(0.5f, 0, 0));
        const std::vector<PxVec3> local = Positions(*cloth);
        // The bottom row in the cloth's frame: at rest with inertia 0, pushed back with 1.
        if (inertia == 0.0f)
            EXPECT_NEAR(local[12].x, sheet.particles[12].pos.x, 1e-5f);
        else
            EXPECT_LT(local[12].x, sheet.particles[12].pos.x - 0.05f);
        EXPECT_EQ(local[0], sheet.particles[0].pos); // fixed particles keep their place in the frame
    }
}

// Separation constraints keep particles outside their sphere.
TEST(PhysicsEngineCloth, SeparationConstraintsPushParticlesOut)
{
    ClothEngine engine;
    const Sheet sheet(3, 3, 0.2f, false);
    PxCloth* cloth = engine.add(sheet);
    cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    std::vector<PxClothParticleSeparationConstraint> separation(sheet.particles.size());
    // Each particle starts 0.05 behind the centre of its own sphere of radius 0.1. The shortest
    // way out is along -Z, to 0.05 - 0.1 = -0.05, the bound checked below.
    for (size_t i = 0; i < separation.size(); ++i)
        separation[i] = {sheet.particles[i].pos + PxVec3(0, 0, 0.05f), 0.1f};
    cloth->setSeparationConstraints(separation.data());
    engine.step();
    for (const PxVec3& p : Positions(*cloth))
        EXPECT_LT(p.z, -0.05f + 1e-4f);
    // A null array removes the constraints, and the count falls to zero with them.
    cloth->setSeparationConstraints(nullptr);
    EXPECT_EQ(cloth->getNbSeparationConstraints(), 0u);
}

// Self collision keeps the listed particles apart; indices past the particles are refused.
TEST(PhysicsEngineCloth, SelfCollisionKeepsParticlesApart)
{
    ClothEngine engine;
    Sheet sheet(1, 1, 1.0f, false);
    sheet.particles = {{PxVec3(0, 0, 0), 1.0f}, {PxVec3(0.01f, 0, 0), 1.0f}, {PxVec3(1, 0, 0), 1.0f}};
    // The repeated index makes a triangle without area. Particle 1 is in no triangle, so no
    // distance constraint pulls against the self collision under test.
    sheet.triangles = {0, 2, 2}; // no edge between 0 and 1
    PxCloth* cloth = engine.add(sheet);
    cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    cloth->setSelfCollisionDistance(0.1f);
    // Index 0 is valid and 7 is not, as there are three particles. One bad entry refuses the whole
    // list: the count stays 0.
    const PxU32 bad[] = {0, 7};
    engine.errors.clear();
    cloth->setSelfCollisionIndices(bad, 2);
    EXPECT_EQ(engine.errors.count(PxErrorCode::eINVALID_PARAMETER), 1);
    EXPECT_EQ(cloth->getNbSelfCollisionIndices(), 0u);
    const PxU32 indices[] = {0, 1};
    cloth->setSelfCollisionIndices(indices, 2);
    for (int i = 0; i < 5; ++i)
        engine.step();
    const std::vector<PxVec3> p = Positions(*cloth);
    // The pair starts 0.01 apart, so reaching 0.1 can only come from the self collision, gravity
    // being off.
    EXPECT_GE((p[1] - p[0]).magnitude(), 0.1f - 1e-4f);
}

// Bad descriptions and particle data are refused with an invalid-parameter error; a cloth's
// scene is forgotten when the scene goes.
TEST(PhysicsEngineCloth, RefusesBadInputAndForgetsAReleasedScene)
{
    ClothEngine engine;
    Sheet sheet(3, 3, 0.2f, true);
    // The sheet has nine particles, so index 99 points past them.
    sheet.triangles[4] = 99;
    // Cleared once here and not again, so the later count of 3 is the sum of the refused fabric,
    // virtual particle and NaN position.
    engine.errors.clear();
    EXPECT_EQ(PxClothFabricCreate(*engine.physics, sheet.desc(), PxVec3(0, -1, 0)), nullptr);
    EXPECT_EQ(engine.errors.count(PxErrorCode::eINVALID_PARAMETER), 1);

    const Sheet good(3, 3, 0.2f, true);
    PxCloth* cloth = engine.add(good);
    // Three particle indices followed by an index into the weight table; 50 is past the nine
    // particles.
    const PxU32 virtualBad[] = {0, 1, 50, 0};
    const PxVec3 weight(1.0f / 3.0f);
    cloth->setVirtualParticles(1, virtualBad, 1, &weight);
    EXPECT_EQ(cloth->getNbVirtualParticles(), 0u);
    std::vector<PxClothParticle> nan(good.particles);
    nan[3].pos.x = std::nanf("");
    cloth->setParticles(nan.data(), nullptr);
    // The refused call leaves the old data in place. No step has run yet, so the position must
    // equal the sheet's exactly.
    EXPECT_EQ(Positions(*cloth)[3], good.particles[3].pos);
    EXPECT_EQ(engine.errors.count(PxErrorCode::eINVALID_PARAMETER), 3);

    EXPECT_EQ(engine.scene->getNbActors(PxActorTypeSelectionFlags(PxU16(32))), 1u);
    EXPECT_EQ(engine.scene->getNbActors(PxActorTypeSelectionFlags(PxU16(3))), 0u);
    PxActor* listed = nullptr;
    EXPECT_EQ(engine.scene->getActors(PxActorTypeSelectionFlags(PxU16(32)), &listed, 1), 1u);
    EXPECT_EQ(listed, cloth);
    engine.scene->removeActor(*cloth);
    EXPECT_EQ(cloth->getScene(), nullptr);
    engine.scene->addActor(*cloth);
    EXPECT_EQ(cloth->getScene(), engine.scene);

    PxSceneDesc desc(engine.physics->getTolerancesScale());
    desc.filterShader = SolveAllShader;
    desc.cpuDispatcher = &engine.dispatcher;
    PxScene* other = engine.physics->createScene(desc);
    // The cloth leaves its first scene before it joins the other. Releasing that other scene must
    // clear the cloth's scene pointer without destroying the cloth, which is used again below.
    engine.scene->removeActor(*cloth);
    other->addActor(*cloth);
    other->release();
    EXPECT_EQ(cloth->getScene(), nullptr);
    PxClothFabric* fabric = cloth->getFabric();
    fabric->release(); // refused: the cloth still uses it
    EXPECT_EQ(fabric->getReferenceCount(), 1u);
    // The cloth is in no scene now, so the engine's destructor will not find it and the test frees
    // it here, cloth first to drop the last reference to the fabric.
    cloth->release();
    fabric->release();
}

// Two cloths of a scene closer than the inter-collision distance are pushed apart.
TEST(PhysicsEngineCloth, InterCollisionPushesClothsApart)
{
    ClothEngine engine;
    PxSceneSetClothInterCollisionDistance(*engine.scene, 0.1f);
    PxSceneSetClothInterCollisionStiffness(*engine.scene, 1.0f);
    EXPECT_FLOAT_EQ(PxSceneGetClothInterCollisionDistance(*engine.scene), 0.1f);
    const Sheet sheet(2, 2, 0.2f, false);
    PxCloth* a = engine.add(sheet);
    // Starts 0.02 in front of the first cloth, a fifth of the distance the scene must enforce.
    PxCloth* b = engine.add(sheet, PxTransform(PxVec3(0, 0, 0.02f)));
    a->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    b->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    engine.step();
    // Both sheets have the same local coordinates, and the gap between them lies in their poses,
    // so each particle is taken to world space before measuring.
    const PxVec3 pa = a->getGlobalPose().transform(Positions(*a)[0]);
    const PxVec3 pb = b->getGlobalPose().transform(Positions(*b)[0]);
    EXPECT_GE((pb - pa).magnitude(), 0.1f - 1e-4f);
}

} // namespace physx_test
