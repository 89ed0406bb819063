/*
 * Checks how blend shape channels turn a weight into frame factors and add the frames' deltas to
 * vertices. BlendFixture owns the source stream, the weights and the shape data, and its record
 * points into them; AddChannel appends a channel, a test then sets its weight, and Apply runs
 * ApplyBlendShapes into a new buffer. Small cases use exact numbers, one adds to the caller's own
 * four vertices, and the last compares random channels with dense arrays summed in the test.
 */
#include "Runtime/GraphicsAssets/Skinning/BlendShapeApplication.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/GfxDevice/Geometry/SkinningRecord.h"
#include "Runtime/GraphicsAssets/Mesh/BlendShapeData.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Vertices of position, normal and tangent (40 bytes), all zero but tangent w = -1.
constexpr int32_t kBlendStride = 40;

// The record holds raw pointers into the other members, so a fixture has to stay where it was
// built: a copy would carry a record that still points into the first one.
struct BlendFixture
{
    uint32_t vertexCount;
    std::vector<float> source;
    std::vector<float> weights;
    BlendShapeData data;
    SkinningRecord record;

    explicit BlendFixture(uint32_t vertices) : vertexCount(vertices), source(size_t(vertices) * 10, 0.0f)
    {
        for (uint32_t v = 0; v < vertices; ++v)
            source[v * 10 + 9] = -1.0f;
        record.sourceVertices = source.data();
        record.sourceStride = kBlendStride;
        record.vertexCount = int32_t(vertices);
        record.normalOffset = 12;
        record.tangentOffset = 24;
        record.hasNormals = 1;
        record.hasTangents = 1;
        record.blendShapeData = &data;
    }

    // A channel of frames at the given full weights; frame k moves the listed vertices by
    // delta(k) in position, normal and tangent.
    void AddChannel(std::initializer_list<float> fullWeights, std::initializer_list<uint32_t> vertices, float scale = 1.0f,
                    bool normals = true, bool tangents = true)
    {
        MeshBlendShapeChannel channel;
        channel.frameIndex = int32_t(data.shapes.size());
        channel.frameCount = int32_t(fullWeights.size());
        int k = 0;
        for (float full : fullWeights)
        {
            MeshBlendShape frame;
            frame.firstVertex = uint32_t(data.vertices.size());
            frame.vertexCount = uint32_t(vertices.size());
            frame.hasNormals = normals;
            frame.hasTangents = tangents;
            for (uint32_t index : vertices)
            {
                BlendShapeVertex entry;
                // With scale 1 the frames move by 1, 10 and 100, far enough apart for a sum to
                // show which frames went into it: 5.5 is half of 1 plus half of 10.
                const float d = scale * std::pow(10.0f, float(k));
                entry.vertex = Vector3f(d, 2 * d, 3 * d);
                entry.normal = Vector3f(-d, 0, 0);
                entry.tangent = Vector3f(0, 0, d);
                entry.index = index;
                data.vertices.push_back(entry);
            }
            data.shapes.push_back(frame);
            data.fullWeights.push_back(full);
            ++k;
        }
        data.channels.emplace_back(std::move(channel));
        // push_back can move the weights to a new buffer, so the record's pointer is taken again
        // for each channel. Later writes to weights[i] reach the record without this step.
        weights.push_back(0.0f);
        record.blendShapeWeights = weights.data();
        record.blendShapeCount = int32_t(weights.size());
    }

    // The 123 fill differs from the expected values, so a float that ApplyBlendShapes leaves
    // unwritten fails its comparison. Each call starts from the source again, so deltas of an
    // earlier call do not pile up.
    std::vector<float> Apply()
    {
        std::vector<float> out(source.size(), 123.0f);
        ApplyBlendShapes(record, out.data());
        return out;
    }
};

// Frames at 50, 80 and 100 moving vertex 0 by 1, 10 and 100 (times (1, 2, 3) in position):
// which frames a weight applies, and how much of each.
TEST(BlendShapes, ChannelWeightPicksFramesAndSplits)
{
    struct Case
    {
        float weight;
        float expectedX; // position x of vertex 0
    };
    // The two frames around a weight share it linearly: 65 lies (65 - 50) / 30 = 0.5 of the way
    // from 50 to 80, giving 5.5, and 90 gives 0.5 * 10 + 0.5 * 100 = 55. At 120 the same formula
    // gives frame 2 a factor of 2, capped at 1, and frame 1 a factor of -1, which is dropped.
    const Case cases[] = {
        {30.0f, 30.0f / 50.0f},                                                               // frame 0 at 0.6
        {65.0f, 0.5f * 1.0f + 0.5f * 10.0f},                                                  // frames 0 and 1 at one half
        {100.0f, 100.0f},                                                                     // frame 2 alone, frame 1 at 0
        {120.0f, 100.0f},                                                                     // frame 2 capped at 1
        {90.0f, (1.0f - (90.0f - 80.0f) / 20.0f) * 10.0f + (90.0f - 80.0f) / 20.0f * 100.0f}, // frames 1 and 2
        {0.0001f, 0.0f},                                                                      // not above the threshold
        {-40.0f, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const Case& c : cases)
    {
        BlendFixture f(2);
        f.AddChannel({50.0f, 80.0f, 100.0f}, {0});
        f.weights[0] = c.weight;
        const std::vector<float> out = f.Apply();
        EXPECT_FLOAT_EQ(out[0], c.expectedX) << "weight " << c.weight;
        EXPECT_FLOAT_EQ(out[1], 2.0f * c.expectedX) << "weight " << c.weight;
        EXPECT_FLOAT_EQ(out[3], -c.expectedX) << "normal, weight " << c.weight;
        EXPECT_FLOAT_EQ(out[8], c.expectedX) << "tangent z, weight " << c.weight;
        EXPECT_EQ(out[9], -1.0f) << "tangent w is never changed";
        for (int i = 10; i < 20; ++i)
            EXPECT_EQ(out[i], f.source[i]) << "vertex 1 is not listed";
    }
}

// With one frame the factor is the weight over the full weight: 150 / 100 is capped at 1, and 25 /
// 100 stays 0.25.
TEST(BlendShapes, SingleFrameCapsAtFullWeight)
{
    BlendFixture f(1);
    f.AddChannel({100.0f}, {0});
    f.weights[0] = 150.0f;
    EXPECT_EQ(f.Apply()[0], 1.0f);
    f.weights[0] = 25.0f;
    EXPECT_EQ(f.Apply()[0], 0.25f);
}

// Tangent deltas reach the output only when the record and the frame both have normals as well as
// tangents. Each block clears one flag and reads position x, normal x and tangent z, which would
// be 1, -1 and 1 with the flags all set.
TEST(BlendShapes, NormalsAndTangentsFollowRecordAndFrame)
{
    {
        // Record without tangents: the frame's tangent deltas are ignored.
        BlendFixture f(1);
        f.record.hasTangents = 0;
        f.AddChannel({100.0f}, {0});
        f.weights[0] = 100.0f;
        const std::vector<float> out = f.Apply();
        EXPECT_EQ(out[0], 1.0f);
        EXPECT_EQ(out[3], -1.0f);
        EXPECT_EQ(out[8], 0.0f);
    }
    {
        // A frame without normals moves positions only, tangents included.
        BlendFixture f(1);
        f.AddChannel({100.0f}, {0}, 1.0f, false, true);
        f.weights[0] = 100.0f;
        const std::vector<float> out = f.Apply();
        EXPECT_EQ(out[0], 1.0f);
        EXPECT_EQ(out[3], 0.0f);
        EXPECT_EQ(out[8], 0.0f);
    }
    {
        // Record without normals: positions only.
        BlendFixture f(1);
        f.record.hasNormals = 0;
        f.AddChannel({100.0f}, {0});
        f.weights[0] = 100.0f;
        const std::vector<float> out = f.Apply();
        EXPECT_EQ(out[0], 1.0f);
        EXPECT_EQ(out[3], 0.0f);
        EXPECT_EQ(out[8], 0.0f);
    }
}

// Damaged data (an index past the vertices, a channel past the frames) changes nothing
// outside the copy.
TEST(BlendShapes, EntriesOutsideTheVerticesAreSkipped)
{
    BlendFixture f(2);
    // With two vertices, index 1 is the last valid one and 2 the first past the end. 0xFFFFFFFF
    // would become -1 in a signed comparison and slip under an upper bound.
    f.AddChannel({100.0f}, {1, 2, 0xFFFFFFFFu});
    f.weights[0] = 100.0f;
    MeshBlendShapeChannel broken;
    broken.frameIndex = 5;
    broken.frameCount = 3;
    f.data.channels.emplace_back(std::move(broken));
    f.weights.push_back(100.0f);
    f.record.blendShapeWeights = f.weights.data();
    f.record.blendShapeCount = 2;
    const std::vector<float> out = f.Apply();
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[10], 1.0f);
}

// Unlike ApplyBlendShapes, this form copies nothing from the source: it adds the deltas of four
// chosen vertices to what the arrays already hold.
TEST(BlendShapes, FourVertexFormAddsToCallerValues)
{
    BlendFixture f(10);
    f.AddChannel({50.0f, 100.0f}, {2, 5, 7});
    f.weights[0] = 75.0f; // half of each frame: 0.5 * 1 + 0.5 * 10 = 5.5
    const uint32_t indices[4] = {5, 3, 7, 2};
    // Stored by component: 0 to 3 are x, 4 to 7 y and 8 to 11 z, with lane k belonging to
    // indices[k].
    float positions[12], normals[12];
    for (int i = 0; i < 12; ++i)
    {
        positions[i] = float(i);
        normals[i] = 100.0f + float(i);
    }
    ApplyBlendShapesToFourVertices(f.record, indices, positions, normals);
    const float listed[4] = {5.5f, 0.0f, 5.5f, 5.5f};
    for (int k = 0; k < 4; ++k)
    {
        // Lane 0 is vertex 5: x goes from 0 to 5.5, y from 4 to 4 + 11 = 15 and z from 8 to 8 +
        // 16.5 = 24.5.
        EXPECT_FLOAT_EQ(positions[k], float(k) + listed[k]) << k;
        EXPECT_FLOAT_EQ(positions[4 + k], float(4 + k) + 2 * listed[k]) << k;
        EXPECT_FLOAT_EQ(positions[8 + k], float(8 + k) + 3 * listed[k]) << k;
        EXPECT_FLOAT_EQ(normals[k], 100.0f + float(k) - listed[k]) << k;
        EXPECT_FLOAT_EQ(normals[4 + k], 104.0f + float(k)) << k;
    }
}

// Random sparse channels against dense delta arrays built here, with the frame choice
// written out independently.
TEST(BlendShapes, SparseChannelsMatchDenseReference)
{
    constexpr uint32_t kVertices = 300;
    constexpr int kChannels = 1000;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    BlendFixture f(kVertices);
    for (uint32_t i = 0; i < f.source.size(); ++i)
        if (i % 10 != 9)
            f.source[i] = unit(random);
    std::vector<float> expected = f.source;
    for (int c = 0; c < kChannels; ++c)
    {
        MeshBlendShapeChannel channel;
        channel.frameIndex = int32_t(f.data.shapes.size());
        channel.frameCount = 1 + int32_t(random() % 3);
        std::vector<std::vector<float>> dense(channel.frameCount, std::vector<float>(kVertices * 10, 0.0f));
        std::vector<float> full;
        float at = 0.0f;
        for (int k = 0; k < channel.frameCount; ++k)
        {
            // Steps of 10 to 59 keep the full weights strictly rising, so the division by their
            // difference below is never by zero.
            at += 10.0f + float(random() % 50);
            full.push_back(at);
            MeshBlendShape frame;
            frame.firstVertex = uint32_t(f.data.vertices.size());
            frame.hasNormals = random() % 4 != 0;
            frame.hasTangents = random() % 2 != 0;
            for (uint32_t v = 0; v < kVertices; ++v)
            {
                if (random() % 20 != 0)
                    continue;
                BlendShapeVertex e;
                e.vertex = Vector3f(unit(random), unit(random), unit(random));
                e.normal = Vector3f(unit(random), unit(random), unit(random));
                e.tangent = Vector3f(unit(random), unit(random), unit(random));
                e.index = v;
                f.data.vertices.push_back(e);
                for (int i = 0; i < 3; ++i)
                {
                    dense[k][v * 10 + i] = e.vertex[i];
                    // The entry keeps its random normal and tangent even when the frame's flags
                    // are off, while the reference holds zero there, so code that ignored a flag
                    // would differ.
                    dense[k][v * 10 + 3 + i] = frame.hasNormals ? e.normal[i] : 0.0f;
                    dense[k][v * 10 + 6 + i] = frame.hasNormals && frame.hasTangents ? e.tangent[i] : 0.0f;
                }
            }
            frame.vertexCount = uint32_t(f.data.vertices.size()) - frame.firstVertex;
            f.data.shapes.push_back(frame);
            f.data.fullWeights.push_back(at);
        }
        f.data.channels.emplace_back(std::move(channel));
        // A third of the channels rest at zero. The others spread 20 either way around 0.6 of the
        // last full weight: for a single frame at 10 that is -14 to 26, below zero as well as past
        // the end.
        const float w = random() % 3 == 0 ? 0.0f : unit(random) * 20.0f + full.back() * 0.6f;
        f.weights.push_back(w);

        // Frame weights: below the first or a single frame scales frame 0; otherwise the
        // pair around w, each weight capped at 1 and dropped when not above 0.0001.
        std::vector<float> frameWeight(full.size(), 0.0f);
        if (w > 0.0001f)
        {
            if (w < full[0] || full.size() == 1)
                frameWeight[0] = w / full[0];
            else
            {
                // j stops at the second last frame at most, so a weight past the end stays with
                // the last pair. With full weights 10 and 30 and w = 35, t is 25 / 20 = 1.25:
                // frame 0 gets -0.25 and is dropped below, frame 1 is capped at 1.
                size_t j = 0;
                while (j + 2 < full.size() && w > full[j + 1])
                    ++j;
                const float t = (w - full[j]) / (full[j + 1] - full[j]);
                frameWeight[j] = 1.0f - t;
                frameWeight[j + 1] = t;
            }
        }
        for (size_t k = 0; k < full.size(); ++k)
        {
            if (!(frameWeight[k] > 0.0001f))
                continue;
            const float v = std::min(frameWeight[k], 1.0f);
            for (size_t i = 0; i < expected.size(); ++i)
                if (dense[k][i] != 0.0f)
                    expected[i] += dense[k][i] * v;
        }
    }
    f.record.blendShapeWeights = f.weights.data();
    f.record.blendShapeCount = kChannels;
    const std::vector<float> out = f.Apply();
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], expected[i], 1e-4f) << "float " << i;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
