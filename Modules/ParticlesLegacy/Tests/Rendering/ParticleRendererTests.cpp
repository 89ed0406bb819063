// ParticleRenderer: its defaults and load check, the texture-sheet frames and their setters,
// the stored form (rows, and a first-version file's cell count), and the bounds the transform
// sync gives it from the emitter's particles.

#include "Modules/ParticlesLegacy/Rendering/ParticleRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Modules/ParticlesLegacy/Emitters/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/Tests/LegacyParticleTestSupport.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class ParticleRendererTest : public test::LegacyParticleTest
{
protected:
    ParticleRenderer& MakeRenderer() { return *MakeObject("renderer", "ParticleRenderer").QueryComponent<ParticleRenderer>(); }
};

TEST_F(ParticleRendererTest, DefaultsAndTheLoadCheck)
{
    ParticleRenderer& renderer = MakeRenderer();
    EXPECT_EQ(renderer.GetRendererType(), kRendererLegacyParticles);
    EXPECT_EQ(renderer.GetRenderMode(), 0);
    EXPECT_EQ(renderer.GetLengthScale(), 2.0f);
    EXPECT_EQ(renderer.GetVelocityScale(), 0.0f);
    EXPECT_EQ(renderer.GetMaxParticleSize(), 0.25f);
    EXPECT_EQ(renderer.GetUVAnimationXTile(), 1);
    EXPECT_EQ(renderer.GetUVAnimationYTile(), 1);
    EXPECT_EQ(renderer.GetUVAnimationCycles(), 1.0f);
    EXPECT_EQ(renderer.GetCameraVelocityScale(), 0.0f);
    EXPECT_EQ(renderer.GetUVFrameCount(), 0);

    struct Row
    {
        float maxSize;
        float expectedMaxSize;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Row rows[] = {{-1.0f, 0.0f}, {nan, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.5f}};
    for (const Row& row : rows)
    {
        renderer.SetMaxParticleSize(row.maxSize);
        // The setter stores what a script gives; the load check raises it.
        EXPECT_TRUE(std::isnan(row.maxSize) ? std::isnan(renderer.GetMaxParticleSize()) : renderer.GetMaxParticleSize() == row.maxSize);
        renderer.CheckConsistency();
        EXPECT_EQ(renderer.GetMaxParticleSize(), row.expectedMaxSize);
    }
}

TEST_F(ParticleRendererTest, FramesOfTheSheet)
{
    ParticleRenderer& renderer = MakeRenderer();
    renderer.SetUVAnimationXTile(4);
    renderer.SetUVAnimationYTile(2);
    ASSERT_EQ(renderer.GetUVFrameCount(), 8);
    // Cell i at ((i mod x) / x, 1 - 1/y - (i div x) / y), along u first from the top left.
    const Vector4f expected[8] = {Vector4f(0, 0.5f, 0.25f, 0.5f),     Vector4f(0.25f, 0.5f, 0.25f, 0.5f), Vector4f(0.5f, 0.5f, 0.25f, 0.5f),
                                  Vector4f(0.75f, 0.5f, 0.25f, 0.5f), Vector4f(0, 0, 0.25f, 0.5f),        Vector4f(0.25f, 0, 0.25f, 0.5f),
                                  Vector4f(0.5f, 0, 0.25f, 0.5f),     Vector4f(0.75f, 0, 0.25f, 0.5f)};
    for (int i = 0; i < 8; ++i)
    {
        const Vector4f& f = renderer.GetUVFrames()[i];
        EXPECT_EQ((std::vector<float>{f.x, f.y, f.z, f.w}), (std::vector<float>{expected[i].x, expected[i].y, expected[i].z, expected[i].w}))
            << "frame " << i;
    }

    // A table of the script's stays while the tiles do not change.
    const Vector4f custom[3] = {Vector4f(0, 0, 1, 1), Vector4f(0.5f, 0.5f, 0.5f, 0.5f), Vector4f(0.1f, 0.2f, 0.3f, 0.4f)};
    renderer.SetUVFrames(custom, 3);
    renderer.SetUVAnimationXTile(4);
    ASSERT_EQ(renderer.GetUVFrameCount(), 3);
    EXPECT_EQ(renderer.GetUVFrames()[2].w, 0.4f);
    // -3 stores 1 and rebuilds: one column of two cells.
    renderer.SetUVAnimationXTile(-3);
    EXPECT_EQ(renderer.GetUVAnimationXTile(), 1);
    ASSERT_EQ(renderer.GetUVFrameCount(), 2);
    EXPECT_EQ(renderer.GetUVFrames()[1].y, 0.0f);
    EXPECT_EQ(renderer.GetUVFrames()[1].z, 1.0f);
    // A single cell needs no table.
    renderer.SetUVAnimationYTile(0);
    EXPECT_EQ(renderer.GetUVAnimationYTile(), 1);
    EXPECT_EQ(renderer.GetUVFrameCount(), 0);
    EXPECT_EQ(renderer.GetUVFrames(), nullptr);
    renderer.SetUVFrames(custom, 0);
    EXPECT_EQ(renderer.GetUVFrames(), nullptr);

    struct CycleRow
    {
        float value;
        float stored;
    };
    const CycleRow cycles[] = {{2.5f, 2.5f}, {-1.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {0.0f, 0.0f}};
    for (const CycleRow& row : cycles)
    {
        renderer.SetUVAnimationCycles(row.value);
        EXPECT_EQ(renderer.GetUVAnimationCycles(), row.stored) << row.value;
    }
}

// The first stored version: the sheet was one cell count.
struct FirstVersionLayout
{
    float cameraVelocityScale = 0.5f;
    int32_t stretch = 3;
    float lengthScale = 4.0f;
    float velocityScale = 0.25f;
    float maxParticleSize = 0.75f;
    int32_t animatedTextureCount = 4;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(cameraVelocityScale, "m_CameraVelocityScale");
        transfer.Transfer(stretch, "m_StretchParticles");
        transfer.Transfer(lengthScale, "m_LengthScale");
        transfer.Transfer(velocityScale, "m_VelocityScale");
        transfer.Transfer(maxParticleSize, "m_MaxParticleSize");
        transfer.Transfer(animatedTextureCount, "m_AnimatedTextureCount");
    }
};

TEST_F(ParticleRendererTest, StoredFormRowsAndTheFirstVersion)
{
    ParticleRenderer& renderer = MakeRenderer();
    TypeTree tree;
    test::BuildObjectTypeTree(renderer, tree);
    EXPECT_EQ(tree.Root().Node().version, 2);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    std::vector<test::NodeRow> own;
    bool after = false;
    for (const test::NodeRow& row : rows)
    {
        if (row.depth == 1 && row.name == "m_CameraVelocityScale")
            after = true;
        if (after && row.depth >= 1)
            own.push_back(row);
    }
    const std::vector<test::NodeRow> expected = {
        {1, "m_CameraVelocityScale", "float", 4, 0},    {1, "m_StretchParticles", "int", 4, 0x800000}, {1, "m_LengthScale", "float", 4, 0},
        {1, "m_VelocityScale", "float", 4, 0},           {1, "m_MaxParticleSize", "float", 4, 0},       {1, "UV Animation", "UVAnimation", 12, 0x800000},
        // The block's flag carries over to its children.
        {2, "x Tile", "int", 4, 0x800000},               {2, "y Tile", "int", 4, 0x800000},             {2, "cycles", "float", 4, 0x800000},
    };
    EXPECT_EQ(own, expected);

    // The binary form ends with the eight values in the stored order.
    renderer.SetCameraVelocityScale(1.0f);
    renderer.SetRenderMode(kParticleRenderSortedBillboard);
    renderer.SetLengthScale(3.0f);
    renderer.SetVelocityScale(4.0f);
    renderer.SetMaxParticleSize(5.0f);
    renderer.SetUVAnimationXTile(6);
    renderer.SetUVAnimationYTile(7);
    renderer.SetUVAnimationCycles(8.0f);
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(renderer);
    ASSERT_GE(bytes.size(), 32u);
    const float expectedValues[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < 8; ++i)
    {
        uint32_t word = 0;
        std::memcpy(&word, bytes.data() + bytes.size() - 32 + 4 * i, 4);
        float f = 0.0f;
        std::memcpy(&f, &word, 4);
        const bool isInt = i == 1 || i == 5 || i == 6;
        EXPECT_EQ(isInt ? float(int32_t(word)) : f, expectedValues[i]) << i;
    }

    // A first-version file: the cell count goes to x Tile; y Tile and cycles keep their values.
    FirstVersionLayout layout;
    test::StoredLayoutImage<FirstVersionLayout> image(layout, "ParticleRenderer");
    ParticleRenderer& target = MakeRenderer();
    target.SetUVAnimationYTile(3);
    target.SetUVAnimationCycles(2.0f);
    test::ReadObjectWithStoredTree(image.tree, image.bytes, target);
    EXPECT_EQ(target.GetUVAnimationXTile(), 4);
    EXPECT_EQ(target.GetUVAnimationYTile(), 3);
    EXPECT_EQ(target.GetUVAnimationCycles(), 2.0f);
    EXPECT_EQ(target.GetRenderMode(), 3);
    EXPECT_EQ(target.GetMaxParticleSize(), 0.75f);
    // And the current version read back through its own tree.
    ParticleRenderer& copy = MakeRenderer();
    test::ReadObjectWithStoredTree(tree, bytes, copy);
    EXPECT_EQ(copy.GetUVAnimationYTile(), 7);
    EXPECT_EQ(copy.GetUVAnimationCycles(), 8.0f);
}

TEST_F(ParticleRendererTest, BoundsFollowTheParticles)
{
    GameObject& gameObject = MakeObject("bounded", "EllipsoidParticleEmitter", "ParticleRenderer");
    ParticleEmitter& emitter = *gameObject.QueryComponent<ParticleEmitter>();
    ParticleRenderer& renderer = *gameObject.QueryComponent<ParticleRenderer>();
    emitter.SetEmit(false);
    // Nothing emitted yet: zero bounds.
    AABB world = renderer.GetWorldAABB();
    EXPECT_EQ(world.GetCenter(), Vector3f::zero);
    EXPECT_EQ(world.GetExtent(), Vector3f::zero);

    // One fast particle moving along +x at the origin, size 1.
    emitter.EmitParticle(Vector3f(0, 0, 0), Vector3f(10, 0, 0), 1.0f, 1.0f, ColorRGBA32(255, 255, 255, 255), 0.0f, 0.0f);
    // As the last update left the summary: world-space particles, of size 1 at most.
    emitter.GetInfo().maxParticleSize = 1.0f;
    emitter.GetInfo().useWorldSpace = true;
    struct Row
    {
        int32_t mode;
        float minX;
        float maxX;
    };
    // Mode 3: the tail 2 * 1 / 10 + 0.5 seconds back, at x = -7, inside; mode 1 adds nothing.
    const float grow = 0.70710677f;
    const Row rows[] = {{3, -7.0f - grow, grow}, {1, -grow, grow}, {0, -grow, grow}};
    for (const Row& row : rows)
    {
        renderer.SetRenderMode(ParticleRenderMode(row.mode));
        renderer.SetVelocityScale(0.5f);
        Vector3f minimum;
        Vector3f maximum;
        ParticleRenderer::GetParticleBounds(renderer, emitter, minimum, maximum);
        EXPECT_NEAR(minimum.x, row.minX, 1e-5f) << row.mode;
        EXPECT_NEAR(maximum.x, row.maxX, 1e-5f) << row.mode;
        EXPECT_NEAR(maximum.y, grow, 1e-6f) << row.mode;
    }
    // Through the transform sync: world bounds of a moved object hold the world-space particles.
    renderer.SetRenderMode(kParticleRenderStretched);
    gameObject.QueryTransform()->SetPosition(Vector3f(100, 0, 0));
    renderer.MarkBoundsDirty();
    world = renderer.GetWorldAABB();
    EXPECT_NEAR(world.GetCenter().x - world.GetExtent().x, -7.0f - grow, 1e-4f);
    EXPECT_NEAR(world.GetCenter().x + world.GetExtent().x, grow, 1e-4f);
    const AABB local = renderer.GetLocalAABB();
    EXPECT_NEAR(local.GetCenter().x, world.GetCenter().x - 100.0f, 1e-3f);
    // Local particles: the same box carried by the object's matrix.
    emitter.GetInfo().useWorldSpace = false;
    renderer.MarkBoundsDirty();
    world = renderer.GetWorldAABB();
    EXPECT_NEAR(world.GetCenter().x - world.GetExtent().x, 100.0f - 7.0f - grow, 1e-4f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
