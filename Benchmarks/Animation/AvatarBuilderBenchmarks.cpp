// A humanoid avatar built from a 120-transform hierarchy (the checks, the lists, the avatar and
// human skeletons, the human set-up and the hand-over to the avatar) beside reading the same
// avatar constant back through the binary transfer. Nothing here is hot: the ratio watches the
// one-off cost of a build against loading what it makes.

#include <benchmark/benchmark.h>

#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuilder.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Tests/Fixtures/HumanoidHierarchy.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr size_t kTransformCount = 120;

// The humanoid with accessories hanging from its prop up to 120 transforms, every one named in
// the skeleton.
void BuildRig(test::TransformTree& tree)
{
    test::BuildHumanoid(tree);
    int32_t parent = tree.Find("Prop");
    for (size_t k = 0; tree.nodes.size() < kTransformCount; ++k)
        parent = tree.Add("Accessory" + std::to_string(k), k % 4 == 0 ? tree.Find("Prop") : parent, Vector3f(0.0f, 0.01f, 0.0f));
}

void BM_AvatarBuildHumanoidMorix(benchmark::State& state)
{
    test::TransformTree tree;
    BuildRig(tree);
    const HumanDescription description = test::HumanoidDescription(tree);
    test::BuiltAvatar avatar;
    for (auto _ : state)
    {
        const String error = AvatarBuilder::BuildAvatar(avatar, tree.Root(), description, {kAvatarTypeHuman, true});
        if (!error.empty())
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(avatar.Constant());
    }
}

void BM_AvatarBuildHumanoidPeer(benchmark::State& state)
{
    test::TransformTree tree;
    BuildRig(tree);
    const HumanDescription description = test::HumanoidDescription(tree);
    test::BuiltAvatar avatar;
    if (!AvatarBuilder::BuildAvatar(avatar, tree.Root(), description, {kAvatarTypeHuman, true}).empty() || avatar.Constant() == nullptr)
    {
        state.SkipWithError("the humanoid did not build");
        return;
    }
    dynamic_array<uint8_t> stream(kMemTempAlloc);
    {
        BlockBlobAllocator scratch(kMemTempAlloc);
        MemoryStreamCacheWriter cache(stream);
        BinaryWriteTransfer transfer(kTransferOptionNone, &scratch);
        transfer.GetCacheWriter().InitWrite(cache);
        const_cast<AvatarConstant*>(avatar.Constant())->Transfer(transfer);
        transfer.GetCacheWriter().CompleteWriting();
    }
    MemoryStreamCacheReader cache(stream);
    BlockBlobAllocator allocator(kMemTempAlloc, AvatarBuilder::kMinimumBlockSize);
    for (auto _ : state)
    {
        allocator.ReleaseAll();
        AvatarConstant read;
        BinaryReadTransfer transfer(kTransferOptionNone, kMemTempAlloc, &allocator);
        transfer.GetCacheReader().InitRead(cache, 0, stream.size());
        read.Transfer(transfer);
        transfer.GetCacheReader().EndReading();
        benchmark::DoNotOptimize(read.m_Human.Get());
    }
}
} // namespace

BENCHMARK(BM_AvatarBuildHumanoidMorix)->Name("BM_AvatarBuildHumanoid/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AvatarBuildHumanoidPeer)->Name("BM_AvatarBuildHumanoid/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
