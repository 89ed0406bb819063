// Particles against the 2D world: swept circles in groups of four against a NumPy model of the
// first time of impact (Fixtures/ParticleSweep.py), the rows of the shape limit, the smallest
// radius, triggers, dynamic bodies, the still particle, the push-out of a deep particle and the
// force records by body kind, the trigger test's crossing rules, and concurrent calls from eight
// threads (run under ThreadSanitizer too).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Managers/Physics2DParticleRecords.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Bodies/CircleCollider2D.h"
#include "Modules/Physics2D/Bodies/EdgeCollider2D.h"
#include "Modules/Physics2D/Queries/ParticleCollision2D.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"
#include "Tools/TestSupport/CommandOutput.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Sweeps particles as circles against 2D colliders through the physics interface and checks the
// hits, force records and trigger flags that come back. Box and Circle place a collider and also
// append it to m_Model, so the Python model can be given the same scene. Groups packs particles
// into lanes of four, Collide passes them to the interface, and HitOf finds one particle's answer.
// Each test places its colliders, runs a frame and only then queries.
struct Particle
{
    float sx, sy, ex, ey, radius;
};

// Colliders the model should know about have to be made with Box or Circle; one added directly,
// like the edge in the trigger test, leaves no line in m_Model.
class ParticleCollision2DTest : public test::Physics2DSceneTest
{
protected:
    // With a null bodyType the collider gets no Rigidbody2D, and a hit on it then reports the
    // collider's own ID as its body.
    BoxCollider2D* Box(const Vector2f& centre, const Vector2f& halfSize, float radians = 0.0f, const RigidbodyType2D* bodyType = nullptr)
    {
        // A turn about z is a quaternion of the half angle: z holds its sine and w its cosine.
        GameObject* gameObject = MakeGameObject("Box", Vector3f(centre.x, centre.y, 0.0f),
                                                Quaternionf(0.0f, 0.0f, std::sin(0.5f * radians), std::cos(0.5f * radians)));
        // Without gravity a dynamic box is still at its given place when the particles are swept
        // after the frame.
        if (bodyType != nullptr)
            AddRigidbody(*gameObject, *bodyType)->SetGravityScale(0.0f);
        BoxCollider2D* box = static_cast<BoxCollider2D*>(AddComponent(*gameObject, BoxCollider2D::GetStaticTypeRecord()));
        // The collider takes full widths while callers and the model use half sizes: a half size
        // of (1, 1) gives a 2 x 2 box whose top lies 1 above its centre.
        box->SetSize(2.0f * halfSize);
        m_Model << "box " << centre.x << " " << centre.y << " " << halfSize.x << " " << halfSize.y << " " << radians << "\n";
        return box;
    }
    CircleCollider2D* Circle(const Vector2f& centre, float radius)
    {
        GameObject* gameObject = MakeGameObject("Circle", Vector3f(centre.x, centre.y, 0.0f));
        CircleCollider2D* circle = static_cast<CircleCollider2D*>(AddComponent(*gameObject, CircleCollider2D::GetStaticTypeRecord()));
        circle->SetRadius(radius);
        m_Model << "circle " << centre.x << " " << centre.y << " " << radius << "\n";
        return circle;
    }

    // Groups of four in order; the last group's spare lanes carry the particle count.
    static std::vector<ParticleSegmentGroup> Groups(const std::vector<Particle>& particles, float z = 0.0f)
    {
        // Rounds up to whole groups: 402 particles give 101 groups, or 404 lanes with two to
        // spare, and no particles give no groups.
        std::vector<ParticleSegmentGroup> groups((particles.size() + 3) / 4);
        for (size_t i = 0; i < groups.size() * 4; ++i)
        {
            ParticleSegmentGroup& group = groups[i / 4];
            const size_t k = i % 4;
            // A spare lane gets a motionless particle of radius 0, far outside the scenes built
            // here.
            const Particle p = i < particles.size() ? particles[i] : Particle{1000.0f, 1000.0f, 1000.0f, 1000.0f, 0.0f};
            // No real particle has the count as its index, so it marks a lane as spare: with 5
            // particles, lanes 5, 6 and 7 all carry 5.
            group.index[k] = static_cast<int32_t>(i < particles.size() ? i : particles.size());
            group.startX[k] = p.sx;
            group.startY[k] = p.sy;
            group.startZ[k] = z;
            group.endX[k] = p.ex;
            group.endY[k] = p.ey;
            group.endZ[k] = z;
            group.radius[k] = p.radius;
        }
        return groups;
    }

    struct Result
    {
        dynamic_array<ParticleCollisionHit> hits{kMemTempAlloc};
        dynamic_array<ForceAtPoint2D> forces{kMemTempAlloc};
    };

    // Through the interface's particle slot, as the particle module calls it.
    static Result Collide(const std::vector<Particle>& particles, const ParticleWorldCollisionParams& params, float step = 0.02f)
    {
        // The arguments hold just pointers to the groups, the step time and the result, so these
        // locals have to live until the call returns. The depth of 0.5 lets a test see that z
        // comes back in the hit.
        const std::vector<ParticleSegmentGroup> groups = Groups(particles, 0.5f);
        const ParticleStepTime stepTime{{step, step, step, step}};
        Result result;
        ParticleWorldCollisionArguments arguments;
        arguments.stepTime = &stepTime;
        arguments.groups = groups.data();
        arguments.groupCount = groups.size();
        // This is the number of real particles, not of lanes: 5 particles go in as 2 groups and a
        // count of 5.
        arguments.particleCount = static_cast<int32_t>(particles.size());
        arguments.params = &params;
        arguments.hits = &result.hits;
        arguments.forces = &result.forces;
        // Each call fills its own Result and the fixture's members are not touched, which lets the
        // threaded test call Collide from several threads.
        GetPhysics2DInterface()->ParticleWorldCollision(&arguments);
        return result;
    }

    // The default limit of 64 is above the 30 colliders of the fullest scene here, so it cuts
    // nothing off unless a test passes a lower one. A force of 0 asks for no force records.
    static ParticleWorldCollisionParams Params(int32_t maxShapes = 64, bool dynamic = true, float force = 0.0f)
    {
        ParticleWorldCollisionParams params;
        params.maxCollisionShapes = maxShapes;
        params.collidesWithDynamic = dynamic;
        params.colliderForce = force;
        return params;
    }

    // Searches by index because particles that hit nothing have no entry, so position i in the
    // hits need not be particle i. Null means no hit; otherwise the pointer lives only as long as
    // the result.
    static const ParticleCollisionHit* HitOf(const Result& result, int32_t particle)
    {
        for (const ParticleCollisionHit& hit : result.hits)
            if (hit.particleIndex == particle)
                return &hit;
        return nullptr;
    }

    // Gives the scene and the particles to the Python model and returns its output line by line.
    // Callers expect one line for each particle, in the order given.
    std::vector<std::string> Model(const std::vector<Particle>& particles)
    {
        // The process id keeps concurrent runs of this program from sharing the model's input.
        const std::string name = testing::TempDir() + "particle_sweep_" + std::to_string(getpid()) + ".txt";
        {
            // The inner block closes the stream, so the whole text is on disk before the script
            // opens the file.
            std::ofstream out(name);
            // Nine significant digits let a float be read back exactly. This applies to the
            // particle lines, as the text in m_Model is already formatted.
            out.precision(9);
            out << m_Model.str();
            for (const Particle& p : particles)
                out << "particle " << p.sx << " " << p.sy << " " << p.ex << " " << p.ey << " " << p.radius << "\n";
        }
        // Error output is merged in, so a script that fails leaves its message among the lines,
        // where the caller's count check can print it.
        std::istringstream lines(test::CommandOutput("/usr/bin/python3 " MORIX_PHYSICS2D_FIXTURES "/ParticleSweep.py " + name + " 2>&1"));
        std::remove(name.c_str());
        std::vector<std::string> answers;
        for (std::string line; std::getline(lines, line);)
            answers.push_back(line);
        return answers;
    }

    // Holds one line per shape in the order of creation, which is the order behind the model's
    // shape numbers.
    std::ostringstream m_Model;
};

TEST_F(ParticleCollision2DTest, SweptCirclesStopWhereTheModelSays)
{
    // The seed fixes the engine's sequence, but the standard leaves the distributions' results to
    // the library, so the scene can differ between standard libraries. The checks below therefore
    // depend on no particular layout.
    std::mt19937 random(2027);
    std::uniform_real_distribution<float> place(-12.0f, 12.0f), extent(0.4f, 2.0f), turn(-3.1f, 3.1f), radius(0.02f, 0.4f);
    std::vector<Collider2D*> shapes;
    for (int i = 0; i < 8; ++i)
        shapes.push_back(Box(Vector2f(place(random), place(random)), Vector2f(extent(random), extent(random)), turn(random)));
    for (int i = 0; i < 8; ++i)
        shapes.push_back(Circle(Vector2f(place(random), place(random)), extent(random)));
    RunFrame();
    std::vector<Particle> particles;
    // 402 is deliberately no multiple of four: the last group has two spare lanes, which must
    // yield no hit of a real particle.
    for (int i = 0; i < 402; ++i)
    {
        const float sx = place(random), sy = place(random);
        // Half of a value within 12 moves the particle by up to 6 along each axis.
        particles.push_back({sx, sy, sx + place(random) * 0.5f, sy + place(random) * 0.5f, radius(random)});
    }
    const Result result = Collide(particles, Params());
    const std::vector<std::string> model = Model(particles);
    // A line count that differs would pair particles with the wrong answers, so the test stops
    // here and shows the model's first line.
    ASSERT_EQ(model.size(), particles.size()) << (model.empty() ? "" : model[0]);

    int compared = 0;
    for (size_t i = 0; i < particles.size(); ++i)
    {
        std::istringstream line(model[i]);
        std::string kind;
        line >> kind;
        const ParticleCollisionHit* hit = HitOf(result, static_cast<int32_t>(i));
        if (kind == "miss")
        {
            float margin = 0.0f;
            line >> margin;
            // A particle passing within the time of impact's tolerance may go either way.
            if (margin > 0.003f)
            {
                EXPECT_EQ(hit, nullptr) << "particle " << i << ": " << model[i];
            }
            continue;
        }
        // The model reports contact from here on, so a hit has to exist, even in the cases whose
        // details are skipped below.
        ASSERT_NE(hit, nullptr) << "particle " << i << ": " << model[i];
        // On a tie the model singles out no shape, so which collider was hit is left unchecked.
        if (kind == "tie")
            continue;
        int shape = 0;
        float t, px, py, nx, ny, incidence;
        line >> shape >> t >> px >> py >> nx >> ny >> incidence;
        // Below this incidence just the existence of the hit is required; its shape, point and
        // normal are not compared.
        if (incidence < 0.2f)
            continue;
        ++compared;
        const Particle& p = particles[i];
        // The model's shape number indexes this vector because shapes were pushed in the same
        // order as their lines went into m_Model.
        EXPECT_EQ(hit->colliderInstanceID, shapes[static_cast<size_t>(shape)]->GetInstanceID()) << "particle " << i;
        // None of these colliders has a Rigidbody2D, so the collider's ID stands in for the
        // body's.
        EXPECT_EQ(hit->bodyInstanceID, hit->colliderInstanceID) << "particle " << i;
        EXPECT_NEAR(hit->position.x, px, 0.01f) << "particle " << i << ": " << model[i];
        EXPECT_NEAR(hit->position.y, py, 0.01f) << "particle " << i << ": " << model[i];
        EXPECT_EQ(hit->position.z, 0.5f);
        EXPECT_NEAR(hit->normal.x, nx, 5e-3f) << "particle " << i << ": " << model[i];
        EXPECT_NEAR(hit->normal.y, ny, 5e-3f) << "particle " << i << ": " << model[i];
        EXPECT_EQ(hit->normal.z, 0.0f);
        // The direction is the travel scaled to length 1: a move of (3, 4) would give (0.6, 0.8).
        const float length = std::hypot(p.ex - p.sx, p.ey - p.sy);
        EXPECT_NEAR(hit->direction.x, (p.ex - p.sx) / length, 1e-5f);
        EXPECT_NEAR(hit->direction.y, (p.ey - p.sy) / length, 1e-5f);
        EXPECT_EQ(hit->start.x, p.sx);
        EXPECT_EQ(hit->start.y, p.sy);
    }
    // Guards against an empty pass, in which the skips above had left few or no particles fully
    // compared.
    EXPECT_GT(compared, 30);
    EXPECT_TRUE(result.forces.empty()) << "static colliders take no force";
}

TEST_F(ParticleCollision2DTest, TheRowsOfLimitsRadiiTriggersAndBodies)
{
    const RigidbodyType2D dynamicBody = kRigidbodyType2DDynamic, kinematicBody = kRigidbodyType2DKinematic;
    // The boxes stand 10 apart and reach 1 to each side, so a particle falling straight down can
    // meet only its own box.
    BoxCollider2D* still = Box(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f));
    BoxCollider2D* dynamic = Box(Vector2f(10.0f, 0.0f), Vector2f(1.0f, 1.0f), 0.0f, &dynamicBody);
    BoxCollider2D* kinematic = Box(Vector2f(20.0f, 0.0f), Vector2f(1.0f, 1.0f), 0.0f, &kinematicBody);
    BoxCollider2D* trigger = Box(Vector2f(30.0f, 0.0f), Vector2f(1.0f, 1.0f));
    trigger->SetIsTrigger(true);
    RunFrame();
    // Each particle falls onto the top of its box.
    const auto Onto = [](float x, float radius) { return Particle{x, 3.0f, x, 0.5f, radius}; };
    // Indices 0 to 3 match the static, dynamic, kinematic and trigger boxes. Indices 4 and 5 fall
    // on the static box again, with radii on either side of the smallest one that collides.
    const std::vector<Particle> particles = {Onto(0.0f, 0.1f), Onto(10.0f, 0.1f), Onto(20.0f, 0.1f), Onto(30.0f, 0.1f),
                                             Onto(0.5f, 0.0001f), Onto(-0.5f, 0.0002f)};

    EXPECT_TRUE(Collide(particles, Params(0)).hits.empty()) << "a shape limit of 0 collides with nothing";

    settings->SetQueriesHitTriggers(true);
    Result result = Collide(particles, Params());
    ASSERT_NE(HitOf(result, 0), nullptr);
    EXPECT_EQ(HitOf(result, 0)->colliderInstanceID, still->GetInstanceID());
    ASSERT_NE(HitOf(result, 1), nullptr);
    EXPECT_EQ(HitOf(result, 1)->colliderInstanceID, dynamic->GetInstanceID());
    // With a Rigidbody2D attached the body ID is that of the rigidbody and no longer the
    // collider's.
    EXPECT_EQ(HitOf(result, 1)->bodyInstanceID, dynamic->GetAttachedRigidbody(false)->GetInstanceID());
    ASSERT_NE(HitOf(result, 2), nullptr);
    EXPECT_EQ(HitOf(result, 2)->bodyInstanceID, kinematic->GetAttachedRigidbody(false)->GetInstanceID());
    ASSERT_NE(HitOf(result, 3), nullptr) << "triggers collide while queries hit triggers";
    EXPECT_EQ(HitOf(result, 4), nullptr) << "radius 0.0001 never collides";
    ASSERT_NE(HitOf(result, 5), nullptr) << "radius 0.0002 does";
    EXPECT_NEAR(HitOf(result, 0)->normal.y, 1.0f, 1e-6f);

    settings->SetQueriesHitTriggers(false);
    result = Collide(particles, Params(64, false));
    EXPECT_EQ(HitOf(result, 1), nullptr) << "dynamic bodies skipped";
    EXPECT_NE(HitOf(result, 0), nullptr);
    EXPECT_NE(HitOf(result, 2), nullptr) << "kinematic bodies kept";
    EXPECT_EQ(HitOf(result, 3), nullptr) << "triggers skipped";
    // The three are particles 0 and 5 on the static box and 2 on the kinematic one; 1, 3 and 4
    // drop out for their body kind, the trigger and the radius.
    EXPECT_EQ(result.hits.size(), 3u);

    // The layer mask: the static box's layer left out.
    still->GetGameObject().SetLayer(5);
    ParticleWorldCollisionParams masked = Params();
    // Clears bit 5 alone, so every other layer still collides. No frame has run since the layer
    // changed, so the query has to see the new layer at once.
    masked.collidesWith = ~(1 << 5);
    EXPECT_EQ(HitOf(Collide(particles, masked), 0), nullptr);
}

TEST_F(ParticleCollision2DTest, ADeepParticleIsPushedOutAndAStillOneHasNoDirection)
{
    Box(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f));
    RunFrame();
    // The box's outline (skin included) is at y = 1.01; the particle's rim 0.1 below it.
    const float radius = 0.2f;
    // 1.01 + 0.2 - 0.1 puts the centre at 1.11 and the rim at 0.91.
    const float centre = 1.01f + radius - 0.1f;
    // Start and end are the same point, so the travel has no length to divide by; the direction
    // has to be exactly 0 and not NaN.
    const Result result = Collide({{0.0f, centre, 0.0f, centre, radius}}, Params());
    ASSERT_EQ(result.hits.size(), 1u);
    const ParticleCollisionHit& hit = result.hits[0];
    EXPECT_EQ(hit.direction.x, 0.0f);
    EXPECT_EQ(hit.direction.y, 0.0f);
    EXPECT_EQ(hit.direction.z, 0.0f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-6f);
    // min(0.2, 0.2 x (0.1 - 0.005)) along the normal.
    EXPECT_NEAR(hit.position.y - centre, 0.019f, 1e-5f);
    // The push goes along the normal (0, 1), so x stays where it was.
    EXPECT_NEAR(hit.position.x, 0.0f, 1e-6f);
}

TEST_F(ParticleCollision2DTest, ForcesGoToDynamicBodiesOnly)
{
    const RigidbodyType2D dynamicBody = kRigidbodyType2DDynamic, kinematicBody = kRigidbodyType2DKinematic,
                          staticBody = kRigidbodyType2DStatic;
    // The four boxes differ only in body kind: dynamic, kinematic, static and, for the last, no
    // Rigidbody2D at all.
    BoxCollider2D* dynamic = Box(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f), 0.0f, &dynamicBody);
    Box(Vector2f(10.0f, 0.0f), Vector2f(1.0f, 1.0f), 0.0f, &kinematicBody);
    Box(Vector2f(20.0f, 0.0f), Vector2f(1.0f, 1.0f), 0.0f, &staticBody);
    Box(Vector2f(30.0f, 0.0f), Vector2f(1.0f, 1.0f));
    RunFrame();
    // Diagonal onto the dynamic box's top; straight down onto the others; still on the dynamic
    // box's top.
    const std::vector<Particle> particles = {{-1.0f, 3.0f, 0.5f, 0.5f, 0.25f}, {10.0f, 3.0f, 10.0f, 0.5f, 0.25f},
                                             {20.0f, 3.0f, 20.0f, 0.5f, 0.25f}, {30.0f, 3.0f, 30.0f, 0.5f, 0.25f},
                                             {0.0f, 1.2f, 0.0f, 1.2f, 0.25f}};
    // The dynamic box is hit here as well, so the empty list comes from the zero force and not
    // from a miss.
    EXPECT_TRUE(Collide(particles, Params(64, true, 0.0f)).forces.empty()) << "no force without a collider force";

    ParticleWorldCollisionParams params = Params(64, true, 3.0f);
    params.multiplyColliderForceByCollisionAngle = true;
    params.multiplyColliderForceByParticleSpeed = true;
    params.multiplyColliderForceByParticleSize = true;
    // Differs from Collide's default of 0.02, so a speed worked out with the wrong step would show
    // in the force.
    const float step = 0.05f;
    const Result result = Collide(particles, params, step);
    EXPECT_EQ(result.hits.size(), 5u);
    // All five particles hit, but only 0 and 4 are on the dynamic box; their records come in that
    // order, which the indices below rely on.
    ASSERT_EQ(result.forces.size(), 2u) << "forces only for the dynamic body's particles";
    const ParticleCollisionHit* hit = HitOf(result, 0);
    ASSERT_NE(hit, nullptr);
    // By hand: v = (1.5, -2.5) / 0.05, u = v / |v|, normal (0, 1): angle factor 2.5 / |d|.
    const float length = std::hypot(1.5f, -2.5f);
    const float speed = length / step;
    // The length cancels: 3 x 2.5 / 0.05 = 150, times the disc's area of about 0.196, gives about
    // 29.45. Along the travel that is roughly (15.15, -25.25).
    const float magnitude = 3.0f * (2.5f / length) * speed * 3.1415927f * 0.25f * 0.25f;
    const ForceAtPoint2D& force = result.forces[0];
    EXPECT_EQ(force.rigidbody, dynamic->GetAttachedRigidbody(false));
    EXPECT_NEAR(force.force.x, 1.5f / length * magnitude, 1e-3f * magnitude);
    EXPECT_NEAR(force.force.y, -2.5f / length * magnitude, 1e-3f * magnitude);
    EXPECT_EQ(force.force.z, 0.0f);
    // The point: the particle's centre at impact less the radius along the normal (before the
    // push-out, which moved the hit's position by 0.002).
    EXPECT_NEAR(force.point.y, hit->position.y - 0.002f - 0.25f, 1e-4f);
    // The push-out ran along (0, 1), so it left x unchanged and needs no correction here.
    EXPECT_NEAR(force.point.x, hit->position.x, 1e-5f);
    EXPECT_EQ(force.point.z, 0.0f);
    // The still particle's force is zero.
    EXPECT_EQ(result.forces[1].force.x, 0.0f);
    // The particle has no speed, yet it keeps its record, and the missing direction must not turn
    // the force into NaN.
    EXPECT_EQ(result.forces[1].force.y, 0.0f);
}

TEST_F(ParticleCollision2DTest, TriggerSegmentsStartInsideOrCrossTheFirstChild)
{
    BoxCollider2D* box = Box(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f));
    GameObject* edgeObject = MakeGameObject("Edge");
    EdgeCollider2D* edge = static_cast<EdgeCollider2D*>(AddComponent(*edgeObject, EdgeCollider2D::GetStaticTypeRecord()));
    // Three points make two segments: an upright one at x = 10 from y = -1 to 1, then a level one
    // at y = 1 from x = 10 to 12.
    const Vector2f points[] = {{10.0f, -1.0f}, {10.0f, 1.0f}, {12.0f, 1.0f}};
    ASSERT_TRUE(edge->SetPoints(points, 3));
    RunFrame();
    const std::vector<Particle> segments = {
        {-3.0f, 0.0f, 0.0f, 0.0f, 0.1f},   // ends inside the box: crosses it
        {0.2f, 0.2f, 0.3f, 0.3f, 0.1f},    // wholly inside
        {-3.0f, 3.0f, 3.0f, 3.0f, 0.1f},   // passes above
        {9.0f, 0.0f, 11.0f, 0.0f, 0.1f},   // crosses the edge's first segment
        {11.0f, 0.0f, 11.0f, 2.0f, 0.1f},  // crosses only the second segment
    };
    // Five segments fill two groups, leaving lanes 5 to 7 spare.
    std::vector<ParticleTriggerGroup> groups(2);
    const std::vector<ParticleSegmentGroup> segmentGroups = Groups(segments);
    for (size_t g = 0; g < groups.size(); ++g)
    {
        groups[g].segments = segmentGroups[g];
        for (int k = 0; k < 4; ++k)
            groups[g].inside[k] = 0;
    }
    // This is lane 7, a spare one that no segment can set, so the 1 expected there can only be the
    // value written here.
    groups[1].inside[3] = 1; // never cleared
    // The transform in the middle is no collider. It has to be passed over, and lane 3 shows that
    // the edge after it is still tested.
    Component* colliders[] = {box, edge->GetGameObject().QueryTransform(), edge};
    ParticleTriggerArguments arguments;
    arguments.groups = groups.data();
    arguments.groupCount = groups.size();
    arguments.colliders = colliders;
    arguments.colliderCount = 3;
    GetPhysics2DInterface()->ParticleTriggerTest(&arguments);
    // Lanes 0 and 1 meet the box, 2 passes above it and 3 crosses the edge's first segment. Lane 4
    // stays 0 although it crosses the second segment, because only a collider's first child
    // counts. Lanes 5 and 6 are spare and untouched.
    const int32_t want[8] = {1, 1, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(groups[static_cast<size_t>(i / 4)].inside[i % 4], want[i]) << "lane " << i;
}

TEST_F(ParticleCollision2DTest, EightThreadsCollideAtOnce)
{
    // Six columns by five rows, 4 apart, each box turned 0.3 rad further than the one before: i =
    // 7 stands at (4, 4), turned by 2.1.
    for (int i = 0; i < 30; ++i)
        Box(Vector2f(static_cast<float>(i % 6) * 4.0f, static_cast<float>(i / 6) * 4.0f), Vector2f(1.0f, 1.0f), 0.3f * static_cast<float>(i));
    RunFrame();
    std::mt19937 random(8);
    std::uniform_real_distribution<float> place(-2.0f, 22.0f), step(-3.0f, 3.0f);
    std::vector<Particle> particles;
    for (int i = 0; i < 1000; ++i)
    {
        const float x = place(random), y = place(random);
        particles.push_back({x, y, x + step(random), y + step(random), 0.1f});
    }
    // Worked out on this thread before the others start, as the answer each of them must repeat.
    const Result expected = Collide(particles, Params());
    // Enough hits are needed for the comparison to mean something; two empty results would match
    // as well.
    ASSERT_GT(expected.hits.size(), 100u);
    // One counter per thread: each writes its own element, so no lock is needed, and the checks
    // are made on the main thread after the joins.
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    // The thread's number is captured by value because the loop goes on changing t; everything
    // else is shared by reference and only read, apart from the counters.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
            {
                const Result result = Collide(particles, Params());
                // With different sizes the loop below could index past the end of the expected
                // hits, so the round counts as one mismatch and is left.
                if (result.hits.size() != expected.hits.size())
                {
                    ++mismatches[static_cast<size_t>(t)];
                    continue;
                }
                // Positions are compared exactly and in order: the same input has to give the same
                // hits, however the threads interleave.
                for (size_t i = 0; i < result.hits.size(); ++i)
                    if (result.hits[i].particleIndex != expected.hits[i].particleIndex ||
                        result.hits[i].position.x != expected.hits[i].position.x ||
                        result.hits[i].colliderInstanceID != expected.hits[i].colliderInstanceID)
                        ++mismatches[static_cast<size_t>(t)];
            }
        });
    // Every thread has to finish before the counters are read and before the locals they refer to
    // go out of scope.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(mismatches[static_cast<size_t>(t)], 0) << "thread " << t;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
