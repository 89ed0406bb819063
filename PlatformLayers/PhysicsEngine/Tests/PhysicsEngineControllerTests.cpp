// Character controllers on the layer: collide and slide against an independent NumPy model over
// planes (walls, slopes, ground, ceiling, falls), steps against hand-computed heights, hit
// reports, the filters, overlap recovery and the description's validation.
#include "PlatformLayers/PhysicsEngine/Controllers/PhysicsEngineControllers.h"
#include "PlatformLayers/PhysicsEngine/Tests/PhysicsEngineTestSupport.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace physx_test
{
namespace
{
// A capsule's height is the distance between the centres of its two round ends, so this controller
// stands 1.0 + 2 * 0.4 = 1.8 tall before the contact offset is added around it.
constexpr float kRadius = 0.4f;
constexpr float kHeight = 1.0f;
constexpr float kContactOffset = 0.08f;
constexpr float kStepOffset = 0.3f;
// The gap left beyond the contact offset. Every expected stopping position below includes it, so a
// flat wall holds the centre 0.4 + 0.08 + 0.001 = 0.481 away.
constexpr float kSkin = 0.001f;
// The centre of a controller resting on the plane y = 0: its grown capsule one skin above.
constexpr float kRestY = kHeight * 0.5f + kRadius + kContactOffset + kSkin;
// Slope limits are given as the cosine of the steepest angle and compare with the normal's y: 50
// degrees gives 0.643, below 0.707 and too steep, while 40 degrees gives 0.766 and is walkable.
const float kCos45 = std::cos(3.1415927f / 4.0f);

// Keeps a copy of each shape and controller hit so that a test can inspect them after move() has
// returned. Hits pile up over successive moves until the test clears the vectors.
struct RecordingReport final : PxUserControllerHitReport
{
    void onShapeHit(const PxControllerShapeHit& hit) override { shapes.push_back(hit); }
    void onControllerHit(const PxControllersHit& hit) override { controllers.push_back(hit); }
    void onObstacleHit(const PxControllerObstacleHit&) override {}
    std::vector<PxControllerShapeHit> shapes;
    std::vector<PxControllersHit> controllers;
};

// One scene with its controller manager and hit report. Tests add geometry first, then make
// controllers and move them; what Plane() builds is also written down as text for the model.
struct Fixture
{
    Fixture() { manager = PxCreateControllerManager(*engine.scene); }
    ~Fixture()
    {
        // Runs in the destructor body, while the engine and the report are still alive, because
        // members are destroyed only after it.
        if (manager)
            manager->release();
    }
    PxCapsuleControllerDesc Desc(const PxVec3& position, float slopeLimit = kCos45) const
    {
        PxCapsuleControllerDesc desc;
        desc.position = PxExtendedVec3(position.x, position.y, position.z);
        desc.radius = kRadius;
        desc.height = kHeight;
        desc.contactOffset = kContactOffset;
        desc.stepOffset = kStepOffset;
        desc.slopeLimit = slopeLimit;
        desc.material = engine.material;
        desc.climbingMode = PxCapsuleClimbingMode::eCONSTRAINED;
        // Desc() is const, which makes the report const here too. The cast is valid as long as the
        // fixture itself is not a const object, and the report must outlive the controllers that
        // call it.
        desc.reportCallback = const_cast<RecordingReport*>(&report);
        return desc;
    }
    // A refused description gives null, which the cast passes on unchanged, so callers that expect
    // failure or want a clear message check the pointer.
    PxCapsuleController* Make(const PxVec3& position, float slopeLimit = kCos45)
    {
        return static_cast<PxCapsuleController*>(manager->createController(Desc(position, slopeLimit)));
    }
    // A box whose face lies in the plane n . x = d: a slab of thickness 2 below it, 40 wide.
    void Plane(const PxVec3& normal, float d)
    {
        // Unit length makes d a real distance from the origin, for the box as well as for the
        // model.
        const PxVec3 n = normal.getNormalized();
        // The rotation taking Y onto n.
        const PxVec3 y(0, 1, 0);
        // The cross product is the axis of the turn and its length is the sine of the angle; with
        // y.n as the cosine, atan2 gives the angle itself.
        const PxVec3 axis = y.cross(n);
        const float s = axis.magnitude();
        // When n lies along Y the axis has no length and cannot be divided by it. Facing up then
        // needs no turn, and facing down, as a ceiling does, takes a half turn about X.
        const PxQuat q =
            s > 1e-6f ? PxQuat(std::atan2(s, y.dot(n)), axis * (1.0f / s)) : (n.y > 0 ? PxQuat() : PxQuat(3.1415927f, PxVec3(1, 0, 0)));
        // The centre sits one half thickness behind the face. A ceiling with normal (0, -1, 0) and
        // d = -2.5 is centred at y = 3.5, so its underside is at 2.5.
        engine.addStatic(PxBoxGeometry(20.0f, 1.0f, 20.0f), PxTransform(n * (d - 1.0f), q));
        planes << "plane " << n.x << " " << n.y << " " << n.z << " " << d << "\n";
    }

    // Declared first, so it is ready when the constructor creates the manager from its scene, and
    // destroyed last.
    Engine engine;
    PxControllerManager* manager = nullptr;
    RecordingReport report;
    std::ostringstream planes;
};

// Writes the scenario to a temporary file, runs the Python model on it and returns one row of
// numbers per output line. The caller matches rows to moves by index, so an extra or missing line
// shows up as a size mismatch.
std::vector<std::vector<double>> RunModel(const std::string& input)
{
    // mkstemp overwrites the X characters in place, so this has to be a writable array; afterwards
    // it holds the real name used by the command and the removal.
    char path[] = "/tmp/morix_controller_reference_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    // The stream takes over the descriptor, so fclose closes both. It also flushes the text, which
    // must happen before the script is started.
    FILE* file = fdopen(fd, "w");
    std::fputs(input.c_str(), file);
    std::fclose(file);
    const std::string command = std::string("/usr/bin/python3 ") + MORIX_CONTROLLER_REFERENCE + " " + path;
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<std::vector<double>> rows;
    char buffer[256];
    // If the pipe could not be opened, no rows are read and the caller's size check fails.
    while (pipe && std::fgets(buffer, sizeof(buffer), pipe))
    {
        std::istringstream line(buffer);
        std::vector<double> row;
        double v = 0;
        while (line >> v)
            row.push_back(v);
        rows.push_back(row);
    }
    if (pipe)
    {
        // pclose waits for the script and returns its exit status, so a script that crashes after
        // printing some rows still fails the test.
        EXPECT_EQ(pclose(pipe), 0);
    }
    std::remove(path);
    return rows;
}

// One run against the model: planes as normal and distance, the starting centre, and the moves in
// order.
struct Scenario
{
    const char* name;
    std::vector<std::pair<PxVec3, float>> planes;
    PxVec3 start;
    std::vector<PxVec3> moves;
};

const float kPi = 3.1415927f;

// The normal of a slope that rises towards +X; at 50 degrees it is (-0.766, 0.643, 0).
PxVec3 SlopeNormal(float degrees) { return PxVec3(-std::sin(degrees * kPi / 180.0f), std::cos(degrees * kPi / 180.0f), 0.0f); }

// Returns count + 1 moves, the first of them separate. By default that one settles the controller:
// from y = 1.0 it asks for 0.05 down and stops after 0.019, at the resting height 0.981.
std::vector<PxVec3> Repeat(const PxVec3& move, int count, const PxVec3& first = PxVec3(0.0f, -0.05f, 0.0f))
{
    std::vector<PxVec3> moves{first};
    moves.insert(moves.end(), static_cast<size_t>(count), move);
    return moves;
}
} // namespace

// Every move's position and flags against the model: sliding along a wall met at an angle,
// a 50-degree slope blocking at a 45-degree limit while a 40-degree one is climbed, a fall that
// lands with flag 4 on the move that reaches the ground, a rise into a ceiling with flag 2.
TEST(PhysicsEngineControllers, MovesMatchTheCollideAndSlideModel)
{
    const PxVec3 ground(0, 1, 0);
    // Each slope's distance is its normal dotted with (2, 0, 0), which makes it leave the ground
    // at x = 2. In the fall, the centre has 3.0 - 0.981 = 2.019 to go at 0.45 a move, so the fifth
    // move lands. In the rise, the ceiling at 2.5 stops the centre at 1.519, which the second 0.4
    // rise would pass.
    const std::vector<Scenario> scenarios = {
        {"a wall met at an angle is slid along", {{ground, 0.0f}, {PxVec3(-1, 0, 0), -2.0f}}, {0, 1.0f, 0}, Repeat({0.25f, 0, 0.15f}, 12)},
        {"a wall turned 30 degrees", {{ground, 0.0f}, {PxVec3(-0.8660254f, 0, -0.5f), -2.0f}}, {0, 1.0f, 0}, Repeat({0.2f, 0, 0}, 14)},
        {"a 50-degree slope blocks at limit 45",
         {{ground, 0.0f}, {SlopeNormal(50), SlopeNormal(50).dot(PxVec3(2, 0, 0))}},
         {0, 1.0f, 0},
         Repeat({0.1f, 0, 0}, 30)},
        {"a 40-degree slope is climbed",
         {{ground, 0.0f}, {SlopeNormal(40), SlopeNormal(40).dot(PxVec3(2, 0, 0))}},
         {0, 1.0f, 0},
         Repeat({0.1f, 0, 0}, 30)},
        {"a fall lands", {{ground, 0.0f}}, {0, 3.0f, 0}, Repeat({0, -0.45f, 0}, 6, {0, -0.45f, 0})},
        {"a rise meets the ceiling", {{ground, 0.0f}, {PxVec3(0, -1, 0), -2.5f}}, {0, 1.0f, 0}, Repeat({0, 0.4f, 0}, 3)},
    };
    for (const Scenario& scenario : scenarios)
    {
        SCOPED_TRACE(scenario.name);
        // A new scene for each scenario, so neither planes nor recorded errors carry over.
        Fixture f;
        for (const auto& plane : scenario.planes)
            f.Plane(plane.first, plane.second);
        PxCapsuleController* controller = f.Make(scenario.start);
        ASSERT_NE(controller, nullptr);
        std::ostringstream input;
        // Nine significant digits identify a float exactly, so the model starts from the same
        // start and move values as the layer.
        input.precision(9);
        input << "capsule " << kRadius << " " << kHeight << " " << kContactOffset << " " << kStepOffset << " " << kCos45 << " 0.001\n"
              << f.planes.str() << "start " << scenario.start.x << " " << scenario.start.y << " " << scenario.start.z << "\n";
        std::vector<std::vector<double>> actual;
        const PxFilterData data;
        const PxControllerFilters filters(&data);
        // The same loop moves the controller and writes the move for the model, which keeps row i
        // of both results on move i.
        for (const PxVec3& move : scenario.moves)
        {
            input << "move " << move.x << " " << move.y << " " << move.z << "\n";
            const PxControllerCollisionFlags flags = controller->move(move, 0.001f, 0.02f, filters);
            const PxExtendedVec3 p = controller->getPosition();
            // The flags are small integers, which a double holds exactly, so they can share the
            // row and still be compared for equality.
            actual.push_back({p.x, p.y, p.z, static_cast<double>(static_cast<PxU8>(flags))});
        }
        const std::vector<std::vector<double>> expected = RunModel(input.str());
        // An assertion, because the loop below indexes both vectors by the same i.
        ASSERT_EQ(expected.size(), actual.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE("move " + std::to_string(i));
            ASSERT_EQ(expected[i].size(), 4u);
            // Positions come from one continuous run on each side and are not brought together
            // between moves, so the tolerance also covers drift gathered over the whole scenario.
            EXPECT_NEAR(actual[i][0], expected[i][0], 2e-3);
            EXPECT_NEAR(actual[i][1], expected[i][1], 2e-3);
            EXPECT_NEAR(actual[i][2], expected[i][2], 2e-3);
            EXPECT_EQ(actual[i][3], expected[i][3]);
        }
        EXPECT_EQ(f.engine.errors.codes.size(), 0u);
    }
}

// A step of the step offset (0.3) is climbed onto; one of 0.31 stops the controller before it.
TEST(PhysicsEngineControllers, StepsUpToTheStepOffsetAreClimbed)
{
    for (const float step : {0.2f, 0.3f, 0.31f, 0.5f})
    {
        SCOPED_TRACE(step);
        Fixture f;
        f.Plane(PxVec3(0, 1, 0), 0.0f);
        // The step: x from 1 to 3, y from 0 to its height.
        f.engine.addStatic(PxBoxGeometry(1.0f, step * 0.5f, 5.0f), PxTransform(PxVec3(2.0f, step * 0.5f, 0.0f)));
        PxCapsuleController* controller = f.Make(PxVec3(0, 1.0f, 0));
        const PxFilterData data;
        const PxControllerFilters filters(&data);
        // Settles from 1.0 to the resting height first, so the climb is measured from a known
        // level.
        controller->move(PxVec3(0, -0.05f, 0), 0.001f, 0.0f, filters);
        EXPECT_NEAR(controller->getPosition().y, kRestY, 2e-3);
        PxControllerCollisionFlags flags;
        // Eight moves of 0.25 add up to 2.0, the middle of the step's top; the flags kept are
        // those of the last move.
        for (int i = 0; i < 8; ++i)
            flags = controller->move(PxVec3(0.25f, 0, 0), 0.001f, 0.02f, filters);
        const PxExtendedVec3 p = controller->getPosition();
        // The 0.3f in the list and the constant are the same float, so the equal case reliably
        // falls on the climbing side.
        if (step <= kStepOffset)
        {
            EXPECT_NEAR(p.x, 2.0, 2e-3);
            EXPECT_NEAR(p.y, kRestY + step, 2e-3);
            EXPECT_EQ(static_cast<PxU8>(flags), PxControllerCollisionFlag::eCOLLISION_DOWN);
        }
        else
        {
            // The rounded lower end meets the edge at an x that varies with the step's height, so
            // x is only bounded, at 0.7, while y must still be ground level.
            EXPECT_LT(p.x, 1.0 - 0.3);
            EXPECT_NEAR(p.y, kRestY, 2e-3);
            EXPECT_EQ(static_cast<PxU8>(flags), PxControllerCollisionFlag::eCOLLISION_DOWN | PxControllerCollisionFlag::eCOLLISION_SIDES);
        }
    }
}

namespace
{
// Ignores shapes whose query word 0 is 7; the word-0 check stands in for a caller's layers.
struct IgnoreSeven final : PxQueryFilterCallback
{
    PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape* shape, const PxRigidActor*, PxHitFlags&) override
    {
        // Lets the test prove that the callback was consulted at all, even when it lets nothing
        // through.
        ++calls;
        return shape->getQueryFilterData().word0 == 7 ? PxQueryHitType::eNONE : PxQueryHitType::eBLOCK;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eBLOCK; }
    int calls = 0;
};
// False tells the move to disregard the other controller.
struct NoControllers final : PxControllerFilterCallback
{
    bool filter(const PxController&, const PxController&) override { return false; }
};
} // namespace

// The report names the shape, the pass's direction and length; a pre-filter's none and the
// controller filter's false let the controller through; the own shape is never met.
TEST(PhysicsEngineControllers, HitsAreReportedAndFiltersLetShapesThrough)
{
    Fixture f;
    f.Plane(PxVec3(0, 1, 0), 0.0f);
    PxShape* wall = nullptr;
    // The wall fills x from 2 to 3, and its shape is kept to pick out its hits and to change its
    // filter data later.
    f.engine.addStatic(PxBoxGeometry(0.5f, 3.0f, 3.0f), PxTransform(PxVec3(2.5f, 3.0f, 0.0f)), &wall);
    PxCapsuleController* controller = f.Make(PxVec3(0, kRestY, 0));
    PxCapsuleController* other = f.Make(PxVec3(-3.0f, kRestY, 0));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(controller->getActor()->getNbShapes(), 1u);
    EXPECT_TRUE(controller->getActor()->getRigidBodyFlags().isSet(PxRigidBodyFlag::eKINEMATIC));
    EXPECT_EQ(controller->getActor()->getScene(), f.engine.scene);
    const PxFilterData data;
    IgnoreSeven ignore;
    PxControllerFilters filters(&data, &ignore);
    f.report.shapes.clear();
    // The full 2.0 would put the centre on the wall's face, so the move must be cut short at 2 -
    // 0.481 = 1.519.
    const PxControllerCollisionFlags flags = controller->move(PxVec3(2.0f, 0, 0), 0.001f, 0.5f, filters);
    EXPECT_GT(ignore.calls, 0);
    EXPECT_EQ(static_cast<PxU8>(flags), PxControllerCollisionFlag::eCOLLISION_SIDES | PxControllerCollisionFlag::eCOLLISION_DOWN);
    EXPECT_NEAR(controller->getPosition().x, 2.0 - kRadius - kContactOffset - kSkin, 2e-3);
    EXPECT_FLOAT_EQ(controller->getLastElapsedTime(), 0.5f);
    bool wallHit = false;
    // The ground may be reported as well, so the wall's hit is searched for by its shape and not
    // expected at a fixed index.
    for (const PxControllerShapeHit& hit : f.report.shapes)
    {
        EXPECT_EQ(hit.controller, controller);
        // With an actor present the right-hand side is null, so this asks that the hit name a
        // shape.
        EXPECT_NE(hit.shape, controller->getActor() != nullptr ? nullptr : hit.shape);
        if (hit.shape != wall)
            continue;
        wallHit = true;
        EXPECT_NEAR(hit.worldNormal.x, -1.0f, 1e-3f);
        EXPECT_NEAR(hit.dir.x, 1.0f, 1e-5f);
        // The length is the distance asked for in the pass, 2.0, and not the 1.519 actually
        // travelled.
        EXPECT_NEAR(hit.length, 2.0f, 1e-5f);
        // The contact point lies on the wall itself, not on the capsule grown by the contact
        // offset.
        EXPECT_NEAR(hit.worldPos.x, 2.0, 2e-3);
    }
    EXPECT_TRUE(wallHit);

    // Walked back into the other controller: a controller hit, unless the filter says no.
    f.report.controllers.clear();
    controller->move(PxVec3(-5.0f, 0, 0), 0.001f, 0.02f, filters);
    ASSERT_FALSE(f.report.controllers.empty());
    EXPECT_EQ(f.report.controllers[0].other, other);
    // Two radii but a single contact offset separate the centres: -3 + 0.8 + 0.08 + 0.001 =
    // -2.119.
    EXPECT_NEAR(controller->getPosition().x, -3.0 + 2.0 * kRadius + kContactOffset + kSkin, 2e-3);
    NoControllers none;
    PxControllerFilters passing(&data, &ignore, &none);
    // Starts in contact with the other controller and travels the whole 2.0 through it, to -4.119.
    controller->move(PxVec3(-2.0f, 0, 0), 0.001f, 0.02f, passing);
    EXPECT_NEAR(controller->getPosition().x, -3.0 + 2.0 * kRadius + kContactOffset + kSkin - 2.0, 2e-3);

    // The wall marked for the pre-filter is walked through, and so is a trigger.
    wall->setQueryFilterData(PxFilterData(7, 0, 0, 0));
    PxShape* trigger = nullptr;
    f.engine.addStatic(PxBoxGeometry(0.5f, 3.0f, 3.0f), PxTransform(PxVec3(3.0f, 3.0f, 0.0f)), &trigger);
    // A shape may not be a simulation shape and a trigger at once, so the first flag has to go
    // before the second is set.
    trigger->setFlag(PxShapeFlag::eSIMULATION_SHAPE, false);
    trigger->setFlag(PxShapeFlag::eTRIGGER_SHAPE, true);
    // Places the controller directly, without a sweep, so the other controller standing in between
    // does not matter.
    controller->setPosition(PxExtendedVec3(0, kRestY, 0));
    // Crosses the wall at 2 to 3 and the trigger at 2.5 to 3.5, and ends beyond both.
    controller->move(PxVec3(4.0f, 0, 0), 0.001f, 0.02f, filters);
    EXPECT_NEAR(controller->getPosition().x, 4.0, 2e-3);
    EXPECT_EQ(f.engine.errors.codes.size(), 0u);
}

// With recovery on, a controller placed inside a box is pushed out by the next move; with it
// off it stays.
TEST(PhysicsEngineControllers, OverlapRecoveryPushesOutOfShapes)
{
    for (const bool recovery : {true, false})
    {
        SCOPED_TRACE(recovery);
        Fixture f;
        f.manager->setOverlapRecoveryModule(recovery);
        EXPECT_EQ(f.manager->getOverlapRecoveryModule(), recovery);
        // The box begins at x = 0.2, so a controller centred at 0 reaches 0.2 into it, or 0.28
        // with the contact offset.
        f.engine.addStatic(PxBoxGeometry(1.0f, 1.0f, 1.0f), PxTransform(PxVec3(1.2f, 1.0f, 0.0f)));
        PxCapsuleController* controller = f.Make(PxVec3(0, 1.0f, 0));
        // The move is along Z only, so a change in x can come from nothing but recovery.
        controller->move(PxVec3(0, 0, 0.01f), 0.001f, 0.02f, PxControllerFilters());
        const double x = controller->getPosition().x;
        if (recovery)
        {
            // The near face at 0.2 less the full clearance of 0.481 gives -0.281.
            EXPECT_NEAR(x, 0.2 - kRadius - kContactOffset - kSkin, 2e-3);
        }
        else
        {
            EXPECT_NEAR(x, 0.0, 1e-6);
        }
    }
}

// The description's rules, and the actor's capsule following radius and height.
TEST(PhysicsEngineControllers, DescriptionsAreValidatedAndShapesFollowTheSize)
{
    Fixture f;
    PxCapsuleControllerDesc desc = f.Desc(PxVec3(0, 2, 0));
    EXPECT_TRUE(desc.isValid());
    // Each row breaks one rule of a valid description. The lambdas capture nothing, which is what
    // lets them convert to plain function pointers.
    struct Row
    {
        const char* name;
        void (*spoil)(PxCapsuleControllerDesc&);
    };
    const Row rows[] = {
        {"step above height + 2 radius", [](PxCapsuleControllerDesc& d) { d.stepOffset = d.height + 2 * d.radius + 0.01f; }},
        {"no material", [](PxCapsuleControllerDesc& d) { d.material = nullptr; }},
        {"contact offset 0", [](PxCapsuleControllerDesc& d) { d.contactOffset = 0; }},
        {"radius 0", [](PxCapsuleControllerDesc& d) { d.radius = 0; }},
        {"height 0", [](PxCapsuleControllerDesc& d) { d.height = 0; }},
        {"volume growth below 1", [](PxCapsuleControllerDesc& d) { d.volumeGrowth = 0.5f; }},
        {"negative density", [](PxCapsuleControllerDesc& d) { d.density = -1; }},
        {"negative slope limit", [](PxCapsuleControllerDesc& d) { d.slopeLimit = -0.1f; }},
        {"negative scale coefficient", [](PxCapsuleControllerDesc& d) { d.scaleCoeff = -0.1f; }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A fresh copy each time, so the refusal is due to this row's rule alone.
        PxCapsuleControllerDesc bad = desc;
        row.spoil(bad);
        EXPECT_FALSE(bad.isValid());
        // Cleared after isValid(), so the single error counted below belongs to
        // createController().
        f.engine.errors.clear();
        EXPECT_EQ(f.manager->createController(bad), nullptr);
        EXPECT_EQ(f.engine.errors.count(PxErrorCode::eINVALID_PARAMETER), 1);
    }
    // The limit itself, 1.0 + 0.8 = 1.8, is still allowed; the first row above exceeded it by
    // 0.01.
    desc.stepOffset = desc.height + 2 * desc.radius;
    EXPECT_TRUE(desc.isValid());
    PxCapsuleController* controller = static_cast<PxCapsuleController*>(f.manager->createController(desc));
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(f.manager->getNbControllers(), 1u);
    EXPECT_EQ(f.manager->getController(0), controller);
    EXPECT_TRUE(controller->setRadius(0.25f));
    EXPECT_TRUE(controller->setHeight(3.0f));
    // A refused radius must leave the earlier 0.25 in place, which the capsule's radius confirms
    // below.
    EXPECT_FALSE(controller->setRadius(-1.0f));
    PxShape* shape = nullptr;
    controller->getActor()->getShapes(&shape, 1, 0);
    PxCapsuleGeometry capsule;
    ASSERT_TRUE(shape->getCapsuleGeometry(capsule));
    EXPECT_FLOAT_EQ(capsule.radius, 0.25f);
    EXPECT_FLOAT_EQ(capsule.halfHeight, 1.5f);
    // Resizing keeps the centre at y = 2 and moves the foot: 2 - 1.5 - 0.25 - 0.08 = 0.17. The
    // foot includes the contact offset but not the skin.
    EXPECT_NEAR(controller->getFootPosition().y, 2.0 - 1.5 - 0.25 - kContactOffset, 1e-6);
    // The actor's pose must follow at once, with no simulation step in between.
    controller->setPosition(PxExtendedVec3(1, 5, 2));
    const PxTransform pose = controller->getActor()->getGlobalPose();
    EXPECT_NEAR(pose.p.y, 5.0f, 1e-6f);
    // Upright: the shape's X axis (the capsule's) along world Y.
    const PxVec3 axis = (pose * shape->getLocalPose()).q.rotate(PxVec3(1, 0, 0));
    // The capsule is the same either way up, so the sign of its axis is ignored.
    EXPECT_NEAR(std::fabs(axis.y), 1.0f, 1e-5f);
    // Purging also takes the controllers' kinematic actors out of the scene, so the controller and
    // shape pointers must not be used after this.
    f.manager->purgeControllers();
    EXPECT_EQ(f.manager->getNbControllers(), 0u);
    EXPECT_EQ(f.engine.scene->getNbActors(PxActorTypeSelectionFlags(PxActorTypeSelectionFlag::eRIGID_DYNAMIC)), 0u);
}
} // namespace physx_test

namespace physx_test
{
// The way out of an overlap is in world axes also for a turned first shape (an upright capsule,
// turned from the layer's X axis onto Y), as the controller's recovery needs it; the box
// overlaps the capsule by 0.28 along X.
TEST(PhysicsEngineControllers, PenetrationOfATurnedShapeIsInWorldAxes)
{
    // The foundation keeps using the allocator and the error callback until it is released, so
    // both are declared before it and outlive it.
    CountingAllocator allocator;
    RecordingErrors errors;
    PxFoundation* foundation = PxCreateFoundation(kPxPhysicsVersion, allocator, errors);
    // A quarter turn about Z, which takes X onto Y.
    const PxQuat upright(0.0f, 0.0f, 0.70710678f, 0.70710678f);
    // The second turn adds 0.3 radians about Y. An upright capsule fills the same space after it,
    // so the answer must not change; a direction left in the capsule's own axes would.
    for (const PxQuat& turn : {upright, PxQuat(0.3f, PxVec3(0, 1, 0)) * upright})
    {
        PxVec3 direction;
        PxF32 depth = 0;
        // The radius is the controller's 0.4 grown by 0.08. The box begins at x = 0.2, so the
        // depth is 0.48 - 0.2 = 0.28.
        ASSERT_TRUE(PxGeometryQuery::computePenetration(direction, depth, PxCapsuleGeometry(0.48f, 0.5f),
                                                        PxTransform(PxVec3(0, 1, 0), turn), PxBoxGeometry(1.0f, 1.0f, 1.0f),
                                                        PxTransform(PxVec3(1.2f, 1.0f, 0.0f))));
        // The direction is the way the first shape has to move to leave the second, here away from
        // the box along -X.
        EXPECT_NEAR(direction.x, -1.0f, 1e-3f);
        EXPECT_NEAR(direction.y, 0.0f, 1e-3f);
        EXPECT_NEAR(depth, 0.28f, 1e-3f);
    }
    foundation->release();
}
} // namespace physx_test
