// Old content's particles.
//
// - LegacyEllipsoidEmission: 100 ellipsoid emitters at 1,000 particles a second, 300 frames of
//   1/60 s each (the legacy update of each emitter, emission only), against a plain loop making
//   the same draws of one xorshift sequence and writing the same records into std::vectors.
//   The counters give the particles made and the draws the model of the rules counts.
// - LegacyAnimatorUpdate: the animator on 16,250 particles (forces, damping, random force and
//   rotation on, colour off), against a plain loop doing the same arithmetic on the same records.
// - LegacyColliderRaycasts: the collider on 1,000 moving particles over a floor, against 1,000
//   raycasts through the same physics query interface alone (the bounce arithmetic is the
//   engine row's extra).
// - LegacyParticleQuads: the billboard quads of 16,250 particles (perspective camera, size
//   limit, a 4 x 4 sheet), against a plain loop writing the same 36-byte vertices from corner
//   offsets, colours and texture rectangles computed before the timing.
// - LegacySortedQuads: the depth-sorted billboards of the same particles (the sort and the
//   sorted copy), against the unsorted billboards.
// Every row makes its game objects for itself and destroys them when it ends; the quad rows
// work on their own arrays alone.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Foundation/Math/Random.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Modules/ParticlesLegacy/Animator/ParticleAnimator.h"
#include "Modules/ParticlesLegacy/Collision/WorldParticleCollider.h"
#include "Modules/ParticlesLegacy/Emitters/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/ParticlesLegacyModule.h"
#include "Modules/ParticlesLegacy/Rendering/LegacyParticleQuads.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times the old emitter, animator, collider and quad writer, each beside a simpler run of
// comparable work. The scenes built on LegacyObjects create and configure game objects once and
// destroy them at the end, and the animator and collider scenes are filled with particles before
// timing starts. The emission and animator loops for comparison work on plain PeerParticle arrays,
// while the collider and quad comparisons use the same scene types as the engine rows. Settings
// made in a scene reappear as constants in the matching loop, so a change to one needs the same
// change in the other.
constexpr int kEmitters = 100;
constexpr int kFrames = 300;
// At 1,000 particles a second a frame is due 16.67 particles, so the fraction carried between
// frames matters.
constexpr float kFrameTime = 1.0f / 60.0f;
// Also sizes the quad rows, where 16,250 particles become 65,000 vertices.
constexpr int kAnimated = 16250;
constexpr int kColliding = 1000;

struct LegacyObjects
{
    // Ids rather than pointers, so an object that was destroyed earlier is simply not found and
    // gets skipped.
    std::vector<InstanceID> objects;
    // As the base destructor this runs after that of the derived scene, so a derived scene can
    // undo its global changes before the objects go.
    ~LegacyObjects()
    {
        for (InstanceID id : objects)
            if (Object* object = FindInInstanceIDMap(id, true))
                DestroyObjectImmediate(object);
    }
    GameObject& Make(const char* first, const char* second = nullptr, const char* third = nullptr)
    {
        // The name list ends at the first null, so omitted arguments cut it short; the last null
        // closes it when all three names are given.
        GameObject* gameObject = CreateGameObject("legacy particles", "Transform", first, second, third, static_cast<const char*>(nullptr));
        objects.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }
};

struct EmitterScene : LegacyObjects
{
    std::vector<EllipsoidParticleEmitter*> emitters;
    EmitterScene()
    {
        for (int i = 0; i < kEmitters; ++i)
        {
            EllipsoidParticleEmitter* emitter = Make("EllipsoidParticleEmitter").QueryComponent<EllipsoidParticleEmitter>();
            // With minimum and maximum equal, the rate is 1,000 whatever the random draw gives.
            emitter->SetMinEmission(1000.0f);
            emitter->SetMaxEmission(1000.0f);
            emitter->SetRndVelocity(Vector3f(1, 1, 1));
            emitter->SetTangentVelocity(Vector3f(0.5f, 0.5f, 0.5f));
            emitters.push_back(emitter);
        }
    }
};

void LegacyEllipsoidEmissionMorix(benchmark::State& state)
{
    EmitterScene& scene = bench::RowFixture<EmitterScene>();
    size_t made = 0;
    for (auto _ : state)
    {
        // Both random sequences restart in each iteration, so each one repeats the same draws.
        ResetEllipsoidEmitterRandom();
        ResetParticleEmissionRandom();
        for (EllipsoidParticleEmitter* emitter : scene.emitters)
            emitter->ClearParticles();
        // Frames outside, emitters inside: the emitters draw from common sequences, so this
        // nesting decides which emitter gets which numbers. The plain loop nests the same way.
        for (int frame = 0; frame < kFrames; ++frame)
            for (EllipsoidParticleEmitter* emitter : scene.emitters)
                emitter->Simulate(kFrameTime);
        // Starts from zero again, so the counters describe one iteration and not the sum of them.
        made = 0;
        for (EllipsoidParticleEmitter* emitter : scene.emitters)
            made += emitter->GetParticleCount();
        benchmark::DoNotOptimize(made);
    }
    state.counters["particles"] = double(made);
    // One emission draw per emitter and frame, eleven per particle (no random rotation).
    state.counters["draws"] = double(kEmitters * kFrames) + 11.0 * double(made);
}

// Eleven floats and a four-byte colour, 48 bytes. The animator comparison fills it with a braced
// list, so the field order matters.
struct PeerParticle
{
    float position[3], velocity[3], size, rotation, angularVelocity, energy, startEnergy;
    uint32_t color;
};

void LegacyEllipsoidEmissionPeer(benchmark::State& state)
{
    std::vector<std::vector<PeerParticle>> arrays(kEmitters);
    // Equal to the cap applied below, so push_back never reallocates inside the timed loop.
    for (std::vector<PeerParticle>& array : arrays)
        array.reserve(3001);
    size_t made = 0;
    for (auto _ : state)
    {
        // Two generators, so the one draw per emitter and frame does not shift the sequence that
        // shapes the particles. Creating them here restarts both in each iteration.
        XorshiftRandom shape(3), emission(5);
        for (std::vector<PeerParticle>& array : arrays)
            array.clear();
        std::vector<float> remainder(kEmitters, 0.0f);
        for (int frame = 0; frame < kFrames; ++frame)
            for (int e = 0; e < kEmitters; ++e)
            {
                std::vector<PeerParticle>& array = arrays[size_t(e)];
                const float r = emission.GetFloat();
                // The blend gives 1,000 for any r but keeps the arithmetic of a real range. The
                // first frame accumulates 16.67, makes 16 and carries 0.67; the second reaches
                // 17.33 and makes 17.
                const float accumulated = (1000.0f * r + 1000.0f * (1.0f - r)) * kFrameTime + remainder[size_t(e)];
                int count = int(accumulated);
                remainder[size_t(e)] = accumulated - float(count);
                // Nothing ages here, so each array fills up after about 181 of the 300 frames and
                // count is 0 from then on. The total is 100 times 3,001, or 300,100 particles.
                count = std::min(count, 3001 - int(array.size()));
                for (int i = 0; i < count; ++i)
                {
                    PeerParticle p;
                    const float re = shape.GetFloat();
                    p.startEnergy = 3.0f * re + 3.0f * (1.0f - re);
                    p.energy = p.startEnergy + 0.001f;
                    // Two draws are thrown away but still taken to keep the sequence in step. The
                    // eleven per particle are one for energy, these two, three for position, three
                    // for velocity, one for spin and one for size.
                    shape.GetFloat();
                    shape.GetFloat();
                    // A uniform z with a uniform angle spreads directions evenly over the sphere.
                    // Each initialiser finishes before the next begins, so the order of the draws
                    // is fixed.
                    const float z = 1.0f - 2.0f * shape.GetFloat(), angle = 6.2831855f * (1.0f - shape.GetFloat());
                    // The cube root spreads points evenly through the volume: a draw of 0.125
                    // gives radius 0.5, and the ball of half the radius holds one eighth of the
                    // volume.
                    const float radius = std::cbrt(shape.GetFloat()), s = std::sqrt(1.0f - z * z);
                    p.position[0] = std::cos(angle) * s * radius;
                    p.position[1] = std::sin(angle) * s * radius;
                    p.position[2] = z * radius;
                    const float vz = 1.0f - 2.0f * shape.GetFloat(), va = 6.2831855f * (1.0f - shape.GetFloat());
                    const float vr = std::cbrt(shape.GetFloat()), vs = std::sqrt(1.0f - vz * vz);
                    const float length = std::sqrt(p.position[0] * p.position[0] + p.position[1] * p.position[1] + p.position[2] * p.position[2]);
                    // Scales the position to a vector of length 0.5 pointing away from the centre,
                    // which is added to the random velocity. Near the centre there is no usable
                    // direction, so the factor is 0 and the division is avoided.
                    const float t = length > 0.00001f ? 0.5f / length : 0.0f;
                    p.velocity[0] = std::cos(va) * vs * vr + p.position[0] * t;
                    p.velocity[1] = std::sin(va) * vs * vr + p.position[1] * t;
                    p.velocity[2] = vz * vr + p.position[2] * t;
                    p.rotation = 0.0f;
                    const float ra = shape.GetFloat();
                    // Every range is zero, so the result is zero; the draw and the conversion from
                    // degrees to radians are still carried out.
                    p.angularVelocity = (0.0f + (1.0f - ra) * 0.0f - ra * 0.0f) / 360.0f * 6.2831855f;
                    p.color = 0xFFFFFFFFu;
                    const float rs = shape.GetFloat();
                    p.size = 0.1f * rs + 0.1f * (1.0f - rs);
                    array.push_back(p);
                }
            }
        made = 0;
        for (const std::vector<PeerParticle>& array : arrays)
            made += array.size();
        benchmark::DoNotOptimize(made);
    }
    state.counters["particles"] = double(made);
}

struct AnimatorScene : LegacyObjects
{
    ParticleEmitter* emitter = nullptr;
    ParticleAnimator* animator = nullptr;
    AnimatorScene()
    {
        GameObject& gameObject = Make("EllipsoidParticleEmitter", "ParticleAnimator");
        emitter = gameObject.QueryComponent<ParticleEmitter>();
        // With emission off, the scene holds only the particles that Refill adds.
        emitter->SetEmit(false);
        animator = gameObject.QueryComponent<ParticleAnimator>();
        // The plain loop has no colour step, so it is turned off here as well.
        animator->SetDoesAnimateColor(false);
        animator->SetForce(Vector3f(0, -9.8f, 0));
        animator->SetRndForce(Vector3f(1, 1, 1));
        animator->SetDamping(0.9f);
        animator->SetWorldRotationAxis(Vector3f(0, 1, 0));
        animator->SetSizeGrow(0.1f);
    }
    void Refill()
    {
        emitter->ClearParticles();
        // The count must stay at kAnimated for the rows to compare, hence the very large energy.
        // The last argument is a spin of 10 degrees a second, which the plain loop holds as 0.1745
        // radians.
        for (int i = 0; i < kAnimated; ++i)
            emitter->EmitParticle(Vector3f(float(i % 100), 0, 0), Vector3f(1, 2, 3), 0.5f, 1e6f, ColorRGBA32(), 0.0f, 10.0f);
    }
};

void LegacyAnimatorUpdateMorix(benchmark::State& state)
{
    AnimatorScene& scene = bench::RowFixture<AnimatorScene>();
    // Filled once, not per iteration, so positions, velocities and sizes carry on from pass to
    // pass. The plain loop does the same.
    scene.Refill();
    for (auto _ : state)
    {
        scene.animator->Update(scene.emitter->GetParticles(), scene.emitter->GetInfo(), kFrameTime);
        benchmark::DoNotOptimize(scene.emitter->GetParticles().data());
    }
}

void LegacyAnimatorUpdatePeer(benchmark::State& state)
{
    std::vector<PeerParticle> particles(kAnimated);
    for (int i = 0; i < kAnimated; ++i)
        particles[size_t(i)] = PeerParticle{{float(i % 100), 0, 0}, {1, 2, 3}, 0.5f, 0.0f, 0.1745f, 1e6f, 1e6f, 0};
    XorshiftRandom random(2);
    // Damping and growth are rates per second, so the factor for one frame is the 60th root: about
    // 0.99824 and 1.00159. The step is constant, so they are computed once, before the timing.
    const float damping = std::pow(0.9f, kFrameTime), growth = std::pow(1.1f, kFrameTime);
    const float force = -9.8f * kFrameTime, rnd = kFrameTime, turn = kFrameTime;
    for (auto _ : state)
    {
        // Start values far outside the particles, so the first one sets both bounds.
        float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
        for (PeerParticle& p : particles)
        {
            // Near 1e6 neighbouring floats are 0.0625 apart, so subtracting 1/60 rounds back to
            // the same value: the work is done but the energy stays at 1e6.
            p.energy -= kFrameTime;
            float v[3] = {p.velocity[0] * damping, p.velocity[1] * damping + force, p.velocity[2] * damping};
            // The draws are used in reverse, the first for z and the last for x. Each offset lies
            // between -1 and 1 times the frame time.
            const float r1 = random.GetFloat(), r2 = random.GetFloat(), r3 = random.GetFloat();
            v[0] += rnd * (1.0f - 2.0f * r3);
            v[1] += rnd * (1.0f - 2.0f * r2);
            v[2] += rnd * (1.0f - 2.0f * r1);
            // Adds the cross product of the axis (0, 1, 0) and the velocity, times the frame time.
            // Both results must come from the old v, so they are computed before either is stored.
            const float x = v[0] + turn * v[2], z = v[2] - turn * v[0];
            p.velocity[0] = x;
            p.velocity[1] = v[1];
            p.velocity[2] = z;
            for (int k = 0; k < 3; ++k)
            {
                // The position moves with the velocity just updated, not with the one from the
                // previous pass.
                p.position[k] += p.velocity[k] * kFrameTime;
                low[k] = std::fmin(low[k], p.position[k]);
                high[k] = std::fmax(high[k], p.position[k]);
            }
            p.size *= growth;
            p.rotation += p.angularVelocity * kFrameTime;
        }
        benchmark::DoNotOptimize(low);
        benchmark::DoNotOptimize(high);
    }
}

// An endless floor at height 0 that can be hit only from above; the layer mask and trigger option
// are ignored. A miss returns before hit is written, so the caller must check the result first.
bool FloorRaycast(const PhysicsRay& ray, int32_t, PhysicsTriggerOption, PhysicsRayHit& hit, float maxDistance)
{
    // Turns away level and rising rays, and so also keeps the division below from dividing by
    // zero.
    if (ray.direction.y >= 0.0f)
        return false;
    // From height 2 straight down this gives 2. An origin below the floor gives a negative
    // distance and counts as a miss. The value is a true length only if the direction has length
    // 1.
    const float distance = -ray.origin.y / ray.direction.y;
    if (distance < 0.0f || distance > maxDistance)
        return false;
    hit.point = ray.origin + ray.direction * distance;
    hit.normal = Vector3f(0, 1, 0);
    hit.distance = distance;
    hit.collider = nullptr;
    return true;
}

// Only Raycast is set and the other entries keep their defaults, so work done while this is
// installed should need nothing but raycasts.
const PhysicsQueryModuleInterface kFloorQuery{.Raycast = &FloorRaycast};

struct ColliderScene : LegacyObjects
{
    ParticleEmitter* emitter = nullptr;
    WorldParticleCollider* collider = nullptr;
    // Member initialisers run before the constructor body, so this saves the earlier interface and
    // not the floor installed below.
    const PhysicsQueryModuleInterface* previous = GetPhysicsQueryInterface();
    ColliderScene()
    {
        SetPhysicsQueryInterface(&kFloorQuery);
        GameObject& gameObject = Make("EllipsoidParticleEmitter", "WorldParticleCollider");
        emitter = gameObject.QueryComponent<ParticleEmitter>();
        emitter->SetEmit(false);
        collider = gameObject.QueryComponent<WorldParticleCollider>();
        collider->SetBounceFactor(1.0f);
    }
    // Runs before the base destructor, so the earlier interface is back in place when the game
    // objects are destroyed.
    ~ColliderScene() { SetPhysicsQueryInterface(previous); }
    void Refill()
    {
        emitter->ClearParticles();
        // A grid of 10 by 100 at heights from 0.05 to 0.099, all lower than the radius of 0.1 that
        // size 0.2 gives. A frame's fall is another 0.05, so the floor is close to every particle.
        for (int i = 0; i < kColliding; ++i)
            emitter->EmitParticle(Vector3f(float(i % 10), 0.05f + 0.001f * float(i % 50), float(i / 10)), Vector3f(0.5f, -3.0f, 0.25f), 0.2f,
                                  1e6f, ColorRGBA32(), 0.0f, 0.0f);
    }
};

void LegacyColliderRaycastsMorix(benchmark::State& state)
{
    ColliderScene& scene = bench::RowFixture<ColliderScene>();
    scene.Refill();
    for (auto _ : state)
    {
        // Every particle falls again each pass: the bounce flips its velocity, so flip it back.
        for (size_t i = 0; i < scene.emitter->GetParticleCount(); ++i)
            scene.emitter->GetParticles()[i].velocity.y = -3.0f;
        scene.collider->CollideParticles(scene.emitter->GetParticles(), scene.emitter->GetInfo(), kFrameTime, *scene.emitter);
        benchmark::DoNotOptimize(scene.emitter->GetParticles().data());
    }
}

void LegacyColliderRaycastsPeer(benchmark::State& state)
{
    ColliderScene& scene = bench::RowFixture<ColliderScene>();
    scene.Refill();
    // Fetched after the fixture exists, because its constructor installs the floor.
    const PhysicsQueryModuleInterface* physics = GetPhysicsQueryInterface();
    for (auto _ : state)
    {
        int hits = 0;
        for (size_t i = 0; i < scene.emitter->GetParticleCount(); ++i)
        {
            const Particle& p = scene.emitter->GetParticles()[i];
            // The velocity from Refill times one frame, written out as constants. The particles
            // never move here, so each pass casts the same rays.
            const Vector3f travel(0.5f * kFrameTime, -3.0f * kFrameTime, 0.25f * kFrameTime);
            const float length = Magnitude(travel);
            PhysicsRayHit hit;
            // The ray starts one frame behind the particle and reaches its radius beyond it:
            // 0.0509 + 0.1, about 0.151. Dividing by length gives the unit direction that
            // FloorRaycast needs.
            hits += physics->Raycast({p.position - travel, travel / length}, -1, kPhysicsTriggerUseSettings, hit, 0.5f * p.size + length) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
}
} // namespace

// Particles, sheet rectangles and camera data for the quad writer, with no game objects. The fixed
// seed gives every quad row the same particles, and the vertex array has room for four corners
// each.
struct QuadScene
{
    std::vector<Particle> particles;
    std::vector<Vector4f> frames;
    std::vector<LegacyParticleVertex> vertices;
    LegacyParticleRenderData data;

    explicit QuadScene(ParticleRenderMode mode) : particles(kAnimated), vertices(4 * size_t(kAnimated))
    {
        XorshiftRandom random(7);
        for (Particle& p : particles)
        {
            p.position = Vector3f(random.GetFloat() * 20 - 10, random.GetFloat() * 20 - 10, random.GetFloat() * 20 - 10);
            p.velocity = Vector3f(1, 2, 3);
            p.size = 0.2f + random.GetFloat();
            p.rotation = random.GetFloat() * 6.0f;
            p.startEnergy = 2.0f;
            // Energy anywhere between 0 and the starting 2, so the particles spread over all
            // frames of the sheet.
            p.energy = 2.0f * random.GetFloat();
            p.color = ColorRGBA32(uint8_t(random.Get()), 40, 80, 255);
        }
        // Rectangles as x, y, width and height, with the first row at the top, where y is 0.75.
        // Frame 5 is column 1 of row 1 and starts at 0.25, 0.5.
        for (int i = 0; i < 16; ++i)
            frames.push_back(Vector4f(float(i % 4) / 4.0f, 0.75f - float(i / 4) / 4.0f, 0.25f, 0.25f));
        Matrix4x4f camera;
        camera.SetTRInverse(Vector3f(0, 0, -30), Quaternionf::identity());
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1, 1, -1));
        // The camera stands at z -30, and the flip makes depth in front of it negative: a particle
        // at the origin ends up at -30.
        data.worldToCamera = flip * camera;
        data.emitterMatrix.SetIdentity();
        data.cameraRotation = Quaternionf::identity();
        // Negative like the depths it goes with; at depth -30 the product is 1.5.
        data.maxSizeSlope = -0.05f;
        data.renderMode = mode;
        // Must agree with the 16 rectangles pushed above, as must uvFrameCount.
        data.totalFrames = 16;
        data.particleCount = kAnimated;
        data.uvFrameCount = 16;
    }
};

void LegacyParticleQuadsMorix(benchmark::State& state)
{
    QuadScene scene(kParticleRenderBillboard);
    for (auto _ : state)
    {
        GenerateLegacyParticleQuads(scene.vertices.data(), scene.data, scene.particles.data(), scene.frames.data());
        benchmark::DoNotOptimize(scene.vertices.data());
    }
}

void LegacyParticleQuadsPeer(benchmark::State& state)
{
    QuadScene scene(kParticleRenderBillboard);
    // Everything the routine derives per particle, computed once before the timing.
    struct Prepared
    {
        Vector3f centre, a, b;
        ColorRGBA32 color;
        Vector4f rect;
    };
    std::vector<Prepared> prepared;
    for (const Particle& p : scene.particles)
    {
        // Half the size, since a and b below reach from the centre to the edges of the quad.
        const float s = 0.5f * p.size, c = std::cos(p.rotation), n = std::sin(p.rotation);
        // The spent share of the energy picks the frame: 0.5 left of 2 gives 0.75 times 16, frame
        // 12. At energy 0 the product is 16, one past the end, and the remainder wraps it to frame
        // 0.
        const size_t frame = size_t((1.0f - p.energy / p.startEnergy) * 16.0f) % 16;
        prepared.push_back(Prepared{p.position, Vector3f(c, -n, 0) * s, Vector3f(n, c, 0) * s, p.color, scene.frames[frame]});
    }
    const Vector3f normal(0, 0, -1);
    for (auto _ : state)
    {
        LegacyParticleVertex* out = scene.vertices.data();
        for (const Prepared& q : prepared)
        {
            // Corner k goes with uvs[k], so both lists must keep the same order. Unrotated, they
            // run upper left, upper right, lower right, lower left, and the upper two take the
            // higher texture y.
            const Vector3f corners[4] = {q.centre - q.a + q.b, q.centre + q.a + q.b, q.centre + q.a - q.b, q.centre - q.a - q.b};
            const Vector2f uvs[4] = {Vector2f(q.rect.x, q.rect.y + q.rect.w), Vector2f(q.rect.x + q.rect.z, q.rect.y + q.rect.w),
                                     Vector2f(q.rect.x + q.rect.z, q.rect.y), Vector2f(q.rect.x, q.rect.y)};
            for (int k = 0; k < 4; ++k)
                *out++ = LegacyParticleVertex{corners[k], normal, q.color, uvs[k]};
        }
        benchmark::DoNotOptimize(scene.vertices.data());
    }
}

void LegacySortedQuadsMorix(benchmark::State& state)
{
    // The render mode is the only difference from the unsorted row.
    QuadScene scene(kParticleRenderSortedBillboard);
    for (auto _ : state)
    {
        GenerateLegacyParticleQuads(scene.vertices.data(), scene.data, scene.particles.data(), scene.frames.data());
        benchmark::DoNotOptimize(scene.vertices.data());
    }
}

BENCHMARK(LegacyEllipsoidEmissionMorix)->Name("LegacyEllipsoidEmission/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(LegacyEllipsoidEmissionPeer)->Name("LegacyEllipsoidEmission/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(LegacyAnimatorUpdateMorix)->Name("LegacyAnimatorUpdate/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(LegacyAnimatorUpdatePeer)->Name("LegacyAnimatorUpdate/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(LegacyColliderRaycastsMorix)->Name("LegacyColliderRaycasts/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(LegacyColliderRaycastsPeer)->Name("LegacyColliderRaycasts/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(LegacyParticleQuadsMorix)->Name("LegacyParticleQuads/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(LegacyParticleQuadsPeer)->Name("LegacyParticleQuads/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(LegacySortedQuadsMorix)->Name("LegacySortedQuads/Morix")->Unit(benchmark::kMicrosecond);
// Registers the unsorted engine row a second time under this name, so the pair shows what sorting
// adds.
BENCHMARK(LegacyParticleQuadsMorix)->Name("LegacySortedQuads/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
