// The wind queries: scenes of 1 to 8 zones under rotated, scaled and parented transforms against
// the NumPy model (Fixtures/wind_zone_reference.py, float32) within 2 ulp, with the model
// without the centre's x phase term as the negative control; the rows of the zones' rules as
// one table; the zone's state record; the wind time from the time manager.
#include "Modules/Wind/WindManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Random.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Wind/WindZone.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

std::string Hex(float value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", Bits(value));
    return text;
}

float FromHex(const std::string& text)
{
    const uint32_t bits = static_cast<uint32_t>(std::stoul(text, nullptr, 16));
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// The distance in representable floats (both zeros the same; NaN only matches NaN).
int64_t UlpDistance(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) ? 0 : INT64_MAX;
    const auto ordered = [](float v) {
        const int64_t bits = static_cast<int32_t>(Bits(v));
        return bits < 0 ? -(bits & 0x7fffffff) : bits;
    };
    const int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

// Zones on game objects of their own (a parent where asked), destroyed with the scene.
class ZoneScene
{
public:
    ZoneScene() { EXPECT_EQ(WindManager::GetInstance().Count(), 0u) << "a zone outlived its test"; }
    ~ZoneScene()
    {
        for (size_t i = m_Roots.size(); i-- > 0;)
            DestroyObjectImmediate(m_Roots[i]);
    }
    ZoneScene(const ZoneScene&) = delete;
    ZoneScene& operator=(const ZoneScene&) = delete;

    WindZone& Add(int32_t mode, const Vector3f& position, const Quaternionf& rotation = Quaternionf::identity(),
                  const Vector3f& scale = Vector3f::one, Transform* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObject("Zone", "Transform", "WindZone", nullptr);
        Transform& transform = *gameObject->QueryTransform();
        if (parent != nullptr)
            transform.SetParent(parent, kSetParentKeepLocalPose);
        else
            m_Roots.push_back(gameObject);
        transform.SetLocalPosition(position);
        transform.SetLocalRotation(rotation);
        transform.SetLocalScale(scale);
        WindZone& zone = *gameObject->QueryComponent<WindZone>();
        zone.m_Mode = mode;
        m_Zones.push_back(&zone);
        return zone;
    }
    Transform& AddParent(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
    {
        GameObject* gameObject = CreateGameObject("Parent", "Transform", nullptr);
        m_Roots.push_back(gameObject);
        Transform& transform = *gameObject->QueryTransform();
        transform.SetLocalPosition(position);
        transform.SetLocalRotation(rotation);
        transform.SetLocalScale(scale);
        return transform;
    }
    const std::vector<WindZone*>& Zones() const { return m_Zones; }

private:
    std::vector<GameObject*> m_Roots;
    std::vector<WindZone*> m_Zones;
};

struct Query
{
    float time;
    AABB bounds;
};

// The engine's answer to a query: force and turbulence, then the direction sums of modes 0..2.
std::vector<float> EngineRow(const Query& query)
{
    const WindManager& wind = WindManager::GetInstance();
    const Vector4f force = wind.ComputeWindForce(query.bounds, query.time);
    std::vector<float> row = {force.x, force.y, force.z, force.w};
    for (int32_t mode = 0; mode < 3; ++mode)
    {
        const Vector3f direction = wind.ComputeWindDirection(query.bounds, mode);
        row.insert(row.end(), {direction.x, direction.y, direction.z});
    }
    return row;
}

std::string ModelBlock(const ZoneScene& scene, const std::vector<Query>& queries)
{
    std::string text = "scene " + std::to_string(scene.Zones().size()) + "\n";
    for (const WindZone* zone : scene.Zones())
    {
        const WindZoneState s = zone->GetState();
        text += std::to_string(s.mode);
        for (float v : {s.position.x, s.position.y, s.position.z, s.forward.x, s.forward.y, s.forward.z, s.radius, s.windMain,
                        s.windTurbulence, s.pulseMagnitude, s.pulseFrequency})
            text += " " + Hex(v);
        text += "\n";
    }
    for (const Query& q : queries)
    {
        text += "query " + Hex(q.time);
        for (int axis = 0; axis < 3; ++axis)
            text += " " + Hex(q.bounds.GetCenter()[axis]);
        for (int axis = 0; axis < 3; ++axis)
            text += " " + Hex(q.bounds.GetExtent()[axis]);
        text += "\n";
    }
    return text + "end\n";
}

std::vector<std::vector<float>> ParseRows(const std::string& output)
{
    std::vector<std::vector<float>> rows;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::vector<float> row;
        std::string field;
        while (fields >> field)
            row.push_back(FromHex(field));
        if (!row.empty())
            rows.push_back(row);
    }
    return rows;
}

std::string RunWindModel(const std::string& input, bool withPhase)
{
    return test::RunPythonFixture(std::string(MORIX_WIND_FIXTURES) + "/wind_zone_reference.py", {}, input,
                                  withPhase ? std::vector<std::string>{} : std::vector<std::string>{"nophase"});
}

Quaternionf RandomRotation(XorshiftRandom& random)
{
    const float angles[3] = {random.GetFloat() * 6.2831853f, random.GetFloat() * 6.2831853f, random.GetFloat() * 6.2831853f};
    return EulerToQuaternion(Vector3f(angles[0], angles[1], angles[2]));
}

Vector3f RandomVector(XorshiftRandom& random, float low, float high)
{
    const float span = high - low;
    return Vector3f(low + random.GetFloat() * span, low + random.GetFloat() * span, low + random.GetFloat() * span);
}

// One scene's zones (count of them, modes 0, 1 and 2, radii 0, 5 and 20, some under a rotated and
// scaled parent) and its queries: boxes holding a zone, on the edge of its sphere, just inside
// and outside it, and anywhere, at times from 0 to 10,000 s.
std::vector<Query> BuildModelScene(ZoneScene& scene, XorshiftRandom& random, int count, bool parented)
{
    Transform* parent =
        parented ? &scene.AddParent(RandomVector(random, -5.0f, 5.0f), RandomRotation(random), Vector3f(1.5f, 0.5f, 2.5f)) : nullptr;
    const float radii[3] = {0.0f, 5.0f, 20.0f};
    for (int i = 0; i < count; ++i)
    {
        const int32_t mode = static_cast<int32_t>(random.Get() % 3);
        WindZone& zone = scene.Add(mode, RandomVector(random, -25.0f, 25.0f), RandomRotation(random), RandomVector(random, 0.25f, 3.0f),
                                   (i % 2 == 1) ? parent : nullptr);
        zone.m_Radius = radii[random.Get() % 3];
        zone.m_WindMain = random.GetFloat() * 4.0f - 1.0f;
        zone.m_WindTurbulence = random.GetFloat() * 2.0f;
        zone.m_WindPulseMagnitude = random.GetFloat() * 1.5f;
        zone.m_WindPulseFrequency = random.GetFloat() * 0.5f;
    }
    std::vector<Query> queries;
    for (int q = 0; q < 30; ++q)
    {
        const float times[3] = {0.0f, 10000.0f, random.GetFloat() * 10000.0f};
        const float time = times[q % 3 == 2 ? 2 : random.Get() % 3];
        const WindZoneState zone = scene.Zones()[random.Get() % scene.Zones().size()]->GetState();
        const Vector3f extent = RandomVector(random, 0.1f, 4.0f);
        Vector3f centre;
        switch (q % 5)
        {
            case 0: // holding the zone
                centre = zone.position + RandomVector(random, -0.05f, 0.05f);
                break;
            case 1: // the box's face on the sphere
                centre = zone.position + Vector3f(zone.radius + extent.x, 0.0f, 0.0f);
                break;
            case 2: // just inside
                centre = zone.position + Vector3f(0.0f, zone.radius * 0.99f + extent.y, 0.0f);
                break;
            case 3: // just outside
                centre = zone.position + Vector3f(0.0f, 0.0f, -(zone.radius * 1.01f + extent.z + 0.001f));
                break;
            default: centre = RandomVector(random, -40.0f, 40.0f);
        }
        queries.push_back({time, AABB(centre, extent)});
    }
    return queries;
}

TEST(WindManager, ScenesOfZonesMatchTheModelWithinTwoUlp)
{
    XorshiftRandom random(182u);
    std::string input;
    std::vector<std::vector<float>> engine;
    for (int s = 0; s < 16; ++s)
    {
        ZoneScene scene;
        const std::vector<Query> queries = BuildModelScene(scene, random, 1 + s % 8, s % 3 == 1);
        input += ModelBlock(scene, queries);
        for (const Query& q : queries)
            engine.push_back(EngineRow(q));
        // All boxes at each time in one query give the same bits.
        for (const Query& q : queries)
        {
            std::vector<AABB> boxes;
            for (const Query& other : queries)
                boxes.push_back(other.bounds);
            std::vector<Vector4f> forces(boxes.size());
            WindManager::GetInstance().ComputeWindForces(boxes.data(), forces.data(), boxes.size(), q.time);
            for (size_t b = 0; b < boxes.size(); ++b)
            {
                const Vector4f one = WindManager::GetInstance().ComputeWindForce(boxes[b], q.time);
                EXPECT_EQ(Bits(forces[b].x), Bits(one.x));
                EXPECT_EQ(Bits(forces[b].y), Bits(one.y));
                EXPECT_EQ(Bits(forces[b].z), Bits(one.z));
                EXPECT_EQ(Bits(forces[b].w), Bits(one.w));
            }
        }
    }
    const std::vector<std::vector<float>> model = ParseRows(RunWindModel(input, true));
    ASSERT_EQ(model.size(), engine.size());
    int nonZeroForces = 0;
    for (size_t i = 0; i < engine.size(); ++i)
    {
        ASSERT_EQ(model[i].size(), 13u) << i;
        for (size_t c = 0; c < 13; ++c)
            EXPECT_LE(UlpDistance(engine[i][c], model[i][c]), 2)
                << "query " << i << " component " << c << ": " << engine[i][c] << " against " << model[i][c];
        nonZeroForces += engine[i][3] != 0.0f;
    }
    EXPECT_GT(nonZeroForces, static_cast<int>(engine.size()) / 2) << "the cases must mostly blow";

    // Without the centre's x in the phase most forces differ.
    const std::vector<std::vector<float>> control = ParseRows(RunWindModel(input, false));
    ASSERT_EQ(control.size(), engine.size());
    int differing = 0;
    for (size_t i = 0; i < engine.size(); ++i)
        differing += UlpDistance(engine[i][3], control[i][3]) > 2;
    EXPECT_GT(differing, nonZeroForces / 2);
}

const Quaternionf kFacingX = AxisAngleToQuaternion(Vector3f::yAxis, 1.5707964f); // local +z to world +x

float DefaultPulse() { return 3.0f * 0.333f * 0.5f + 1.0f; }

// The rows of the zones' rules: each builds its zones, then checks the force and the mode sums.
// More zones than one run of the batched query reads at a time (16): the runs' seams, and a
// last run that is not full, still sum every zone once per box in list order.
TEST(WindManager, TheBatchedForcesAcrossSeveralRunsEqualTheSingleQueries)
{
    for (const int zones : {15, 16, 17, 33, 40})
    {
        SCOPED_TRACE(zones);
        XorshiftRandom random(uint32_t(1000 + zones));
        ZoneScene scene;
        const std::vector<Query> queries = BuildModelScene(scene, random, zones, false);
        ASSERT_EQ(WindManager::GetInstance().Count(), size_t(zones));
        std::vector<AABB> boxes;
        for (const Query& q : queries)
            boxes.push_back(q.bounds);
        const float time = queries.empty() ? 0.0f : queries.front().time;
        std::vector<Vector4f> forces(boxes.size());
        WindManager::GetInstance().ComputeWindForces(boxes.data(), forces.data(), boxes.size(), time);
        for (size_t b = 0; b < boxes.size(); ++b)
        {
            const Vector4f one = WindManager::GetInstance().ComputeWindForce(boxes[b], time);
            EXPECT_EQ(Bits(forces[b].x), Bits(one.x));
            EXPECT_EQ(Bits(forces[b].y), Bits(one.y));
            EXPECT_EQ(Bits(forces[b].z), Bits(one.z));
            EXPECT_EQ(Bits(forces[b].w), Bits(one.w));
        }
    }
}

TEST(WindManager, TheRowsOfTheZonesRules)
{
    const WindManager& wind = WindManager::GetInstance();
    const AABB origin(Vector3f::zero, Vector3f(0.5f, 0.5f, 0.5f));
    {
        ZoneScene scene;
        const Vector4f force = wind.ComputeWindForce(origin, 12.0f);
        EXPECT_EQ(force.x, 0.0f);
        EXPECT_EQ(force.w, 0.0f);
        for (int32_t mode : {0, 1, 2})
            EXPECT_EQ(wind.ComputeWindDirection(origin, mode), Vector3f::zero) << "no zone: mode " << mode;
    }
    {
        // A default directional zone at t = 0 on a box at the origin: 1 + 3 x 0.333 x 0.5.
        ZoneScene scene;
        scene.Add(WindZone::kDirectional, Vector3f(7.0f, 3.0f, -2.0f), kFacingX);
        const Vector4f force = wind.ComputeWindForce(origin, 0.0f);
        EXPECT_FLOAT_EQ(force.x, 1.4995f);
        EXPECT_NEAR(force.y, 0.0f, 1e-6f);
        EXPECT_NEAR(force.z, 0.0f, 1e-6f);
        EXPECT_FLOAT_EQ(force.w, 1.4995f);
        EXPECT_EQ(Bits(force.w), Bits(DefaultPulse()));
        const Vector3f direction = wind.ComputeWindDirection(origin, 0);
        EXPECT_FLOAT_EQ(direction.x, 1.0f) << "no pulse in the direction sum";
        EXPECT_EQ(wind.ComputeWindDirection(origin, 1), Vector3f::zero);
        // The box is not used beyond its centre's phase: a far box of another size, same centre.
        const Vector4f far = wind.ComputeWindForce(AABB(Vector3f(0.0f, 500.0f, 0.0f), Vector3f(9.0f, 9.0f, 9.0f)), 0.0f);
        EXPECT_EQ(far.w, force.w);
    }
    {
        // Radius 20: a box whose nearest face is 20 away gets nothing; one holding the zone gets
        // the full pulse toward the point three quarters up the box (a = 1).
        ZoneScene scene;
        scene.Add(WindZone::kSpherical, Vector3f(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(wind.ComputeWindForce(AABB(Vector3f(21.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)), 0.0f).w, 0.0f);
        EXPECT_EQ(wind.ComputeWindDirection(AABB(Vector3f(21.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)), 1), Vector3f::zero);
        const Vector4f held = wind.ComputeWindForce(AABB(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(2.0f, 2.0f, 2.0f)), 0.0f);
        // Target (1, 1, 0): the unit vector (1, 1, 0) / sqrt 2; the phase 0.1 x 1.
        const double pulse = (std::cos(0.1) + std::cos(0.0375) + std::cos(0.005)) * 0.333 * 0.5 + 1.0;
        EXPECT_NEAR(held.x, pulse / std::sqrt(2.0), 2e-6);
        EXPECT_NEAR(held.y, pulse / std::sqrt(2.0), 2e-6);
        EXPECT_EQ(held.z, 0.0f);
        EXPECT_NEAR(held.w, pulse, 2e-6);
        // Halfway out: a = 1 - 10^2 / 20^2 = 0.75, along +x from the zone.
        const Vector4f half = wind.ComputeWindForce(AABB(Vector3f(11.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 1.0f)), 0.0f);
        const double halfPulse = (std::cos(1.1) + std::cos(0.4125) + std::cos(0.055)) * 0.333 * 0.5 + 1.0;
        EXPECT_NEAR(half.x, halfPulse * 0.75, 2e-6);
        EXPECT_NEAR(half.w, halfPulse * 0.75, 2e-6);
        const Vector3f halfDirection = wind.ComputeWindDirection(AABB(Vector3f(11.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 1.0f)), 1);
        EXPECT_EQ(halfDirection, Vector3f(1.0f, 0.0f, 0.0f)) << "no fading in the direction sum";
    }
    {
        // The phase of a box at (10, 0, 0) runs 1.0 ahead of one at the origin.
        ZoneScene scene;
        WindZone& zone = scene.Add(WindZone::kDirectional, Vector3f::zero);
        zone.m_WindPulseMagnitude = 1.0f;
        zone.m_WindPulseFrequency = 0.0f;
        const double shifted = (std::cos(1.0) + std::cos(0.375) + std::cos(0.05)) * 0.333 + 1.0;
        EXPECT_NEAR(wind.ComputeWindForce(AABB(Vector3f(10.0f, 0.0f, 0.0f), Vector3f::one), 0.0f).w, shifted, 2e-6);
        EXPECT_NEAR(wind.ComputeWindForce(AABB(Vector3f(0.0f, 0.0f, 10.0f), Vector3f::one), 0.0f).w, shifted, 2e-6) << "z too";
        EXPECT_NEAR(wind.ComputeWindForce(AABB(Vector3f(0.0f, 10.0f, 0.0f), Vector3f::one), 0.0f).w, 1.999, 2e-6) << "y not";
        // Time moves the phase by t x pi x f.
        zone.m_WindPulseFrequency = 0.5f;
        EXPECT_NEAR(wind.ComputeWindForce(AABB(Vector3f::zero, Vector3f::one), 2.0f / 3.1415927f).w, shifted, 2e-6);
    }
    {
        // Mode sums: mode 0 sees only directional zones, mode 1 only mode 1 zones, mode 2 only
        // its own; the force counts every spherical kind.
        ZoneScene scene;
        WindZone& directional = scene.Add(WindZone::kDirectional, Vector3f::zero, kFacingX);
        directional.m_WindMain = 2.0f;
        WindZone& one = scene.Add(1, Vector3f(0.0f, 0.75f, -3.0f));
        one.m_WindMain = 3.0f;
        WindZone& two = scene.Add(2, Vector3f(0.0f, 0.75f, 4.0f));
        two.m_WindMain = 5.0f;
        for (WindZone* zone : scene.Zones())
            zone->m_WindPulseMagnitude = 0.0f;
        const AABB box(Vector3f::zero, Vector3f(0.5f, 1.5f, 0.5f)); // target (0, 0.75, 0)
        const Vector3f d0 = wind.ComputeWindDirection(box, 0), d1 = wind.ComputeWindDirection(box, 1),
                       d2 = wind.ComputeWindDirection(box, 2);
        EXPECT_FLOAT_EQ(d0.x, 2.0f);
        EXPECT_NEAR(d0.y, 0.0f, 1e-6f);
        EXPECT_NEAR(d0.z, 0.0f, 1e-6f);
        EXPECT_EQ(d1, Vector3f(0.0f, 0.0f, 3.0f));
        EXPECT_EQ(d2, Vector3f(0.0f, 0.0f, -5.0f));
        EXPECT_EQ(wind.ComputeWindDirection(box, 3), Vector3f::zero);
        // Fades: 1 - 2.5^2 / 400 and 1 - 3.5^2 / 400 (pulse 1).
        const Vector4f force = wind.ComputeWindForce(box, 0.0f);
        EXPECT_NEAR(force.x, 2.0, 1e-6);
        EXPECT_NEAR(force.z, 3.0 * (1.0 - 6.25 / 400.0) - 5.0 * (1.0 - 12.25 / 400.0), 2e-6);
        EXPECT_NEAR(force.w, 1.0 + (1.0 - 6.25 / 400.0) + (1.0 - 12.25 / 400.0), 2e-6);
    }
    {
        // Radius 0 never blows: not on a box away from the zone (infinite ratio) nor on one
        // holding it (0 / 0).
        ZoneScene scene;
        scene.Add(WindZone::kSpherical, Vector3f(1.0f, 1.0f, 1.0f)).m_Radius = 0.0f;
        for (const AABB& box : {AABB(Vector3f::zero, Vector3f(2.0f, 2.0f, 2.0f)), AABB(Vector3f(5.0f, 0.0f, 0.0f), Vector3f::one)})
        {
            const Vector4f force = wind.ComputeWindForce(box, 3.0f);
            EXPECT_EQ(Vector3f(force.x, force.y, force.z), Vector3f::zero);
            EXPECT_EQ(force.w, 0.0f);
            EXPECT_EQ(wind.ComputeWindDirection(box, 1), Vector3f::zero);
        }
    }
    {
        // A zone standing on the box's target point has no direction: it adds nothing (and no
        // NaN) while a directional zone beside it still blows.
        ZoneScene scene;
        scene.Add(WindZone::kSpherical, Vector3f(1.0f, 3.0f, 3.0f));
        scene.Add(WindZone::kDirectional, Vector3f::zero, kFacingX);
        const AABB box(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(1.0f, 2.0f, 1.0f)); // target y = 2 + 4 x 0.25
        const Vector4f force = wind.ComputeWindForce(box, 0.0f);
        const float pulse = (std::cos(0.4f) + std::cos(0.375f * 0.4f) + std::cos(0.05f * 0.4f)) * 0.333f * 0.5f + 1.0f;
        EXPECT_FLOAT_EQ(force.x, pulse);
        EXPECT_FLOAT_EQ(force.w, pulse) << "the spherical zone's turbulence is not added either";
        EXPECT_EQ(wind.ComputeWindDirection(box, 1), Vector3f::zero);
    }
    {
        // A directional zone scaled to nothing along z has no forward axis: nothing, no NaN.
        ZoneScene scene;
        scene.Add(WindZone::kDirectional, Vector3f::zero, Quaternionf::identity(), Vector3f(1.0f, 1.0f, 0.0f));
        const Vector4f force = wind.ComputeWindForce(origin, 0.0f);
        EXPECT_EQ(Vector4f(force.x, force.y, force.z, force.w).x, 0.0f);
        EXPECT_EQ(force.w, 0.0f);
        EXPECT_EQ(wind.ComputeWindDirection(origin, 0), Vector3f::zero);
    }
}

TEST(WindManager, TheStateGivesTheScaledForwardColumnWhileTheForceStaysUnit)
{
    ZoneScene scene;
    WindZone& zone = scene.Add(WindZone::kDirectional, Vector3f(4.0f, -2.0f, 9.0f), kFacingX, Vector3f(3.0f, 0.5f, 2.0f));
    zone.m_Radius = 7.0f;
    zone.m_WindMain = 1.25f;
    zone.m_WindTurbulence = 0.75f;
    zone.m_WindPulseMagnitude = 0.0f;
    zone.m_WindPulseFrequency = 0.125f;
    const WindZoneState state = zone.GetState();
    EXPECT_EQ(state.mode, 0);
    EXPECT_EQ(state.position, Vector3f(4.0f, -2.0f, 9.0f));
    EXPECT_NEAR(state.forward.x, 2.0f, 1e-6f) << "the unscaled column (1, 0, 0) times 2";
    EXPECT_NEAR(state.forward.y, 0.0f, 1e-6f);
    EXPECT_NEAR(state.forward.z, 0.0f, 1e-6f);
    EXPECT_EQ(state.radius, 7.0f);
    EXPECT_EQ(state.windMain, 1.25f);
    EXPECT_EQ(state.windTurbulence, 0.75f);
    EXPECT_EQ(state.pulseMagnitude, 0.0f);
    EXPECT_EQ(state.pulseFrequency, 0.125f);
    const Vector4f force = WindManager::GetInstance().ComputeWindForce(AABB(Vector3f::zero, Vector3f::one), 5.0f);
    EXPECT_NEAR(force.x, 1.25f, 1e-6f) << "normalised: main x pulse 1";
    EXPECT_EQ(force.w, 0.75f);
}

TEST(WindManager, TheStateOfAZoneUnderAScaledParent)
{
    // Under a parent scaled by 2 the column doubles again.
    ZoneScene nested;
    Transform& parent = nested.AddParent(Vector3f(1.0f, 0.0f, 0.0f), Quaternionf::identity(), Vector3f(2.0f, 2.0f, 2.0f));
    WindZone& child = nested.Add(1, Vector3f(0.0f, 1.0f, 0.0f), Quaternionf::identity(), Vector3f(1.0f, 1.0f, 2.0f), &parent);
    const WindZoneState childState = child.GetState();
    EXPECT_EQ(childState.mode, 1);
    EXPECT_EQ(childState.position, Vector3f(1.0f, 2.0f, 0.0f));
    EXPECT_EQ(childState.forward, Vector3f(0.0f, 0.0f, 4.0f));
}

// The wind time is the time manager's time since the level was loaded, as float.
class WindTimeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetGameManagerByIndexUnchecked(kManagerSlotTimeManager);
        m_Time = static_cast<TimeManager*>(
            ProduceObject(&TimeManager::s_TypeRecord, &TimeManager::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Time);
        m_Time->Reset();
        m_Time->AwakeFromLoad(kAwakeModeDefault);
        TimeManagerClock clock;
        clock.now = [](void* seconds) { return *static_cast<double*>(seconds); };
        clock.userData = &m_Seconds;
        m_Time->SetClock(clock);
        m_Time->ResetTime(true);
    }
    void TearDown() override
    {
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Previous);
        Object::Delete(m_Time);
    }
    void Advance(int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            m_Seconds += 0.1;
            m_Time->Update();
        }
    }

    Object* m_Previous = nullptr;
    TimeManager* m_Time = nullptr;
    double m_Seconds = 1000.0;
};

TEST_F(WindTimeTest, TheQueriesRunOnTheTimeSinceTheLevelLoaded)
{
    Advance(30);
    m_Time->DidFinishLoadingLevel();
    Advance(7);
    const double sinceLoad = m_Time->GetTimeSinceLevelLoad();
    ASSERT_GT(sinceLoad, 0.0);
    ASSERT_LT(sinceLoad, m_Time->GetCurrentTime() - 1.0) << "the level-load offset is in play";
    EXPECT_EQ(WindManager::GetWindTime(), static_cast<float>(sinceLoad));
    ZoneScene scene;
    WindZone& zone = scene.Add(WindZone::kDirectional, Vector3f::zero);
    zone.m_WindPulseFrequency = 0.3f;
    const AABB box(Vector3f(1.0f, 0.0f, 2.0f), Vector3f::one);
    const Vector4f now = WindManager::GetInstance().ComputeWindForce(box);
    EXPECT_EQ(now.w, WindManager::GetInstance().ComputeWindForce(box, static_cast<float>(sinceLoad)).w);
    EXPECT_NE(now.w, WindManager::GetInstance().ComputeWindForce(box, static_cast<float>(m_Time->GetCurrentTime())).w);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
