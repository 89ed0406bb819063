// When a forward entry continues the previous render state: every rule that breaks it, the
// light-block tolerance and the instancing bits of lightmapped entries.
#include "Runtime/Rendering/Drawing/ForwardDrawState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Runtime/Rendering/Drawing/ForwardPassEntry.h"
#include "Runtime/Rendering/Lighting/ForwardLights.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A block of the given lights laid out as the block builder lays it out.
class TestBlock
{
public:
    // The storage is counted in 8-byte words so that the pointers in the block are aligned; the
    // division rounds down and the extra word covers the remainder, so 20 bytes give 20 / 8 + 1 =
    // 3 words. The vector zero-fills them, which leaves the harmonics at 0. The first pixelCount
    // lights are pixel lights and the rest vertex lights.
    explicit TestBlock(std::vector<const VisibleLight*> lights, int32_t pixelCount)
        : m_Bytes(ForwardLightsBlock::GetByteSize(static_cast<int32_t>(lights.size())) / 8 + 1)
    {
        ForwardLightsBlock& block = Get();
        block.pixelLightCount = pixelCount;
        block.vertexLightCount = static_cast<int32_t>(lights.size()) - pixelCount;
        block.pixelFade = 1.0f;
        block.vertexFade = 1.0f;
        // The accessor returns pointers meant for reading; the cast lets the test fill the array,
        // which lies in its own writable storage.
        auto** out = const_cast<const VisibleLight**>(block.GetLights());
        for (size_t i = 0; i < lights.size(); ++i)
        {
            out[i] = lights[i];
            block.GetOcclusion()[i] = 1.0f;
        }
    }
    // The reference stays valid while the TestBlock lives, as nothing resizes the vector after
    // construction.
    ForwardLightsBlock& Get() { return *reinterpret_cast<ForwardLightsBlock*>(m_Bytes.data()); }

private:
    std::vector<uint64_t> m_Bytes;
};

TEST(ForwardDrawState, EachRuleBreaksContinuation)
{
    VisibleLight lightA;
    VisibleLight lightB;
    TestBlock blockA({&lightA, &lightB}, 1);
    TestBlock sameAsA({&lightA, &lightB}, 1);
    TestBlock swapped({&lightB, &lightA}, 1);
    TestBlock nearA({&lightA, &lightB}, 1);
    // Half the tolerance away from 0. The fade below it rounds to about 1 + 4.8e-7 in a float,
    // which is also within 1e-6.
    nearA.Get().sh[3] = 5e-7f;
    nearA.Get().pixelFade = 1.0f + 5e-7f;
    TestBlock farA({&lightA, &lightB}, 1);
    farA.Get().sh[3] = 2e-6f;
    TestBlock fadedA({&lightA, &lightB}, 1);
    // Index 1 is the vertex light here, so occlusion has to be compared beyond the pixel lights.
    fadedA.Get().GetOcclusion()[1] = 0.5f;
    // Still two lights in the same order, but split 2 + 0 instead of 1 + 1.
    TestBlock otherCounts({&lightA, &lightB}, 2);

    // Made-up addresses that serve only as distinct identities; there is no object behind them to
    // read.
    auto* material = reinterpret_cast<const SharedMaterialData*>(0x100);
    auto* pass = reinterpret_cast<const ShaderPass*>(0x200);
    const ForwardDrawStateKey base{material, pass, 3, 0xFFFFFFFFu, &blockA.Get(), false};
    struct Row
    {
        const char* rule;
        // The parameters are the previous key, the current key, the open batch, the node's
        // instancing flags, the entry's flags and the property block hash, in that order.
        std::function<void(ForwardDrawStateKey&, ForwardDrawStateKey&, ForwardOpenBatch&, int32_t&, uint32_t&, uint32_t&)> change;
        bool continues;
    };
    const Row rows[] = {
        {"nothing differs", [](auto&, auto&, auto&, auto&, auto&, auto&) {}, true},
        {"same lights in another block", [&](auto&, auto& b, auto&, auto&, auto&, auto&) { b.lightBlock = &sameAsA.Get(); }, true},
        {"values within 1e-6", [&](auto&, auto& b, auto&, auto&, auto&, auto&) { b.lightBlock = &nearA.Get(); }, true},
        {"harmonics beyond 1e-6", [&](auto&, auto& b, auto&, auto&, auto&, auto&) { b.lightBlock = &farA.Get(); }, false},
        {"light occlusion", [&](auto&, auto& b, auto&, auto&, auto&, auto&) { b.lightBlock = &fadedA.Get(); }, false},
        {"light order", [&](auto&, auto& b, auto&, auto&, auto&, auto&) { b.lightBlock = &swapped.Get(); }, false},
        {"light counts", [&](auto&, auto& b, auto&, auto&, auto&, auto&) { b.lightBlock = &otherCounts.Get(); }, false},
        {"previous additive", [](auto& a, auto&, auto&, auto&, auto&, auto&) { a.forwardAdd = true; }, false},
        {"current additive", [](auto&, auto& b, auto&, auto&, auto&, auto&) { b.forwardAdd = true; }, false},
        {"material", [](auto&, auto& b, auto&, auto&, auto&, auto&) { b.material = nullptr; }, false},
        {"pass", [](auto&, auto& b, auto&, auto&, auto&, auto&) { b.pass = nullptr; }, false},
        {"sub-shader word", [](auto&, auto& b, auto&, auto&, auto&, auto&) { b.subShaderWord |= kSubShaderWordMirrored; }, false},
        {"lightmap indices", [](auto&, auto& b, auto&, auto&, auto&, auto&) { b.lightmapIndices = 2; }, false},
        {"property block", [](auto&, auto&, auto&, auto&, auto&, uint32_t& hash) { hash = 9; }, false},
        {"property block, compatible instancing",
         [](auto&, auto&, ForwardOpenBatch& batch, auto&, auto&, uint32_t& hash) {
             // Differs from the batch's hash of 4, which alone would break the state; compatible
             // instancing lifts that rule.
             hash = 9;
             batch.compatibleInstancing = true;
         },
         true},
        {"instancing bits of an instanced batch",
         [](auto&, auto&, ForwardOpenBatch& batch, int32_t& flags, auto&, auto&) {
             batch.instanced = true;
             flags = 2;
         },
         false},
        {"instancing bit 1 of a lightmapped entry counts as clear",
         [](auto&, auto&, ForwardOpenBatch& batch, int32_t& flags, uint32_t& entry, auto&) {
             // With bit 1 ignored, flags of 2 count as 0 and match the batch, whose bits were left
             // at their default.
             batch.instanced = true;
             flags = 2;
             entry = kForwardPassLightmappedOrProbeLit;
         },
         true},
        {"instancing bit 2 of a lightmapped entry counts",
         [](auto&, auto&, ForwardOpenBatch& batch, int32_t& flags, uint32_t& entry, auto&) {
             // Only bit 1 is ignored for a lightmapped entry, so 4 stays 4 and differs from the
             // batch.
             batch.instanced = true;
             flags = 4;
             entry = kForwardPassLightmappedOrProbeLit;
         },
         false},
        {"instancing bits without an instanced batch", [](auto&, auto&, auto&, int32_t& flags, auto&, auto&) { flags = 6; }, true},
    };
    for (const Row& row : rows)
    {
        // Every row starts from fresh copies in which nothing differs, both hashes being 4, so a
        // break can come only from the row's own change.
        ForwardDrawStateKey previous = base;
        ForwardDrawStateKey current = base;
        ForwardOpenBatch batch;
        batch.propertyBlockHash = 4;
        int32_t nodeFlags = 0;
        uint32_t entryFlags = 0;
        uint32_t hash = 4;
        row.change(previous, current, batch, nodeFlags, entryFlags, hash);
        EXPECT_EQ(ForwardEntryContinues(previous, current, entryFlags, nodeFlags, hash, batch), row.continues) << row.rule;
    }
}

TEST(ForwardDrawState, SubShaderWordPacksIndexMirroringFadeSignAndShadows)
{
    EXPECT_EQ(MakeForwardSubShaderWord(3, 0, 0.5f, false), 3u);
    // The extra low bit in the transform flags must not leak into the word, and a fade of exactly
    // 0 does not count as negative.
    EXPECT_EQ(MakeForwardSubShaderWord(3, kTransformMirroredBit | 1, 0.0f, false), 3u | kSubShaderWordMirrored);
    EXPECT_EQ(MakeForwardSubShaderWord(2, 1, -0.25f, true), 2u | kSubShaderWordNegativeFade | kSubShaderWordReceivesShadows);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
