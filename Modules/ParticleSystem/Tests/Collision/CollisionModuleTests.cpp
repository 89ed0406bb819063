// The collision module against its NumPy model (Tests/Fixtures/CollisionReference.py): 300 steps
// of 256 falling particles onto one to three planes (tilted, overlapping, one behind another, one
// whose transform goes mid-run) in world space and in a rotated, unevenly scaled local space,
// with every curve mode and kill speeds (and a model drawing dampen first that must disagree);
// the edge rows; the stored form by hand and its older versions; the animated rows; and the
// messages of a frame grouped by body.
#include "Modules/ParticleSystem/Collision/CollisionModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/ParticleSystem/Tests/Fixtures/ValueTransfers.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleBytes.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleMessageRecorder.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleTestScene.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Where one plane stands and, if it goes mid-run, when. removedAt is compared with the step index
// before that step's pass, so the default of -1 matches no step and the plane stays to the end.
struct PlanePlacement
{
    Quaternionf rotation;
    Vector3f position;
    int removedAt = -1;
};

// Start values of one particle, written to the store's columns and to the model's input alike. The
// age is in percent of the lifetime and the inverse lifetime is per second; speed reaches the
// engine just where the case sets speedColumn.
struct CollisionParticle
{
    Vector3f position;
    Vector3f velocity;
    float age;
    float inverseLifetime;
    uint32_t seed;
    float size;
    float speed;
};

// One row drives both sides: CollisionInput turns it into the model's text and
// CompareCollisionCase sets the module up from it. A new field has to go through both, or the two
// runs differ for a reason that is not the collision.
struct CollisionCase
{
    int steps = 300;
    bool world = true;
    bool messages = true;
    uint32_t seed = 77u;
    float minKill = 0.0f;
    float maxKill = 10000.0f;
    float radiusScale = 1.0f;
    bool speedColumn = false;
    Matrix4x4f localToWorld;
    Matrix4x4f worldToLocal;
    std::vector<PlanePlacement> planes;
    // The index order is shared with the name table in CollisionInput and the pointer table in
    // CompareCollisionCase. Reordering one of them alone would feed a curve to the wrong setting.
    test::CurveCase curves[3]; // bounce, lifetime loss, dampen
    std::vector<CollisionParticle> particles;
};

// Appends the elements in storage order, a space before each one, so the result can directly
// follow a tag such as "l2w".
std::string MatrixWords(const Matrix4x4f& m)
{
    std::string text;
    for (float value : m.m_Data)
        text += " " + test::FloatText(value);
    return text;
}

// One plane game object per placement, destroyed with the fixture (or earlier, by the case).
struct PlaneObjects
{
    // Runs parallel to the placements: entry k belongs to placement k. A removed plane leaves a
    // null here instead of shrinking the list, which keeps the later indices right.
    std::vector<GameObject*> objects;
    explicit PlaneObjects(const std::vector<PlanePlacement>& placements)
    {
        for (const PlanePlacement& wanted : placements)
        {
            GameObject* plane = CreateGameObject("Plane", "Transform", nullptr);
            plane->QueryTransform()->SetPositionAndRotation(wanted.position, wanted.rotation);
            objects.push_back(plane);
        }
    }
    ~PlaneObjects()
    {
        for (GameObject* plane : objects)
            if (plane != nullptr)
                DestroyObjectImmediate(plane);
    }
    // Null once the plane was removed. CollisionInput uses the result unchecked, so the model's
    // input has to be built before the steps begin to remove planes.
    Transform* At(size_t k) const { return objects[k] != nullptr ? objects[k]->QueryTransform() : nullptr; }
    // The null written after the destruction is what keeps the destructor from destroying the
    // object a second time.
    void Remove(size_t k)
    {
        DestroyObjectImmediate(objects[k]);
        objects[k] = nullptr;
    }
};

// Builds the model's input as tagged lines: the case, the two matrices, the planes, the three
// curves, the particles and a closing "end". The order of the words in a line is the contract with
// the Python script, so a change here needs the same change there.
std::string CollisionInput(const CollisionCase& row, const PlaneObjects& planes)
{
    std::string text = "case " + std::to_string(row.particles.size()) + " " + std::to_string(row.steps) + " " + std::to_string(row.world) +
                       " " + std::to_string(row.messages) + " " + std::to_string(row.seed) + " " + test::FloatText(row.minKill) + " " +
                       test::FloatText(row.maxKill) + " " + test::FloatText(row.radiusScale) + " " + std::to_string(row.speedColumn) + "\n";
    text += "l2w" + MatrixWords(row.localToWorld) + "\nw2l" + MatrixWords(row.worldToLocal) + "\n";
    text += "planes " + std::to_string(row.planes.size()) + "\n";
    for (size_t k = 0; k < row.planes.size(); ++k)
    {
        // The pose is read back from the transform instead of taken from the placement, so the
        // model works with the numbers the transform reports and not with those once asked for.
        const Quaternionf q = planes.At(k)->GetRotation();
        const Vector3f p = planes.At(k)->GetPosition();
        // The transform's instance ID goes along because it is the first column of an event: the
        // module records it as the body, and the comparison expects the same number from the
        // model.
        text += "plane " + test::FloatText(q.x) + " " + test::FloatText(q.y) + " " + test::FloatText(q.z) + " " + test::FloatText(q.w) + " " +
                test::FloatText(p.x) + " " + test::FloatText(p.y) + " " + test::FloatText(p.z) + " " +
                std::to_string(planes.At(k)->GetInstanceID()) + " " + std::to_string(row.planes[k].removedAt) + "\n";
    }
    const char* names[3] = {"bounce", "loss", "dampen"};
    for (int c = 0; c < 3; ++c)
        text += std::string("curve ") + names[c] + " " + test::CurveCaseText(row.curves[c]) + "\n";
    for (const CollisionParticle& p : row.particles)
        text += "particle " + test::FloatText(p.position.x) + " " + test::FloatText(p.position.y) + " " + test::FloatText(p.position.z) + " " +
                test::FloatText(p.velocity.x) + " " + test::FloatText(p.velocity.y) + " " + test::FloatText(p.velocity.z) + " " +
                test::FloatText(p.age) + " " + test::FloatText(p.inverseLifetime) + " " + std::to_string(p.seed) + " " +
                test::FloatText(p.size) + " " + test::FloatText(p.speed) + "\n";
    return text + "end\n";
}

// Runs the script in a temporary folder and returns its output as one vector of numbers a line. A
// script that did not run gives an empty result, which the callers have to tell apart from a model
// without lines to compare.
std::vector<std::vector<double>> RunCollisionModel(const std::string& input, bool dampenFirst)
{
    test::TempFolder folder;
    const std::string inputPath = folder.Join("collision-in.txt");
    const std::string outputPath = folder.Join("collision-out.txt");
    {
        std::ofstream out(inputPath);
        out << input;
    }
    std::vector<std::string> args = {MORIX_PARTICLE_FIXTURES "/CollisionReference.py", "steps", inputPath, outputPath};
    if (dampenFirst)
        args.push_back("dampen_first");
    const test::PythonModelRun model = test::RunPythonModel(args, {.outputFile = outputPath});
    if (!model.ran)
        return {};
    std::vector<std::vector<double>> lines;
    std::ifstream in(outputPath);
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream words(line);
        std::vector<double> numbers;
        // The tags "step" and "events" become -1 so that they keep their place in the line. The
        // line "events 3" reads as {-1, 3}, which is why the comparison finds the count at index
        // 1.
        for (std::string word; words >> word;)
            numbers.push_back(word == "step" || word == "events" ? -1.0 : std::strtod(word.c_str(), nullptr));
        lines.push_back(numbers);
    }
    return lines;
}

bool Near(double got, double expected) { return std::fabs(got - expected) <= 1e-5 * std::max(1.0, std::fabs(expected)); }

// The engine's run of one case against the model's lines from `at`; the mismatching values.
size_t CompareCollisionCase(const CollisionCase& row, PlaneObjects& planes, const std::vector<std::vector<double>>& model, size_t& at,
                            bool report)
{
    // Each step here is: remove planes due, move and age the particles, run one pass, then compare
    // values and events with the model. `at` stands on the first line of the current step and
    // moves on by the lines that step used. Since the engine continues from its own results, an
    // early difference usually spreads into the later steps.
    test::ModuleTestSystem system;
    CollisionModule& collision = system.Modules().collision;
    collision.enabled = true;
    collision.collisionMessages = row.messages;
    collision.minKillSpeed = row.minKill;
    collision.maxKillSpeed = row.maxKill;
    collision.radiusScale = row.radiusScale;
    // Same order as the curves of the case: bounce, lifetime loss, dampen.
    MinMaxCurve* curves[3] = {&collision.m_Bounce, &collision.m_EnergyLossOnCollision, &collision.m_Dampen};
    for (int c = 0; c < 3; ++c)
        test::ApplyCurveCase(row.curves[c], *curves[c]);
    // Planes are bound by instance ID. When a case destroys one mid-run the slot keeps that ID, so
    // the following passes cover a plane whose transform is gone.
    for (size_t k = 0; k < row.planes.size(); ++k)
        collision.planes[k] = PPtr<Transform>::FromInstanceID(planes.At(k)->GetInstanceID());
    // The model gets the same seed in its case line; random curve values can agree only if both
    // sides start from it and draw in the same order.
    collision.SeedRandom(row.seed);
    system.Settings().moveWithTransform = row.world ? kParticleSimulationWorld : kParticleSimulationLocal;
    // The matrices are set directly in the state, so the case decides the space without a parent
    // hierarchy being built for it.
    system.State().localToWorld = row.localToWorld;
    system.State().worldToLocal = row.worldToLocal;
    ParticleStore& store = system.Store();
    if (row.speedColumn)
        store.EnableSpeedModifier();
    system.Resize(row.particles.size());
    const size_t n = row.particles.size();
    for (size_t i = 0; i < n; ++i)
    {
        const CollisionParticle& p = row.particles[i];
        for (int axis = 0; axis < 3; ++axis)
        {
            // Adding the axis to the X id relies on the X, Y and Z columns having consecutive ids.
            store.Floats(static_cast<ParticleArrayId>(kParticlePositionX + axis))[i] = p.position[axis];
            store.Floats(static_cast<ParticleArrayId>(kParticleVelocityX + axis))[i] = p.velocity[axis];
        }
        store.Floats(kParticleAgePercent)[i] = p.age;
        store.Floats(kParticleInvStartLifetime)[i] = p.inverseLifetime;
        store.Words(kParticleRandomSeed)[i] = p.seed;
        store.Floats(kParticleStartSizeX)[i] = p.size;
        if (row.speedColumn)
            store.Floats(kParticleSpeedModifier)[i] = p.speed;
    }
    size_t mismatches = 0;
    // Counts each mismatch but reports at most the first eight, and none when the caller expects
    // disagreement. The returned number is therefore complete even where the log is cut short.
    const auto fail = [&](const std::string& what) {
        if (report && mismatches < 8)
            ADD_FAILURE() << what;
        ++mismatches;
    };
    for (int step = 0; step < row.steps; ++step)
    {
        // Removal comes before the step is simulated: with removedAt = 150, passes 0 to 149 see
        // the plane and pass 150 already runs without it.
        for (size_t k = 0; k < row.planes.size(); ++k)
            if (row.planes[k].removedAt == step)
                planes.Remove(k);
        // These pointers are used again after the pass to read the results, so they depend on the
        // pass leaving the columns where they are.
        float* px[3] = {store.Floats(kParticlePositionX), store.Floats(kParticlePositionY), store.Floats(kParticlePositionZ)};
        float* vx[3] = {store.Floats(kParticleVelocityX), store.Floats(kParticleVelocityY), store.Floats(kParticleVelocityZ)};
        float* ages = store.Floats(kParticleAgePercent);
        for (size_t i = 0; i < n; ++i)
        {
            // The velocity is updated first and the position uses the new one. A particle at rest
            // gets -0.1962 in velocity and moves by -0.003924 in its first step. Gravity acts
            // along y of the simulation space, so in a local case it follows the system's own
            // axis.
            vx[1][i] = vx[1][i] + -9.81f * 0.02f;
            for (int axis = 0; axis < 3; ++axis)
                px[axis][i] = px[axis][i] + vx[axis][i] * 0.02f;
            // The age is in percent, hence the factor 100: an inverse lifetime of 0.1 (ten
            // seconds) adds 0.2 a step. Particles past 100 are not taken out, so index i means the
            // same particle in the engine and in the model throughout the run.
            ages[i] = ages[i] + store.Floats(kParticleInvStartLifetime)[i] * (0.02f * 100.0f);
        }
        // Emptied before the pass, so that the list compared below holds the hits of this step
        // alone.
        store.CollisionEvents().clear();
        {
            // One update object goes through the whole sequence of prepare, begin, update and
            // release, and the scope ends it before the results are read.
            ParticleSystemUpdateData update(system.System());
            collision.PrepareUpdate(update);
            collision.BeginUpdate(update, store);
            collision.Update(update, store, 0, ParticleStepLengths::Splat(0.02f));
            collision.ReleaseUpdateCache(update);
        }
        // A step takes at least three lines: its tag, its values and its event count. Output that
        // ends early returns one mismatch more, so a truncated model cannot pass as equal.
        if (at + 3 > model.size())
            return mismatches + 1;
        const std::vector<double>& values = model[at + 1];
        if (values.size() != n * 7)
            return mismatches + 1;
        for (size_t i = 0; i < n; ++i)
        {
            // The order of these seven values is that of the model's value line, where particle i
            // starts at index 7 * i.
            const float got[7] = {px[0][i], px[1][i], px[2][i], vx[0][i], vx[1][i], vx[2][i], ages[i]};
            for (int c = 0; c < 7; ++c)
                if (!Near(got[c], values[i * 7 + static_cast<size_t>(c)]))
                    fail("step " + std::to_string(step) + " particle " + std::to_string(i) + " value " + std::to_string(c) + ": engine " +
                         std::to_string(got[c]) + " model " + std::to_string(values[i * 7 + static_cast<size_t>(c)]));
        }
        // Events become rows of ten numbers: body, intersection, normal, velocity. That form lets
        // them be sorted and compared column by column with the model's lines.
        std::vector<std::vector<double>> events;
        for (const ParticleCollisionRecord& record : store.CollisionEvents())
        {
            ParticleCollisionScriptEvent event;
            // Copying the bytes reads the event without casting the record's storage to the event
            // type.
            std::memcpy(&event, record.event, sizeof(event));
            events.push_back({static_cast<double>(record.bodyInstanceID), event.intersection.x, event.intersection.y, event.intersection.z,
                              event.normal.x, event.normal.y, event.normal.z, event.velocity.x, event.velocity.y, event.velocity.z});
        }
        // The engine's list is sorted by body; within a body the order is free.
        for (size_t e = 1; e < events.size(); ++e)
            if (events[e][0] < events[e - 1][0])
                fail("the events are not sorted by body");
        // Vectors sort by their first differing column, so body comes first, then the intersection
        // and so on. The rows are compared by index afterwards, which requires the model to write
        // its events in this same order.
        std::sort(events.begin(), events.end());
        // An event line without a number counts as zero events instead of reading past its end.
        const size_t expectedCount = static_cast<size_t>(model[at + 2].size() > 1 ? model[at + 2][1] : 0);
        if (events.size() != expectedCount)
            fail("step " + std::to_string(step) + ": " + std::to_string(events.size()) + " events, model " + std::to_string(expectedCount));
        // With unequal counts, already noted as one mismatch, the rows both sides have are still
        // compared. The check on the model's size keeps a cut-off output from being read out of
        // range.
        for (size_t e = 0; e < std::min(events.size(), expectedCount); ++e)
            for (size_t c = 0; c < 10; ++c)
                if (at + 3 + e >= model.size() || !Near(events[e][c], model[at + 3 + e][c]))
                    fail("step " + std::to_string(step) + " event " + std::to_string(e) + " value " + std::to_string(c) + ": engine " +
                         std::to_string(events[e][c]) + (at + 3 + e < model.size() ? " model " + std::to_string(model[at + 3 + e][c]) : ""));
        // A step with five events moves on by eight lines. After all steps `at` must equal the
        // number of lines, which the caller checks to find output left over.
        at += 3 + expectedCount;
    }
    return mismatches;
}

Matrix4x4f TiltedTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    Matrix4x4f m;
    m.SetTRS(position, rotation, scale);
    return m;
}

// Builds the four cases from one generator with a fixed seed. The curves of cases 2 and 3 are
// drawn first, then for each case its seed and particles, so an added or moved draw changes
// everything after it. The particles reach the model as text, so it needs no generator that
// matches this one.
std::vector<CollisionCase> CollisionCases()
{
    std::mt19937 random(348u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const Quaternionf level = Quaternionf::identity();
    // The parts are given for w = 1 and then normalized. The tilt is twice the arctangent of the
    // vector part's length: about 20 degrees for this one, whose length is 0.18, and about 48 for
    // the steep one with 0.45.
    const Quaternionf tilted = Normalize(Quaternionf(0.15f, 0.0f, 0.1f, 1.0f));
    const Quaternionf steep = Normalize(Quaternionf(0.0f, 0.0f, 0.45f, 1.0f));
    std::vector<CollisionCase> cases(4);
    // One level plane, constants.
    cases[0].planes = {{level, Vector3f(0.0f, 0.0f, 0.0f)}};
    cases[0].curves[0] = {0, 0.8f, 0.8f, {}, {}};
    cases[0].curves[1] = {0, 0.1f, 0.1f, {}, {}};
    cases[0].curves[2] = {0, 0.2f, 0.2f, {}, {}};
    // A tilted plane overlapping a level one, two-constant curves, kill speeds, a speed column.
    cases[1].planes = {{tilted, Vector3f(0.0f, 0.2f, 0.0f)}, {level, Vector3f(0.0f, 0.0f, 0.0f)}};
    // Two constants make a value depend on a random draw, unlike the equal constants of case 0.
    // That is why the check on the order of the draws uses this case.
    cases[1].curves[0] = {3, 1.5f, 0.5f, {}, {}};
    cases[1].curves[1] = {3, 0.3f, 0.0f, {}, {}};
    cases[1].curves[2] = {3, 0.4f, 0.0f, {}, {}};
    // With both limits inside the speeds the fall produces, a hit can kill for being too slow as
    // well as for being too fast.
    cases[1].minKill = 0.5f;
    cases[1].maxKill = 6.0f;
    cases[1].speedColumn = true;
    // Three planes, one behind another and one removed mid-run, curves; a local system.
    cases[2].planes = {{steep, Vector3f(1.0f, -0.5f, 0.0f), 150}, {level, Vector3f(0.0f, -0.3f, 0.0f)}, {level, Vector3f(0.0f, -1.0f, 0.0f)}};
    cases[2].world = false;
    cases[2].curves[0] = test::RandomCurveCase(random, kMinMaxCurveScaledCurve, 0.3f, 1.0f, 3);
    cases[2].curves[1] = test::RandomCurveCase(random, kMinMaxCurveCurveRange, 0.0f, 0.2f, 3);
    cases[2].curves[2] = test::RandomCurveCase(random, kMinMaxCurveScaledCurve, 0.0f, 0.3f, 5);
    cases[2].radiusScale = 0.6f;
    // A local system under a rotated, unevenly scaled parent with a tilted plane.
    cases[3].planes = {{tilted, Vector3f(0.5f, 0.3f, -0.2f)}};
    cases[3].world = false;
    cases[3].curves[0] = test::RandomCurveCase(random, kMinMaxCurveCurveRange, 0.5f, 1.5f, 3);
    cases[3].curves[1] = {0, 0.0f, 0.0f, {}, {}};
    cases[3].curves[2] = {3, 0.5f, 0.1f, {}, {}};
    cases[3].minKill = 0.2f;
    for (size_t c = 0; c < cases.size(); ++c)
    {
        CollisionCase& row = cases[c];
        row.seed = static_cast<uint32_t>(random());
        // The choice by index has to agree with the world flags above: cases 0 and 1 are world
        // systems with an identity matrix, cases 2 and 3 local ones. A case put in between would
        // need both adjusted.
        const Matrix4x4f l2w = c >= 2 ? TiltedTRS(Vector3f(0.3f, 1.0f, -0.4f), Normalize(Quaternionf(0.2f, -0.3f, 0.1f, 1.0f)),
                                                  Vector3f(1.5f, 0.75f, 1.25f))
                                      : Matrix4x4f::identity;
        row.localToWorld = l2w;
        // The inverse is stored next to the matrix because the pass needs both directions. With
        // uneven scale it is not a mere transpose, so it is computed in full.
        l2w.InvertFull(row.worldToLocal);
        for (int i = 0; i < 256; ++i)
        {
            CollisionParticle p;
            // One draw a statement, whatever order a compiler evaluates arguments in.
            p.position.x = 2.0f * unit(random);
            p.position.y = 1.5f + unit(random);
            p.position.z = 2.0f * unit(random);
            p.velocity.x = unit(random);
            p.velocity.y = 2.0f * unit(random);
            p.velocity.z = unit(random);
            // Start ages lie between 0 and 80 percent. With the inverse lifetimes of 0.05 to 0.15
            // below, 300 steps add another 30 to 90, so some particles pass 100 during the run and
            // cover hits by dead ones as well.
            p.age = 40.0f * (unit(random) + 1.0f);
            p.inverseLifetime = 0.05f + 0.05f * (unit(random) + 1.0f);
            p.seed = static_cast<uint32_t>(random());
            p.size = 0.1f + 0.05f * (unit(random) + 1.0f);
            // Sixteen of the 256 particles get a modifier of 0, the value the module must not
            // divide by; the others lie between 0.6 and 1.4. The zero branch makes no draw, so
            // changing the 17 also shifts the numbers of the particles after it.
            p.speed = i % 17 == 0 ? 0.0f : 1.0f + 0.4f * unit(random);
            row.particles.push_back(p);
        }
    }
    return cases;
}

// The objects are created first because the input needs their poses and instance IDs, and the
// model runs before the engine because the comparison may destroy planes. The final check on `at`
// demands that each line of the model was used.
TEST(CollisionModule, ThePlanePassFollowsTheNumPyModelInWorldAndLocalSpace)
{
    const std::vector<CollisionCase> cases = CollisionCases();
    for (const CollisionCase& row : cases)
    {
        PlaneObjects planes(row.planes);
        const std::vector<std::vector<double>> model = RunCollisionModel(CollisionInput(row, planes), false);
        ASSERT_FALSE(model.empty());
        size_t at = 0;
        EXPECT_EQ(CompareCollisionCase(row, planes, model, at, true), 0u) << "world " << row.world << ", " << row.planes.size() << " planes";
        EXPECT_EQ(at, model.size());
    }
}

// A counter-check: the comparison has to notice when the model draws dampen before the other
// curves. If it did not, agreement in the main run would say nothing about the order of the draws.
TEST(CollisionModule, AModelDrawingDampenFirstDisagrees)
{
    CollisionCase row = CollisionCases()[1];
    // Set before the input is built, so the model and the engine both run 60 steps.
    row.steps = 60;
    PlaneObjects planes(row.planes);
    const std::vector<std::vector<double>> model = RunCollisionModel(CollisionInput(row, planes), true);
    size_t at = 0;
    // More than 20 is asked for instead of more than 0 because a model that failed to run gives an
    // empty result, which counts as one mismatch and must not satisfy this check.
    EXPECT_GT(CompareCollisionCase(row, planes, model, at, false), 20u);
}

// One particle against one level plane through the origin, world space.
struct PlaneRow
{
    // The member initializers create the system and the plane before the constructor's body binds
    // them together. The plane keeps its default pose, so its normal is +y and a particle's
    // distance to it is simply its y. The fixture owns the plane and destroys it at the end.
    test::ModuleTestSystem system;
    GameObject* plane = CreateGameObject("Plane", "Transform", nullptr);

    PlaneRow()
    {
        CollisionModule& collision = system.Modules().collision;
        collision.enabled = true;
        collision.collisionMessages = true;
        collision.planes[0] = PPtr<Transform>::FromInstanceID(plane->QueryTransform()->GetInstanceID());
        system.Settings().moveWithTransform = kParticleSimulationWorld;
        system.Resize(1);
        // A point particle on the plane, moving into it, at half its lifetime. The rows replace
        // this start where they need another one.
        Set(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, -2.0f, 0.0f), 50.0f, 0.0f);
    }
    ~PlaneRow() { DestroyObjectImmediate(plane); }
    CollisionModule& Collision() { return system.Modules().collision; }
    // Writes position, velocity, age and size, and nothing else: a speed modifier or a curve set
    // earlier stays in force across calls.
    void Set(const Vector3f& position, const Vector3f& velocity, float age, float size)
    {
        ParticleStore& store = system.Store();
        for (int axis = 0; axis < 3; ++axis)
        {
            store.Floats(static_cast<ParticleArrayId>(kParticlePositionX + axis))[0] = position[axis];
            store.Floats(static_cast<ParticleArrayId>(kParticleVelocityX + axis))[0] = velocity[axis];
        }
        store.Floats(kParticleAgePercent)[0] = age;
        store.Floats(kParticleStartSizeX)[0] = size;
    }
    // Runs one pass without moving or ageing the particle first, so whatever changed afterwards
    // came from the collision itself. The events are emptied up front, which makes Events() the
    // count of this pass.
    void Pass()
    {
        system.Store().CollisionEvents().clear();
        ParticleSystemUpdateData update(system.System());
        Collision().PrepareUpdate(update);
        Collision().BeginUpdate(update, system.Store());
        Collision().Update(update, system.Store(), 0, ParticleStepLengths::Splat(0.02f));
        Collision().ReleaseUpdateCache(update);
    }
    Vector3f Position() { return Vector3f(At(kParticlePositionX), At(kParticlePositionY), At(kParticlePositionZ)); }
    Vector3f Velocity() { return Vector3f(At(kParticleVelocityX), At(kParticleVelocityY), At(kParticleVelocityZ)); }
    float At(ParticleArrayId id) { return system.Store().Floats(id)[0]; }
    size_t Events() { return system.Store().CollisionEvents().size(); }
};

// A fresh PlaneRow in each block keeps curves, limits and columns of one row out of the next.
// Unless a row says otherwise, the module's defaults apply, under which a hit reverses the normal
// velocity in full.
TEST(CollisionModule, TheRowsOfThePlanePass)
{
    // No plane set: nothing at all.
    {
        PlaneRow row;
        row.Collision().planes[0] = PPtr<Transform>();
        // Below the plane and moving down: this start would collide if the slot were still set.
        row.Set(Vector3f(0.0f, -1.0f, 0.0f), Vector3f(0.0f, -2.0f, 0.0f), 50.0f, 0.0f);
        row.Pass();
        EXPECT_EQ(row.Position().y, -1.0f);
        EXPECT_EQ(row.Events(), 0u);
    }
    // d = r collides; moving parallel (vn = 0) does not.
    {
        PlaneRow row;
        // Size 1 gives a radius of 0.5, exactly the height above the plane, so this fixes the
        // comparison as inclusive.
        row.Set(Vector3f(0.0f, 0.5f, 0.0f), Vector3f(0.0f, -2.0f, 0.0f), 50.0f, 1.0f);
        row.Pass();
        EXPECT_EQ(row.Velocity().y, 2.0f);
        EXPECT_EQ(row.Events(), 1u);
        // Half a unit below the plane, yet left alone: depth is not enough, the particle has to
        // move towards the plane as well.
        row.Set(Vector3f(0.0f, -0.5f, 0.0f), Vector3f(3.0f, 0.0f, 0.0f), 50.0f, 0.0f);
        row.Pass();
        EXPECT_EQ(row.Position().y, -0.5f);
        EXPECT_EQ(row.Velocity().x, 3.0f);
    }
    // Bounce 1 mirrors the depth below the plane above it and reverses the normal velocity;
    // bounce 0 leaves it on the contact point, sliding.
    {
        PlaneRow row;
        // The depth of 0.25 below turns into 0.25 above, and the normal velocity goes from -2 to
        // 2. The velocity of 1 along x stays, since bounce acts on the normal part alone.
        row.Set(Vector3f(1.0f, -0.25f, 0.0f), Vector3f(1.0f, -2.0f, 0.0f), 50.0f, 0.0f);
        row.Pass();
        EXPECT_FLOAT_EQ(row.Position().y, 0.25f);
        EXPECT_FLOAT_EQ(row.Position().x, 1.0f);
        EXPECT_FLOAT_EQ(row.Velocity().y, 2.0f);
        EXPECT_FLOAT_EQ(row.Velocity().x, 1.0f);
        row.Collision().m_Bounce.Reset(kMinMaxCurveScalar, 0.0f);
        row.Set(Vector3f(1.0f, -0.25f, 0.0f), Vector3f(1.0f, -2.0f, 0.0f), 50.0f, 0.0f);
        row.Pass();
        EXPECT_FLOAT_EQ(row.Position().y, 0.0f);
        EXPECT_FLOAT_EQ(row.Velocity().y, 0.0f);
        EXPECT_FLOAT_EQ(row.Velocity().x, 1.0f);
    }
    // Lifetime loss 1 kills everything older than 0; a particle at exactly 0 keeps 100.
    {
        PlaneRow row;
        row.Collision().m_EnergyLossOnCollision.Reset(kMinMaxCurveScalar, 1.0f);
        // Loss 1 adds the whole lifetime: an age of 0.5 comes to 100.5, which is over 100 and
        // becomes the killed age. From 0 the sum is exactly 100, which is not over the limit and
        // stays as it is.
        row.Set(Vector3f(0.0f, -0.1f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), 0.5f, 0.0f);
        row.Pass();
        EXPECT_EQ(row.At(kParticleAgePercent), CollisionModule::kKilledAge);
        row.Set(Vector3f(0.0f, -0.1f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), 0.0f, 0.0f);
        row.Pass();
        EXPECT_EQ(row.At(kParticleAgePercent), 100.0f);
    }
    // A kill speed of 5: 4.9 dies, 5 lives.
    {
        PlaneRow row;
        row.Collision().minKillSpeed = 5.0f;
        // Full bounce and no dampening leave the speed unchanged by the hit, so the number given
        // here is the one compared with the limit. A speed equal to the limit survives.
        row.Set(Vector3f(0.0f, -0.1f, 0.0f), Vector3f(0.0f, -4.9f, 0.0f), 10.0f, 0.0f);
        row.Pass();
        EXPECT_EQ(row.At(kParticleAgePercent), CollisionModule::kKilledAge);
        // Set also renews the age, which the previous pass left at the killed value.
        row.Set(Vector3f(0.0f, -0.1f, 0.0f), Vector3f(0.0f, -5.0f, 0.0f), 10.0f, 0.0f);
        row.Pass();
        EXPECT_EQ(row.At(kParticleAgePercent), 10.0f);
    }
    // A dead particle still bounces but records no event.
    {
        PlaneRow row;
        // An age above 100 marks the particle as dead, while its velocity is still reflected.
        row.Set(Vector3f(0.0f, -0.1f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), 100.5f, 0.0f);
        row.Pass();
        EXPECT_FLOAT_EQ(row.Velocity().y, 1.0f);
        EXPECT_EQ(row.Events(), 0u);
    }
    // Only the first of two overlapping planes acts.
    {
        PlaneRow row;
        GameObject* second = CreateGameObject("Second", "Transform", nullptr);
        second->QueryTransform()->SetPositionAndRotation(Vector3f(0.0f, 0.0f, 0.0f), Normalize(Quaternionf(0.0f, 0.0f, 0.3f, 1.0f)));
        // The tilted plane takes slot 0 and the level one slot 1, and the particle is behind both.
        // The tilt is about 33 degrees, so a reflection off it turns (0, -1) into roughly (-0.92,
        // 0.39); the level plane would leave x at 0.
        row.Collision().planes[0] = PPtr<Transform>::FromInstanceID(second->QueryTransform()->GetInstanceID());
        row.Collision().planes[1] = PPtr<Transform>::FromInstanceID(row.plane->QueryTransform()->GetInstanceID());
        row.Set(Vector3f(0.0f, -0.2f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), 10.0f, 0.0f);
        row.Pass();
        ASSERT_EQ(row.Events(), 1u);
        EXPECT_EQ(row.system.Store().CollisionEvents()[0].bodyInstanceID, second->QueryTransform()->GetInstanceID());
        EXPECT_NE(row.Velocity().x, 0.0f) << "reflected by the tilted first plane";
        DestroyObjectImmediate(second);
    }
    // A speed modifier of 0 keeps the particle's own velocity instead of dividing by 0.
    {
        PlaneRow row;
        row.system.Store().EnableSpeedModifier();
        // Set does not touch this column, so the zero is still there when the pass runs.
        row.system.Store().Floats(kParticleSpeedModifier)[0] = 0.0f;
        row.Set(Vector3f(0.0f, -0.1f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), 10.0f, 0.0f);
        row.Pass();
        EXPECT_EQ(row.Velocity().y, -1.0f);
    }
    // Switching the messages off empties the events.
    {
        PlaneRow row;
        row.Set(Vector3f(0.0f, -0.1f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), 10.0f, 0.0f);
        row.Pass();
        ASSERT_EQ(row.Events(), 1u);
        row.Collision().collisionMessages = false;
        row.Set(Vector3f(0.0f, 5.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), 10.0f, 0.0f);
        // The record is put in by hand while the particle is far above the plane and rising, so no
        // hit of this update can explain what is in the list afterwards.
        row.system.Store().CollisionEvents().push_back(ParticleCollisionRecord{});
        ParticleSystemUpdateData update(row.system.System());
        // Update is called directly because Pass empties the list itself, which would hide whether
        // the module does it.
        row.Collision().Update(update, row.system.Store(), 0, ParticleStepLengths::Splat(0.02f));
        EXPECT_EQ(row.Events(), 0u);
        EXPECT_FALSE(row.system.Store().hasCollisionEvents);
    }
}

// Null references for the six plane slots, which the stored form holds one after another without a
// count.
void PlaneBytes(test::HandWrittenBytes& bytes)
{
    for (int plane = 0; plane < 6; ++plane)
        bytes.Reference(0, 0);
}

// The bytes are laid down in the order the module reads them, with alignment after each run of
// flags. Most numbers are out of range on purpose, so the expectations show the limit each one is
// brought to; values within range, such as the loss of 0.25, have to come through unchanged.
TEST(CollisionModule, TheStoredFormReadsTheBytesByHandWithItsClamps)
{
    test::HandWrittenBytes bytes;
    // enabled; type 5, mode -2, force -1, the flags by size, speed, angle.
    bytes.UInt8(1).Align().Int32(5).Int32(-2).Float(-1.0f).UInt8(1).UInt8(1).UInt8(0).Align();
    PlaneBytes(bytes);
    // The stored order is dampen, bounce, lifetime loss, unlike the curve tables above. Dampen is
    // cut to 0 to 1, so 1.5 and -0.5 become 1 and 0; bounce is cut at 2, so 3 becomes 2.
    test::ScalarCurveBytes(bytes, 3, 1.5f, -0.5f);
    test::ScalarCurveBytes(bytes, 0, 3.0f, 3.0f);
    test::ScalarCurveBytes(bytes, 0, 0.25f, 0.25f);
    // In order: the kill speeds -2 and -3, both raised to 0; radius scale 0, raised to 0.0001; the
    // layer bits; the shape count -7, raised to 0; quality 9, lowered to 2; and voxel size 0,
    // raised to 0.0001. The two small minimums keep those sizes above zero.
    bytes.Float(-2.0f).Float(-3.0f).Float(0.0f).UInt32(0x5u).Int32(-7).Int32(9).Float(0.0f);
    bytes.UInt8(1).UInt8(0).UInt8(1).Align();
    test::ModuleTestSystem fixture;
    CollisionModule& collision = fixture.Modules().collision;
    ASSERT_TRUE(test::ReadValueBytes(bytes.ToArray(), collision));
    EXPECT_TRUE(collision.enabled);
    EXPECT_EQ(collision.type, 1);
    EXPECT_EQ(collision.collisionMode, 0);
    EXPECT_EQ(collision.colliderForce, 0.0f);
    EXPECT_TRUE(collision.multiplyColliderForceByParticleSize);
    EXPECT_FALSE(collision.multiplyColliderForceByCollisionAngle);
    EXPECT_EQ(collision.m_Dampen.scalar, 1.0f);
    EXPECT_EQ(collision.m_Dampen.minScalar, 0.0f);
    EXPECT_EQ(collision.m_Bounce.scalar, 2.0f);
    EXPECT_EQ(collision.m_EnergyLossOnCollision.scalar, 0.25f);
    EXPECT_EQ(collision.minKillSpeed, 0.0f);
    EXPECT_EQ(collision.maxKillSpeed, 0.0f);
    EXPECT_EQ(collision.radiusScale, 0.0001f);
    EXPECT_EQ(collision.collidesWith.m_Bits, 0x5u);
    EXPECT_EQ(collision.maxCollisionShapes, 0);
    EXPECT_EQ(collision.quality, 2);
    EXPECT_EQ(collision.voxelSize, 0.0001f);
    EXPECT_TRUE(collision.collisionMessages);
    EXPECT_FALSE(collision.collidesWithDynamic);
    EXPECT_TRUE(collision.interiorCollisions);

    // The defaults write the shared default bytes.
    test::ModuleTestSystem defaults;
    test::HandWrittenBytes expected;
    test::DefaultModuleBytes(expected, "CollisionModule", false);
    // Comparing the written bytes as a whole also catches a changed default, a reordered field or
    // a missing alignment that reading single fields would not show.
    const dynamic_array<uint8_t> written = test::WriteValueBytes(defaults.Modules().collision);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());
}

// The stored layouts of older versions.
struct CollisionVersion1
{
    int32_t type = 0;
    float bounce = 0.3f;
    float dampen = 1.5f;
    // Not stored itself: it decides whether the loss field is part of the layout, which gives a
    // stream where that number is absent.
    bool includeLoss = true;
    float energyLossOnCollision = 0.2f;
    float radiusScale = 0.7f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version number and the field names are what the module's upgrade goes by, so they
        // have to stay as the old form had them.
        transfer.SetVersion(1);
        bool on = true;
        transfer.Transfer(on, "enabled");
        transfer.Align();
        transfer.Transfer(type, "type");
        transfer.Transfer(dampen, "dampen");
        transfer.Transfer(bounce, "bounce");
        if (includeLoss)
            transfer.Transfer(energyLossOnCollision, "energyLossOnCollision");
        transfer.Transfer(radiusScale, "radiusScale");
    }
};

// Holds just the fields the upgrade of the radius scale depends on: the type, the 2D or 3D mode
// and the scale itself. The defaults are the combination whose scale gets replaced.
struct CollisionVersion2
{
    int32_t type = 1;
    int32_t collisionMode = 0;
    float radiusScale = 0.7f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        bool on = true;
        transfer.Transfer(on, "enabled");
        transfer.Align();
        transfer.Transfer(type, "type");
        transfer.Transfer(collisionMode, "collisionMode");
        transfer.Transfer(radiusScale, "radiusScale");
    }
};

// Writes the old layout into a type tree with its bytes and has the current module read them
// through that tree. A failed ASSERT here leaves this helper alone; the calling case goes on to
// its own checks.
template<class Layout>
void ReadOlderCollision(Layout& layout, CollisionModule& collision)
{
    const test::StoredLayoutImage<Layout> image(layout, "CollisionModule");
    ASSERT_TRUE(test::ReadValueWithTree(image.tree, image.bytes, collision));
}

TEST(CollisionModule, OlderVersionsUpgrade)
{
    test::ModuleTestSystem fixture;
    CollisionModule& collision = fixture.Modules().collision;
    // Version 1: the plain numbers become the scalars as stored (not clamped).
    CollisionVersion1 first;
    ReadOlderCollision(first, collision);
    EXPECT_EQ(collision.m_Bounce.GetState(), kMinMaxCurveScalar);
    EXPECT_EQ(collision.m_Bounce.scalar, 0.3f);
    // 1.5 lies above the 1 to which the current form cuts dampen, so this shows that the upgrade
    // takes the number over as it was.
    EXPECT_EQ(collision.m_Dampen.scalar, 1.5f);
    EXPECT_EQ(collision.m_EnergyLossOnCollision.scalar, 0.2f);
    EXPECT_EQ(collision.radiusScale, 0.7f);
    // A version-1 stream without one of the numbers keeps that scalar.
    collision.Reset();
    CollisionVersion1 partial;
    partial.includeLoss = false;
    ReadOlderCollision(partial, collision);
    // The value the reset left stays because the stream has nothing for it, while the bounce next
    // to it is still upgraded.
    EXPECT_EQ(collision.m_EnergyLossOnCollision.scalar, 0.0f);
    EXPECT_EQ(collision.m_Bounce.scalar, 0.3f);
    // Version 2, world, 3D: the radius scale reads as 0.01; 2D keeps it.
    collision.Reset();
    CollisionVersion2 second;
    ReadOlderCollision(second, collision);
    EXPECT_EQ(collision.radiusScale, 0.01f);
    collision.Reset();
    second.collisionMode = 1;
    ReadOlderCollision(second, collision);
    EXPECT_EQ(collision.radiusScale, 0.7f);
    // The current version keeps the stored radius.
    collision.Reset();
    // World is the type for which version 2 had its scale replaced, so a current stream mistaken
    // for an old one would show up here.
    collision.type = kParticleCollisionWorld;
    collision.radiusScale = 0.7f;
    TypeTree tree;
    test::DescribeValue(collision, tree);
    const dynamic_array<uint8_t> bytes = test::WriteValueBytes(collision);
    // Changed after the bytes were written, so the 0.7 at the end can only come from reading them.
    collision.radiusScale = 1.0f;
    ASSERT_TRUE(test::ReadValueWithTree(tree, bytes, collision));
    EXPECT_EQ(collision.radiusScale, 0.7f);
}

TEST(CollisionModule, TheAnimatedRows)
{
    test::ModuleTestSystem fixture;
    CollisionModule& collision = fixture.Modules().collision;
    struct Row
    {
        int index;
        float value;
        float readBack;
    };
    // Each row sets a value and names what must be read back after limits or conversion: 2.5 at
    // index 3 comes back as 2, and the flag at index 9 treats 0.0005 as off. Index 12 lies one
    // past the twelve properties, so setting it has no effect and it reads 0.
    const Row rows[] = {{1, 1.5f, 1.0f}, {2, -1.0f, 0.0f}, {3, 2.5f, 2.0f}, {4, 1.5f, 1.5f}, {5, 3.0f, 1.0f}, {6, 0.5f, 0.5f},
                        {7, -2.0f, 0.0f}, {8, 7.0f, 7.0f}, {9, 0.0005f, 0.0f}, {10, 0.0f, 0.0001f}, {11, -1.0f, 0.0f}, {12, 1.0f, 0.0f}};
    for (const Row& row : rows)
    {
        collision.SetAnimatedProperty(row.index, row.value);
        EXPECT_EQ(collision.GetAnimatedProperty(row.index), row.readBack) << row.index;
    }
    // Index 0 switches the module on. Together with the 0.0005 that reads as off above, this puts
    // the threshold for a flag between 0.0005 and 0.002.
    collision.SetAnimatedProperty(0, 0.002f);
    EXPECT_TRUE(collision.enabled);
    EXPECT_EQ(std::size(CollisionModule::kAnimatedProperties), 12u);
    EXPECT_STREQ(CollisionModule::kAnimatedProperties[11].path, "CollisionModule.colliderForce");
}

// Both particles hit the same floor in one frame, giving two events with one body. Grouping by
// body has to reduce them to a single message on the system's object and a single one on the
// floor.
TEST(CollisionModule, TwoEventsOnOneBodySendOneMessagePairAFrame)
{
    test::ParticleTestScene scene(2);
    ParticleSystem& system = scene.AddSystem("Sparks", 5u);
    GameObject* floor = CreateGameObject("Floor", "Transform", nullptr);
    auto* own = static_cast<test::ParticleMessageRecorder*>(AddComponent(system.GetGameObject(), test::ParticleMessageRecorder::GetStaticTypeRecord()));
    auto* other = static_cast<test::ParticleMessageRecorder*>(AddComponent(*floor, test::ParticleMessageRecorder::GetStaticTypeRecord()));
    CollisionModule& collision = system.GetModules().collision;
    collision.enabled = true;
    collision.collisionMessages = true;
    collision.planes[0] = PPtr<Transform>::FromInstanceID(floor->QueryTransform()->GetInstanceID());
    system.GetSettings().moveWithTransform = kParticleSimulationWorld;
    // Without gravity the particles keep the velocity they are seeded with, so the frame's hits
    // depend on the seeded values alone.
    system.GetModules().initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.0f);
    system.Play(false);
    std::vector<test::SeedParticle> particles(2);
    for (size_t i = 0; i < particles.size(); ++i)
    {
        // Both start slightly below the floor and move down, one unit apart, so each of them
        // collides in this frame.
        particles[i].position = Vector3f(static_cast<float>(i), -0.05f, 0.0f);
        particles[i].velocity = Vector3f(0.0f, -1.0f, 0.0f);
        particles[i].agePercent = 10.0f;
    }
    test::SeedParticles(system, particles);
    scene.Frame(1.0 / 60.0);
    EXPECT_EQ(own->Count("OnParticleCollision"), 1);
    EXPECT_EQ(other->Count("OnParticleCollision"), 1);
    ASSERT_FALSE(own->received.empty());
    // The message names the other side of the collision: the system's object is told of the floor,
    // and the floor of the system's object.
    EXPECT_EQ(own->received[0].second, "Floor");
    EXPECT_EQ(other->received[0].second, "Sparks");
    DestroyObjectImmediate(floor);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Eight systems share one floor transform that changes before each frame, so the module's use of
// the plane in jobs is run against a pose the main thread keeps rewriting. No exact positions are
// expected, just that particles remain and stay near the floor.
TEST(CollisionModule, EightSystemsCollideInJobsWhileTheMainThreadMovesTheirPlanes)
{
    test::ParticleTestScene scene(8);
    GameObject* floor = CreateGameObject("Floor", "Transform", nullptr);
    std::vector<ParticleSystem*> systems;
    for (int s = 0; s < 8; ++s)
    {
        ParticleSystem& system = scene.AddSystem("Rain", 300u + static_cast<uint32_t>(s));
        CollisionModule& collision = system.GetModules().collision;
        collision.enabled = true;
        // Messages are on for the odd systems, so passes with and without event recording run in
        // the same frame.
        collision.collisionMessages = (s & 1) != 0;
        // Reset gives the upper value and the next line the lower one, so a bounce is drawn
        // between 0.5 and 1 and the random path is used as well.
        collision.m_Bounce.Reset(kMinMaxCurveScalarRange, 1.0f);
        collision.m_Bounce.minScalar = 0.5f;
        collision.planes[0] = PPtr<Transform>::FromInstanceID(floor->QueryTransform()->GetInstanceID());
        system.GetSettings().moveWithTransform = kParticleSimulationWorld;
        system.Play(false);
        std::vector<test::SeedParticle> particles(600);
        for (size_t i = 0; i < particles.size(); ++i)
        {
            particles[i].position = Vector3f(static_cast<float>(i % 20) * 0.1f, 0.05f * static_cast<float>(i % 7), 0.0f);
            particles[i].velocity = Vector3f(0.0f, -2.0f, 0.0f);
            // Ages start below 50 percent and the lifetime is 100 seconds. The twenty frames last
            // a third of a second and add about 0.33 percent, so none of these particles ends by
            // age.
            particles[i].agePercent = static_cast<float>(i % 50);
            particles[i].lifetime = 100.0f;
            particles[i].seed = static_cast<uint32_t>(i * 13 + s);
        }
        test::SeedParticles(system, particles);
        systems.push_back(&system);
    }
    for (int frame = 0; frame < 20; ++frame)
    {
        // The floor sinks by 0.01 a frame, down to -0.19 in the last one, and its tilt runs
        // through five steps from level to about 9 degrees.
        floor->QueryTransform()->SetPositionAndRotation(Vector3f(0.0f, -0.01f * static_cast<float>(frame), 0.0f),
                                                        Normalize(Quaternionf(0.0f, 0.0f, 0.02f * static_cast<float>(frame % 5), 1.0f)));
        scene.Frame(1.0 / 60.0);
    }
    // Every particle stays above the moving floor (within its radius and one step of travel).
    for (ParticleSystem* system : systems)
    {
        const ParticleStore& store = system->GetParticles();
        // Without this, a store that had lost all its particles would pass, as the loop below
        // would check nothing.
        ASSERT_GT(store.GetCount(), 0u);
        for (size_t i = 0; i < store.GetCount(); ++i)
            EXPECT_GT(store.Floats(kParticlePositionY)[i], -1.0f) << i;
    }
    DestroyObjectImmediate(floor);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
