// Wind zones.
//
// - WindForce10000Boxes: the wind force on 10,000 boxes under 8 zones (4 directional on rotated,
//   scaled objects, 4 spherical of radius 20) in one WindManager::ComputeWindForces query, against
//   a plain loop of the same formula over a flat array of the zones' records (the engine row's
//   extra is walking the list and reading each zone's transform once).
// - WindForce10000BoxesEach: the same boxes one WindManager::ComputeWindForce query each, against
//   the same loop: the extra is reading every zone's transform for every box.
// The row makes its zones for itself and destroys them when it ends.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Random.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Wind/WindManager.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kBoxes = 10000;
constexpr int kZones = 8;

struct WindScene
{
    std::vector<InstanceID> objects;
    std::vector<AABB> boxes;
    std::vector<WindZoneState> records;

    WindScene()
    {
        XorshiftRandom random(182u);
        for (int i = 0; i < kZones; ++i)
        {
            GameObject* node = CreateGameObject("wind zone", "Transform", "WindZone", static_cast<const char*>(nullptr));
            objects.push_back(node->GetInstanceID());
            Transform* transform = node->QueryTransform();
            transform->SetPosition(
                Vector3f(random.GetFloat() * 60.0f - 30.0f, random.GetFloat() * 10.0f, random.GetFloat() * 60.0f - 30.0f));
            transform->SetRotation(
                EulerToQuaternion(Vector3f(random.GetFloat() * 6.0f, random.GetFloat() * 6.0f, random.GetFloat() * 6.0f)));
            transform->SetLocalScale(Vector3f(1.0f, 2.0f, 0.5f + random.GetFloat()));
            WindZone& zone = *node->QueryComponent<WindZone>();
            zone.m_Mode = i < kZones / 2 ? WindZone::kDirectional : WindZone::kSpherical;
            zone.m_Radius = 20.0f;
            zone.m_WindPulseFrequency = 0.25f;
        }
        WindManager::GetInstance().ForEach([this](const WindZone& zone) { records.push_back(zone.GetState()); });
        for (int i = 0; i < kBoxes; ++i)
            boxes.emplace_back(Vector3f(random.GetFloat() * 80.0f - 40.0f, random.GetFloat() * 5.0f, random.GetFloat() * 80.0f - 40.0f),
                               Vector3f(1.0f, 4.0f + random.GetFloat() * 4.0f, 1.0f));
    }
    ~WindScene()
    {
        for (size_t i = objects.size(); i-- > 0;)
            if (Object* object = FindInInstanceIDMap(objects[i], true))
                DestroyObjectImmediate(object);
    }
    WindScene(const WindScene&) = delete;
    WindScene& operator=(const WindScene&) = delete;
};

// All boxes in one query: each zone's transform read once.
void WindForceMorix(benchmark::State& state)
{
    WindScene& scene = bench::RowFixture<WindScene>();
    const WindManager& wind = WindManager::GetInstance();
    std::vector<Vector4f> forces(scene.boxes.size());
    float time = 10.0f;
    for (auto _ : state)
    {
        wind.ComputeWindForces(scene.boxes.data(), forces.data(), scene.boxes.size(), time);
        benchmark::DoNotOptimize(forces.data());
        time += 0.02f;
    }
}

// One query per box: every zone's transform read for every box.
void WindForceEachMorix(benchmark::State& state)
{
    WindScene& scene = bench::RowFixture<WindScene>();
    const WindManager& wind = WindManager::GetInstance();
    std::vector<Vector4f> forces(scene.boxes.size());
    float time = 10.0f;
    for (auto _ : state)
    {
        for (size_t i = 0; i < scene.boxes.size(); ++i)
            forces[i] = wind.ComputeWindForce(scene.boxes[i], time);
        benchmark::DoNotOptimize(forces.data());
        time += 0.02f;
    }
}

// The same formula over the flat records, written out.
void WindForcePeer(benchmark::State& state)
{
    WindScene& scene = bench::RowFixture<WindScene>();
    std::vector<Vector4f> forces(scene.boxes.size());
    float time = 10.0f;
    for (auto _ : state)
    {
        for (size_t i = 0; i < scene.boxes.size(); ++i)
        {
            const Vector3f c = scene.boxes[i].GetCenter();
            const Vector3f e = scene.boxes[i].GetExtent();
            Vector4f sum(0.0f, 0.0f, 0.0f, 0.0f);
            for (const WindZoneState& z : scene.records)
            {
                Vector3f d;
                float fade = 1.0f;
                if (z.mode == 0)
                    d = z.forward / Magnitude(z.forward);
                else
                {
                    float squared = 0.0f;
                    for (int axis = 0; axis < 3; ++axis)
                    {
                        const float outside = std::max(std::fabs(z.position[axis] - c[axis]) - e[axis], 0.0f);
                        squared += outside * outside;
                    }
                    fade = 1.0f - squared / (z.radius * z.radius);
                    if (!(fade > 0.0f))
                        continue;
                    const Vector3f towards = Vector3f(c.x, c.y + ((c.y + e.y) - (c.y - e.y)) * 0.25f, c.z) - z.position;
                    const float length = Magnitude(towards);
                    if (!(length > 0.0f))
                        continue;
                    d = towards / length;
                }
                const float phase = time * 3.1415927f * z.pulseFrequency + 0.1f * c.x + 0.1f * c.z;
                float pulse = (std::cos(phase) + std::cos(0.375f * phase) + std::cos(0.05f * phase)) * 0.333f * z.pulseMagnitude + 1.0f;
                if (z.mode != 0)
                    pulse *= fade;
                sum.x += d.x * z.windMain * pulse;
                sum.y += d.y * z.windMain * pulse;
                sum.z += d.z * z.windMain * pulse;
                sum.w += z.windTurbulence * pulse;
            }
            forces[i] = sum;
        }
        benchmark::DoNotOptimize(forces.data());
        time += 0.02f;
    }
}

BENCHMARK(WindForceMorix)->Name("WindForce10000Boxes/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(WindForcePeer)->Name("WindForce10000Boxes/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(WindForceEachMorix)->Name("WindForce10000BoxesEach/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(WindForcePeer)->Name("WindForce10000BoxesEach/Peer")->Unit(benchmark::kMillisecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
