// The physics engine's cloth beside Bullet's btSoftBody on the same work: a 32 x 32 sheet
// hanging from its top row for 300 frames of 1/60 s, with the same particles, the same links
// (grid edges, cell diagonals and bending pairs) and two solver iterations a frame.

#include <benchmark/benchmark.h>

#include <BulletSoftBody/btDefaultSoftBodySolver.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>

#include <vector>

#include "Modules/Physics/Module/PhysicsModule.h"
#include "PlatformLayers/PhysicsEngine/Cloth/PxCloth.h"
#include "PlatformLayers/PhysicsEngine/PhysicsEngine.h"
#include "Benchmarks/BenchmarkPhysicsLayer.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace physx;

// The sheet has 32 x 32 = 1024 particles and 31 x 31 x 2 = 1922 triangles. Both sides number row
// r, column c as r * 32 + c, so indices 0 to 31 are the top row and 1023 is the bottom corner at
// the far end of x.
constexpr int kSide = 32;
constexpr float kSpacing = 0.05f;
constexpr int kFrames = 300;
constexpr float kFrameDt = 1.0f / 60.0f;
// Two iterations a frame.
constexpr float kSolverFrequency = 120.0f;

struct ClothLayer : morix::bench::PhysicsLayerScene
{
    // The base class is constructed first, so physics already exists here. The cloth module has to
    // be registered with it before PxCreateCloth is called.
    ClothLayer() { PxRegisterCloth(*physics); }
};

// Every iteration builds a new layer and sheet with the clock paused, so each run of 300 frames
// starts from the same flat sheet and mesh building stays out of the time.
void BM_ClothSheetMorix(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        ClothLayer layer;
        std::vector<PxClothParticle> particles;
        std::vector<PxU32> triangles;
        // An inverse weight of 0 pins a particle, which is how row 0 holds the sheet up. The
        // others weigh 1, and rows go down in y: particle 1023 starts at (1.55, -1.55, 0).
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c)
                particles.push_back({PxVec3(c * kSpacing, -r * kSpacing, 0.0f), r == 0 ? 0.0f : 1.0f});
        for (int r = 0; r + 1 < kSide; ++r)
            for (int c = 0; c + 1 < kSide; ++c)
            {
                // Each cell gives two triangles sharing the diagonal from i + 1 to i + kSide. For
                // the first cell they are 0, 32, 1 and 1, 32, 33.
                const PxU32 i = PxU32(r * kSide + c);
                triangles.insert(triangles.end(), {i, i + kSide, i + 1, i + 1, i + kSide, i + kSide + 1});
            }
        PxClothMeshDesc desc;
        // Positions and inverse weights are read from the same interleaved array, one whole
        // particle apart, so the array must not grow while the descriptor is in use.
        desc.points = {PxU32(particles.size()), sizeof(PxClothParticle), &particles[0].pos};
        desc.invMasses = {PxU32(particles.size()), sizeof(PxClothParticle), &particles[0].invWeight};
        desc.triangles = {PxU32(triangles.size() / 3), 3 * sizeof(PxU32), triangles.data()};
        PxClothFabric* fabric = PxClothFabricCreate(*layer.physics, desc, PxVec3(0, -1, 0), true);
        PxCloth* cloth = PxCreateCloth(*layer.physics, PxTransform(), *fabric, particles.data());
        cloth->setSolverFrequency(kSolverFrequency);
        // Bullet's soft body has no tethers: the same links only.
        cloth->setTetherConfig({0.0f, 1.0f});
        // A side wind so that the sheet keeps moving (no frame is skipped by sleep).
        cloth->setExternalAcceleration(PxVec3(0, 0, 3.0f));
        layer.scene->addActor(*cloth);
        state.ResumeTiming();
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // simulate only starts the step; the blocking fetchResults ends it, so the whole step
            // falls inside the timed section and the next simulate may begin.
            layer.scene->simulate(kFrameDt);
            layer.scene->fetchResults(true);
        }
        state.PauseTiming();
        // The lock must be given back before the cloth is released. Reading the free bottom corner
        // keeps the simulated result in use.
        PxClothParticleData* data = cloth->lockParticleData();
        benchmark::DoNotOptimize(data->particles[kSide * kSide - 1].pos.y);
        data->unlock();
        // The cloth uses the fabric, so it goes first.
        cloth->release();
        fabric->release();
        state.ResumeTiming();
    }
}

void BM_ClothSheetPeer(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        // The world keeps pointers to these objects, so they are declared before it and destroyed
        // after it.
        btSoftBodyRigidBodyCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDefaultSoftBodySolver softSolver;
        btSoftRigidDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration, &softSolver);
        world.setGravity(btVector3(0, -9.81f, 0));
        btSoftBodyWorldInfo& info = world.getWorldInfo();
        // A soft body takes its gravity from this info block, not from the world's setGravity.
        info.m_gravity = btVector3(0, -9.81f, 0);
        info.m_sparsesdf.Initialize();
        // 32 nodes span 31 gaps, so the side is 31 * 0.05 = 1.55 and the node spacing matches the
        // other sheet.
        const float extent = (kSide - 1) * kSpacing;
        btSoftBody* sheet = btSoftBodyHelpers::CreatePatch(info, btVector3(0, 0, 0), btVector3(extent, 0, 0), btVector3(0, -extent, 0),
                                                           btVector3(extent, -extent, 0), kSide, kSide, 0, true);
        // CreatePatch was asked to fix no corners. A mass of 0 pins a node, and nodes 0 to 31 are
        // the row at y = 0.
        for (int c = 0; c < kSide; ++c)
            sheet->setMass(c, 0.0f);
        // A distance of 2 links nodes that are two links apart, which supplies the bending pairs.
        sheet->generateBendingConstraints(2, sheet->m_materials[0]);
        sheet->m_cfg.piterations = 2;
        sheet->m_cfg.collisions = 0;
        sheet->addForce(btVector3(0, 0, 3.0f) * (1.0f / sheet->m_nodes.size()));
        world.addSoftBody(sheet);
        state.ResumeTiming();
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // An acceleration of 3 over 1/60 s adds 0.05 to the velocity each frame, the same side
            // wind as on the other side. Pinned nodes are left alone.
            sheet->addVelocity(btVector3(0, 0, 3.0f * kFrameDt));
            // With 0 as the maximum of substeps, Bullet takes one step of exactly the time passed
            // in, with no fixed-step accumulator.
            world.stepSimulation(kFrameDt, 0, kFrameDt);
        }
        state.PauseTiming();
        benchmark::DoNotOptimize(sheet->m_nodes[kSide * kSide - 1].m_x.y());
        // The world still points at the sheet, so it is taken out before it is deleted.
        world.removeSoftBody(sheet);
        delete sheet;
        state.ResumeTiming();
    }
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_ClothSheetMorix)->Name("BM_ClothSheet32/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_ClothSheetPeer)->Name("BM_ClothSheet32/Peer")->Unit(benchmark::kMillisecond);
