// The emitter's rules one case at a time: the reservation and the carried remainder, one-shot
// bursts, the particle limit, the script-form exchange, the emitter positions, and the shapes'
// placements (shells, tangent speeds, the systematic cursor, the 32-bit warning, normal speeds
// and points inside their triangles).

#include "Modules/ParticlesLegacy/Emitters/ParticleEmitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Modules/ParticlesLegacy/Emitters/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/Emitters/MeshParticleEmitter.h"
#include "Modules/ParticlesLegacy/Tests/LegacyParticleTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Drives the emitters by two routes and checks the particle array they leave. Frames steps the
// clock and updates all live emitters, which exercises the automatic path with its rate, remainder
// and reservation; Emit and EmitParticle add particles directly, mostly after SetEmit(false) so
// that nothing else mixes in. Tests that need exact results set equal minimum and maximum values
// or a zero ellipsoid, which removes the random part. Because the update reaches all live
// emitters, loops that build one per round destroy it before the next.
class LegacyEmitterTest : public test::LegacyParticleTest
{
protected:
    // A still ellipsoid emitter without spreads: new particles sit at the emitter plus the shell offset.
    EllipsoidParticleEmitter& QuietEllipsoid()
    {
        EllipsoidParticleEmitter& emitter = MakeEmitter<EllipsoidParticleEmitter>("EllipsoidParticleEmitter");
        emitter.SetEmitterVelocityScale(0.0f);
        return emitter;
    }

    // Builds a registered mesh with one submesh and adds its id to the fixture's object list.
    // Empty normals leave the mesh without any, and index32 picks the index width.
    Mesh& MakeMesh(const std::vector<Vector3f>& positions, const std::vector<Vector3f>& normals, const std::vector<uint32_t>& indices,
                   MeshTopology topology, bool index32 = false)
    {
        Mesh* mesh = static_cast<Mesh*>(ProduceObject(Mesh::GetStaticTypeRecord(), Mesh::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        mesh->SetName("emitted mesh");
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        if (!normals.empty())
            mesh->SetNormals(normals.data(), uint32_t(normals.size()));
        if (index32)
        {
            // The format is switched before the indices are set, because the buffer handed over
            // next holds four bytes an index.
            mesh->SetIndexFormat(kMeshIndexFormat32);
            mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, topology, false, 0);
        }
        else
        {
            // Narrows the indices to 16 bits, so values must stay below 65536; larger ones would
            // wrap to other vertices.
            std::vector<uint16_t> shorts(indices.begin(), indices.end());
            mesh->SetIndices(shorts.data(), uint32_t(shorts.size()), 0, topology, false, 0);
        }
        m_Objects.push_back(mesh->GetInstanceID());
        return *mesh;
    }

    MeshParticleEmitter& MeshEmitterOn(Mesh& mesh)
    {
        MeshParticleEmitter& emitter = MakeEmitter<MeshParticleEmitter>("MeshParticleEmitter");
        emitter.SetMeshID(mesh.GetInstanceID());
        emitter.SetEmitterVelocityScale(0.0f);
        return emitter;
    }

    // The clock moves before the update, so the update sees the new step. At the default 20 frames
    // a second that is 0.05 s.
    void Frames(int count, int framesPerSecond = 20)
    {
        for (int i = 0; i < count; ++i)
        {
            AdvanceFrame(framesPerSecond);
            UpdateAllParticleEmitters();
        }
    }
};

// The array's capacity shows the reservation: 50 a second for 3 s gives 150 + 1 = 151, and 10000
// for 3 s is cut to 16250 + 1. One-shot rows reserve just the burst, with 9.6 becoming 10. A
// negative rate, a negative lifetime or NaN reserves nothing and must emit nothing.
TEST_F(LegacyEmitterTest, TheReservationIsTheRateTimesTheLifetimePlusOne)
{
    struct Row
    {
        float maxEmission, maxEnergy;
        bool oneShot;
        size_t capacity;
    };
    const Row rows[] = {
        {50.0f, 3.0f, false, 151}, {10.0f, 0.5f, false, 6}, {2.5f, 2.0f, false, 6},      {10000.0f, 3.0f, false, 16251},
        {10.0f, 3.0f, true, 10},   {9.6f, 3.0f, true, 10},  {-5.0f, 3.0f, false, 0},     {50.0f, -3.0f, false, 0},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, false, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.maxEmission);
        EllipsoidParticleEmitter& emitter = QuietEllipsoid();
        emitter.SetMaxEmission(row.maxEmission);
        emitter.SetMinEmission(row.maxEmission);
        emitter.SetMaxEnergy(row.maxEnergy);
        emitter.SetOneShot(row.oneShot);
        Frames(1);
        EXPECT_EQ(emitter.GetParticles().capacity(), row.capacity);
        if (row.capacity == 0)
        {
            EXPECT_EQ(emitter.GetParticleCount(), 0u);
        }
        DestroyObjectImmediate(&emitter.GetGameObject());
    }
}

// Each 0.05 s frame adds 10 * 0.05 = 0.5 to the carried remainder, and only whole particles leave
// it: frame 1 emits none, frame 2 reaches 1.0 and emits one.
TEST_F(LegacyEmitterTest, TenPerSecondAtTwentyFramesEmitsEverySecondFrame)
{
    EllipsoidParticleEmitter& emitter = QuietEllipsoid();
    emitter.SetMinEmission(10.0f);
    emitter.SetMaxEmission(10.0f);
    std::vector<size_t> counts;
    for (int frame = 0; frame < 6; ++frame)
    {
        Frames(1);
        counts.push_back(emitter.GetParticleCount());
    }
    EXPECT_EQ(counts, (std::vector<size_t>{0, 1, 1, 2, 2, 3}));
    // Six frames make exactly 3 particles, so nothing is left over; the seventh leaves its half
    // behind. The tolerance absorbs the rounding of summed steps.
    EXPECT_NEAR(emitter.GetEmissionRemainder(), 0.0f, 1e-5f);
    Frames(1);
    EXPECT_NEAR(emitter.GetEmissionRemainder(), 0.5f, 1e-5f);
}

// In one-shot mode the emission value is a number of particles, not a rate: one frame yields all
// 10, where a rate of 10 would yield none yet.
TEST_F(LegacyEmitterTest, AOneShotEmitterBurstsOnlyWhenEmpty)
{
    EllipsoidParticleEmitter& emitter = QuietEllipsoid();
    emitter.SetOneShot(true);
    emitter.SetMinEmission(10.0f);
    emitter.SetMaxEmission(10.0f);
    Frames(1);
    EXPECT_EQ(emitter.GetParticleCount(), 10u);
    // Living particles block a new burst; only the emptied array below lets the next update fire
    // again.
    Frames(3);
    EXPECT_EQ(emitter.GetParticleCount(), 10u);
    emitter.ClearParticles();
    Frames(1);
    EXPECT_EQ(emitter.GetParticleCount(), 10u);
}

TEST_F(LegacyEmitterTest, TheCountNeverPassesTheLimit)
{
    EllipsoidParticleEmitter& emitter = QuietEllipsoid();
    emitter.SetMinEmission(200000.0f);
    emitter.SetMaxEmission(200000.0f);
    // 16251 a second at most (the reservation): the limit is reached within 21 frames.
    Frames(25);
    EXPECT_EQ(emitter.GetParticles().capacity(), 16251u);
    EXPECT_EQ(emitter.GetParticleCount(), 16250u);

    // A full emitter takes no single particle either.
    const Particle last = emitter.GetParticles()[16249];
    emitter.EmitParticle(Vector3f(9, 9, 9), Vector3f::zero, 1.0f, 1.0f, ColorRGBA32(1, 2, 3, 4), 0.0f, 0.0f);
    EXPECT_EQ(emitter.GetParticleCount(), 16250u);
    // Compares raw bytes with a copy taken by value before the call, so a write into the last slot
    // shows even when the count is unchanged.
    EXPECT_EQ(std::memcmp(&emitter.GetParticles()[16249], &last, sizeof(Particle)), 0);
}

// No update runs, so nothing is reserved and the array grows by doubling: capacity 1, then 2, then
// 4 for the third record. Angles come in as degrees and are stored in radians.
TEST_F(LegacyEmitterTest, EmitParticleAppendsOneRecordAndDoublesAFullArray)
{
    EllipsoidParticleEmitter& emitter = QuietEllipsoid();
    emitter.SetEmit(false);
    emitter.EmitParticle(Vector3f(1, 2, 3), Vector3f(4, 5, 6), 0.5f, 2.0f, ColorRGBA32(10, 20, 30, 40), 90.0f, 180.0f);
    EXPECT_EQ(emitter.GetParticles().capacity(), 1u);
    emitter.EmitParticle(Vector3f(-1, 0, 0), Vector3f::zero, 0.5f, 2.0f, ColorRGBA32(), 0.0f, 0.0f);
    emitter.EmitParticle(Vector3f(0, 7, 0), Vector3f::zero, 0.5f, 2.0f, ColorRGBA32(), 0.0f, 0.0f);
    EXPECT_EQ(emitter.GetParticles().capacity(), 4u);
    const Particle& p = emitter.GetParticles()[0];
    EXPECT_EQ(p.startEnergy, 2.0f);
    EXPECT_FLOAT_EQ(p.rotation, 3.14159265f / 2.0f);
    EXPECT_FLOAT_EQ(p.angularVelocity, 3.14159265f);
    EXPECT_EQ(p.color.b, 30);
    EXPECT_EQ(emitter.GetInfo().boundsMin, Vector3f(-1, 0, 0));
    EXPECT_EQ(emitter.GetInfo().boundsMax, Vector3f(1, 7, 3));
}

// A record with energy 0 is skipped and the later ones close up, so input record 2 lands in slot
// 1.
TEST_F(LegacyEmitterTest, SetParticlesDropsTheSpentAndBoundsThemAll)
{
    EllipsoidParticleEmitter& emitter = QuietEllipsoid();
    ScriptParticle records[3] = {};
    const float energies[3] = {1.0f, 0.0f, 2.0f};
    for (int i = 0; i < 3; ++i)
    {
        records[i].position = Vector3f(float(i) * 2.0f, -float(i), 0.0f);
        records[i].energy = energies[i];
        records[i].startEnergy = 1.5f;
        records[i].rotation = 180.0f;
        // One channel each for above range, rounding, below range and NaN: 0.5 * 255 = 127.5 must
        // give 128, and NaN must end as 0.
        records[i].color = ColorRGBA(1.5f, 0.5f, -1.0f, std::numeric_limits<float>::quiet_NaN());
    }
    emitter.SetParticles(records, 3);
    ASSERT_EQ(emitter.GetParticleCount(), 2u);
    EXPECT_EQ(emitter.GetParticles()[0].position, Vector3f(0, 0, 0));
    EXPECT_EQ(emitter.GetParticles()[1].position, Vector3f(4, -2, 0));
    EXPECT_EQ(emitter.GetParticles()[0].startEnergy, 1.5f);
    // The start energy is raised when the energy is larger: 1.5 stays for energy 1, but energy 2
    // turns it into 2, so the particle does not hold more life than it began with.
    EXPECT_EQ(emitter.GetParticles()[1].startEnergy, 2.0f);
    EXPECT_FLOAT_EQ(emitter.GetParticles()[0].rotation, 3.14159265f);
    const ColorRGBA32 color = emitter.GetParticles()[0].color;
    EXPECT_EQ((std::vector<int>{color.r, color.g, color.b, color.a}), (std::vector<int>{255, 128, 0, 0}));
    // The dropped record's position still widens the bounds.
    EXPECT_EQ(emitter.GetInfo().boundsMin, Vector3f(0, -2, 0));
    EXPECT_EQ(emitter.GetInfo().boundsMax, Vector3f(4, 0, 0));

    test::LogCapture capture;
    // One record over the limit: the surplus is cut and logged once. The energies are set because
    // zeroed records would count as spent and be dropped.
    std::vector<ScriptParticle> many(16251);
    for (ScriptParticle& record : many)
        record.energy = 1.0f;
    emitter.SetParticles(many.data(), int32_t(many.size()));
    EXPECT_EQ(emitter.GetParticleCount(), 16250u);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"You are assigning more than 16250 particles"});
}

// The reverse of the stored form: radians go back to degrees and colour bytes to 0..1, so 51
// becomes 51 / 255 = 0.2.
TEST_F(LegacyEmitterTest, ReadParticlesGivesDegreesAndUnitColours)
{
    EllipsoidParticleEmitter& emitter = QuietEllipsoid();
    emitter.SetEmit(false);
    emitter.EmitParticle(Vector3f(1, 2, 3), Vector3f(4, 5, 6), 0.5f, 2.0f, ColorRGBA32(255, 0, 51, 255), 180.0f, -90.0f);
    ScriptParticle out{};
    ASSERT_TRUE(emitter.ReadParticles(&out, 0, 1));
    EXPECT_FLOAT_EQ(out.rotation, 180.0f);
    EXPECT_FLOAT_EQ(out.angularVelocity, -90.0f);
    EXPECT_EQ(out.color.r, 1.0f);
    EXPECT_FLOAT_EQ(out.color.b, 0.2f);
    EXPECT_EQ(out.velocity, Vector3f(4, 5, 6));

    test::LogCapture capture;
    ScriptParticle untouched{};
    untouched.size = 7.0f;
    // With one particle stored, these ranges run past the end, start below zero, and start at the
    // end. Each is refused as a whole, logs one message and leaves the caller's buffer as it was.
    for (const auto& [first, count] : {std::pair{0, 2}, std::pair{-1, 1}, std::pair{1, 1}})
    {
        EXPECT_FALSE(emitter.ReadParticles(&untouched, first, count));
        EXPECT_EQ(untouched.size, 7.0f);
    }
    EXPECT_EQ(capture.Messages().size(), 3u);
    EXPECT_EQ(capture.Messages()[0], "Reading out of bounds particles");
}

// A rate of 20 gives one particle a frame. Measured from the position before the move, the first
// new particle would get 10 / 0.05 = 200 units a second; the expected zero shows that switching on
// starts from the current position.
TEST_F(LegacyEmitterTest, SwitchingEmissionOnAfterAMoveAddsNoEmitterVelocity)
{
    EllipsoidParticleEmitter& emitter = MakeEmitter<EllipsoidParticleEmitter>("EllipsoidParticleEmitter");
    emitter.SetEllipsoid(Vector3f::zero);
    emitter.SetEmitterVelocityScale(1.0f);
    emitter.SetMinEmission(20.0f);
    emitter.SetMaxEmission(20.0f);
    Frames(2);
    emitter.SetEmit(false);
    emitter.ClearParticles();
    emitter.GetGameObject().QueryTransform()->SetPosition(Vector3f(10, 0, 0));
    Frames(1);
    emitter.SetEmit(true);
    Frames(1);
    ASSERT_EQ(emitter.GetParticleCount(), 1u);
    EXPECT_EQ(emitter.GetParticles()[0].velocity, Vector3f::zero);
    EXPECT_EQ(emitter.GetParticles()[0].position, Vector3f(10, 0, 0));

    // A move while emitting gives the new particles the emitter's velocity.
    emitter.GetGameObject().QueryTransform()->SetPosition(Vector3f(11, 0, 0));
    Frames(1);
    ASSERT_EQ(emitter.GetParticleCount(), 2u);
    // One unit in a 0.05 s frame is 20 units a second, taken in full at a velocity scale of 1.
    EXPECT_NEAR(emitter.GetParticles()[1].velocity.x, 20.0f, 1e-3f);
}

// With world space off, particles live in the emitter's own frame: its position (5, 5, 5) drops
// out and the world velocity is turned by the inverse rotation, so world +x becomes local +z.
TEST_F(LegacyEmitterTest, LocalSpaceKeepsTheEmitterAtTheOriginAndTurnsTheWorldVelocity)
{
    EllipsoidParticleEmitter& emitter = QuietEllipsoid();
    emitter.SetEllipsoid(Vector3f::zero);
    emitter.SetUseWorldSpace(false);
    emitter.SetWorldVelocity(Vector3f(1, 0, 0));
    Transform& transform = *emitter.GetGameObject().QueryTransform();
    transform.SetPosition(Vector3f(5, 5, 5));
    // A quarter turn about y carries local +z to world +x.
    transform.SetRotation(Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));
    Frames(2);
    ASSERT_GT(emitter.GetParticleCount(), 0u);
    EXPECT_EQ(emitter.GetCurrentEmitterPosition(), Vector3f::zero);
    EXPECT_EQ(emitter.GetPreviousEmitterPosition(), Vector3f::zero);
    const Particle& p = emitter.GetParticles()[0];
    EXPECT_NEAR(p.velocity.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.velocity.z, 1.0f, 1e-6f);
    // At speed 1 a frame moves a particle 0.05, so 0.06 allows one frame of travel but no trace of
    // the transform's offset.
    EXPECT_LT(Magnitude(p.position), 0.06f);
}

// The minimum range sets the inner edge of the shell: 0 fills the whole sphere, 1 leaves only its
// surface. The radius of 1 comes from the emitter's default ellipsoid, as the test sets none.
TEST_F(LegacyEmitterTest, ShellsLieInsideAndOnTheSphere)
{
    for (const float range : {0.0f, 1.0f})
    {
        EllipsoidParticleEmitter& emitter = QuietEllipsoid();
        emitter.SetMinEmitterRange(range);
        emitter.SetEmit(false);
        emitter.Emit(200, 1.0f);
        ASSERT_EQ(emitter.GetParticleCount(), 200u);
        float largest = 0.0f, smallest = 2.0f;
        for (size_t i = 0; i < 200; ++i)
        {
            const float radius = Magnitude(emitter.GetParticles()[i].position);
            largest = std::fmax(largest, radius);
            smallest = std::fmin(smallest, radius);
        }
        EXPECT_LE(largest, 1.0f + 1e-5f);
        // Among 200 filling points some should come within half the radius; on the surface even
        // the smallest radius must reach 1.
        if (range == 1.0f)
            EXPECT_GE(smallest, 1.0f - 1e-5f);
        else
            EXPECT_LT(smallest, 0.5f);
        DestroyObjectImmediate(&emitter.GetGameObject());
    }
}

// The z tangent component acts outwards along the offset, so with the emitter at the origin the
// velocity is the unit position times 2.
TEST_F(LegacyEmitterTest, TangentSpeedPushesAlongTheOffsetButNotBelowTheThreshold)
{
    EllipsoidParticleEmitter& emitter = QuietEllipsoid();
    emitter.SetMinEmitterRange(1.0f);
    emitter.SetTangentVelocity(Vector3f(0.0f, 0.0f, 2.0f));
    emitter.SetEmit(false);
    emitter.Emit(20, 1.0f);
    for (size_t i = 0; i < 20; ++i)
    {
        const Particle& p = emitter.GetParticles()[i];
        const Vector3f expected = Normalize(p.position) * 2.0f;
        EXPECT_NEAR(Magnitude(p.velocity - expected), 0.0f, 1e-5f);
    }
    emitter.ClearParticles();
    // Offsets this short give no usable direction, so all three tangent components are dropped and
    // the velocity is exactly zero.
    emitter.SetEllipsoid(Vector3f(1e-6f, 1e-6f, 1e-6f));
    emitter.SetTangentVelocity(Vector3f(3.0f, 3.0f, 2.0f));
    emitter.Emit(20, 1.0f);
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(emitter.GetParticles()[i].velocity, Vector3f::zero);
}

// Six emissions over four vertices wrap once and leave the cursor at 2. Systematic mode wins over
// triangle interpolation, which is on too and would otherwise put points inside the faces.
TEST_F(LegacyEmitterTest, TheSystematicCursorWalksTheVerticesInOrder)
{
    const std::vector<Vector3f> corners = {Vector3f(1, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 3), Vector3f(4, 4, 4)};
    Mesh& mesh = MakeMesh(corners, {}, {0, 1, 2, 0, 2, 3}, kMeshTopologyTriangles);
    MeshParticleEmitter& emitter = MeshEmitterOn(mesh);
    emitter.SetSystematic(true);
    emitter.SetInterpolateTriangles(true);
    emitter.SetEmit(false);
    emitter.Emit(6, 1.0f);
    ASSERT_EQ(emitter.GetParticleCount(), 6u);
    const int order[6] = {0, 1, 2, 3, 0, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(emitter.GetParticles()[size_t(i)].position, corners[size_t(order[i])]) << i;
    EXPECT_EQ(emitter.GetVertexCursor(), 2);
    // Reset turns the systematic flag off but leaves the cursor where it stood.
    emitter.Reset();
    EXPECT_EQ(emitter.GetVertexCursor(), 2);
    EXPECT_FALSE(emitter.GetSystematic());
}

// The warning comes once for each Emit call, not for each particle: bursts of 3 and 2 give two
// messages. The particles still appear, at (-2, 0, 0) instead of on the mesh.
TEST_F(LegacyEmitterTest, AThirtyTwoBitMeshWarnsOnEveryEmissionAndEmitsAtTheEmitter)
{
    Mesh& mesh = MakeMesh({Vector3f(5, 5, 5), Vector3f(6, 5, 5), Vector3f(5, 6, 5)}, {}, {0, 1, 2}, kMeshTopologyTriangles, true);
    MeshParticleEmitter& emitter = MeshEmitterOn(mesh);
    emitter.GetGameObject().QueryTransform()->SetPosition(Vector3f(-2, 0, 0));
    emitter.SetEmit(false);
    test::LogCapture capture;
    emitter.Emit(3, 1.0f);
    emitter.Emit(2, 1.0f);
    const std::string warning = "Mesh Particle Emitter does not support emitting from 32 bit index meshes (mesh 'emitted mesh')";
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{warning, warning}));
    for (size_t i = 0; i < emitter.GetParticleCount(); ++i)
        EXPECT_EQ(emitter.GetParticles()[i].position, Vector3f(-2, 0, 0));
}

// Equal bounds fix the normal speed at 1, so the normal (0, 0, 1) plus the local velocity (0.5, 0,
// 0) gives (0.5, 0, 1), whether or not points are interpolated.
TEST_F(LegacyEmitterTest, NormalSpeedOnAQuadFacingForward)
{
    Mesh& mesh = MakeMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)},
                          {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)}, {0, 1, 2, 0, 2, 3},
                          kMeshTopologyTriangles);
    MeshParticleEmitter& emitter = MeshEmitterOn(mesh);
    emitter.SetMinNormalVelocity(1.0f);
    emitter.SetMaxNormalVelocity(1.0f);
    emitter.SetLocalVelocity(Vector3f(0.5f, 0, 0));
    for (const bool interpolate : {false, true})
    {
        emitter.SetInterpolateTriangles(interpolate);
        emitter.SetEmit(false);
        // The emitter serves both rounds; without clearing, the second count would be 20.
        emitter.ClearParticles();
        emitter.Emit(10, 1.0f);
        ASSERT_EQ(emitter.GetParticleCount(), 10u);
        for (size_t i = 0; i < 10; ++i)
            EXPECT_EQ(emitter.GetParticles()[i].velocity, Vector3f(0.5f, 0, 1));
    }
}

TEST_F(LegacyEmitterTest, TrianglePointsStayInsideTheirTriangle)
{
    Mesh& mesh = MakeMesh({Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 1, 0)}, {}, {0, 1, 2}, kMeshTopologyTriangles);
    MeshParticleEmitter& emitter = MeshEmitterOn(mesh);
    emitter.SetInterpolateTriangles(true);
    emitter.SetEmit(false);
    emitter.Emit(500, 1.0f);
    ASSERT_EQ(emitter.GetParticleCount(), 500u);
    for (size_t i = 0; i < 500; ++i)
    {
        const Vector3f p = emitter.GetParticles()[i].position;
        EXPECT_GE(p.x, -1e-6f);
        EXPECT_GE(p.y, -1e-6f);
        // The long side of the triangle is x / 2 + y = 1. Two independent weights would cover the
        // parallelogram up to (2, 1), where the sum is 2, so this catches weights that add up to
        // more than 1.
        EXPECT_LE(p.x / 2.0f + p.y, 1.0f + 1e-5f) << i;
    }
}

// The strip {1, 1, 2, 2, 2} holds (1, 1, 2), (1, 2, 2) and (2, 2, 2), which all repeat an index,
// so a search that waits for a proper triangle would never end. The expected fallback is vertex 1
// at (3, 0, 0). Two indices form no triangle, so those particles sit at the emitter, not at vertex
// 0.
TEST_F(LegacyEmitterTest, ADegenerateStripOrTooFewIndicesFallBackWithoutHanging)
{
    struct Row
    {
        const char* name;
        std::vector<uint32_t> indices;
        MeshTopology topology;
        Vector3f expected;
    };
    const Row rows[] = {
        {"all joints degenerate", {1, 1, 2, 2, 2}, kMeshTopologyTriangleStrip, Vector3f(3, 0, 0)},
        {"two strip indices", {0, 1}, kMeshTopologyTriangleStrip, Vector3f::zero},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Mesh& mesh = MakeMesh({Vector3f(2, 0, 0), Vector3f(3, 0, 0), Vector3f(4, 0, 0)}, {}, row.indices, row.topology);
        // Makes sure the mesh kept the indices as given; a trimmed strip would test another case.
        ASSERT_EQ(mesh.GetSubMesh(0).indexCount, row.indices.size());
        MeshParticleEmitter& emitter = MeshEmitterOn(mesh);
        emitter.SetInterpolateTriangles(true);
        emitter.SetEmit(false);
        emitter.Emit(4, 1.0f);
        ASSERT_EQ(emitter.GetParticleCount(), 4u);
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(Magnitude(emitter.GetParticles()[i].position - row.expected), 0.0f, 1e-5f);
            // The fallback concerns only the position; the particle must still get a lifetime.
            EXPECT_GT(emitter.GetParticles()[i].energy, 0.0f);
        }
        DestroyObjectImmediate(&emitter.GetGameObject());
    }
}

// SetMeshID is not called here: setting the filter's mesh must reach the emitter on the same
// object. One point is enough, as nothing is emitted.
TEST_F(LegacyEmitterTest, TheMeshFilterMessageTakesItsMesh)
{
    Mesh& mesh = MakeMesh({Vector3f(0, 0, 0)}, {}, {0, 0, 0}, kMeshTopologyTriangles);
    GameObject& gameObject = MakeObject("with filter", "MeshFilter", "MeshParticleEmitter");
    MeshParticleEmitter& emitter = *gameObject.QueryComponent<MeshParticleEmitter>();
    gameObject.QueryComponent<MeshFilter>()->SetSharedMesh(mesh.GetInstanceID());
    EXPECT_EQ(emitter.GetMeshID(), mesh.GetInstanceID());
}

// A count of max / 8 records, each larger than 8 bytes, overflows size_t as a byte size. The
// request must fail with one message and leave size, capacity and contents as they were.
TEST_F(LegacyEmitterTest, AGrowthThatCannotBeRepresentedIsRefused)
{
    ParticleArray array;
    ASSERT_TRUE(array.Resize(3));
    array[2].size = 5.0f;
    test::LogCapture capture;
    EXPECT_FALSE(array.Reserve(std::numeric_limits<size_t>::max() / 8));
    EXPECT_EQ(array.size(), 3u);
    EXPECT_EQ(array.capacity(), 3u);
    EXPECT_EQ(array[2].size, 5.0f);
    EXPECT_EQ(capture.Messages().size(), 1u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
