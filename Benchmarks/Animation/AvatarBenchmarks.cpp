// The avatar asset's blob replacement and repair. SetAsset (its size pass, the blob writer into
// a reserved buffer and the copy into the arena) runs beside the two copies of its bytes that
// writing into a buffer and copying into the arena take at the least, with one memcpy for scale;
// CheckConsistency rebuilds the human node map of a humanoid whose skeleton carries accessories,
// one linear search per human node, timed alone.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuilder.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Tests/Fixtures/HumanoidHierarchy.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr size_t kNodeCount = 200;

// The humanoid with accessories hanging from its prop up to 200 transforms, every one named in
// the skeleton: an avatar of 200 nodes.
bool BuildAvatarOf200Nodes(test::BuiltAvatar& avatar)
{
    test::TransformTree tree;
    test::BuildHumanoid(tree);
    int32_t parent = tree.Find("Prop");
    for (size_t k = 0; tree.nodes.size() < kNodeCount; ++k)
        parent = tree.Add("Accessory" + std::to_string(k), k % 4 == 0 ? tree.Find("Prop") : parent, Vector3f(0.0f, 0.01f, 0.0f));
    const HumanDescription description = test::HumanoidDescription(tree);
    return AvatarBuilder::BuildAvatar(avatar, tree.Root(), description, {kAvatarTypeHuman, true}).empty() && avatar.Constant() != nullptr;
}

void BM_AvatarSetAssetMorix(benchmark::State& state)
{
    test::BuiltAvatar source;
    if (!BuildAvatarOf200Nodes(source))
    {
        state.SkipWithError("the avatar did not build");
        return;
    }
    Avatar avatar(kMemTempAlloc);
    for (auto _ : state)
    {
        // The avatar's own table: the blob alone is replaced.
        avatar.SetAsset(*source.Constant(), avatar.GetTOS());
        benchmark::DoNotOptimize(avatar.GetAsset());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * source.avatar.GetAvatarSize());
    state.counters["nodes"] = double(source.Constant()->m_AvatarSkeleton->m_Count);
}

// What the replacement asks at the least: the image written into a temporary buffer of its
// length, then copied into fresh arena storage; here both are a copy of the finished bytes.
void BM_AvatarSetAssetPeer(benchmark::State& state)
{
    test::BuiltAvatar source;
    if (!BuildAvatarOf200Nodes(source))
    {
        state.SkipWithError("the avatar did not build");
        return;
    }
    const size_t size = source.avatar.GetAvatarSize();
    void* arena = nullptr;
    for (auto _ : state)
    {
        std::free(arena);
        void* buffer = std::malloc((size + 15) & ~size_t(15));
        std::memcpy(buffer, source.Constant(), size);
        benchmark::DoNotOptimize(buffer);
        arena = std::malloc(size);
        std::memcpy(arena, buffer, size);
        std::free(buffer);
        benchmark::DoNotOptimize(arena);
        benchmark::ClobberMemory();
    }
    std::free(arena);
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

// The physical limit, for scale: one copy of the bytes.
void BM_AvatarSetAssetCopy(benchmark::State& state)
{
    test::BuiltAvatar source;
    if (!BuildAvatarOf200Nodes(source))
    {
        state.SkipWithError("the avatar did not build");
        return;
    }
    const size_t size = source.avatar.GetAvatarSize();
    std::vector<unsigned char> target(size);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.Constant(), size);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

void BM_AvatarCheckConsistency(benchmark::State& state)
{
    test::BuiltAvatar avatar;
    if (!BuildAvatarOf200Nodes(avatar))
    {
        state.SkipWithError("the avatar did not build");
        return;
    }
    AvatarConstant* constant = const_cast<AvatarConstant*>(avatar.Constant());
    int64_t repairs = 0;
    for (auto _ : state)
    {
        // A map of another length is rebuilt whole each time; every repair takes fresh arena room,
        // so the blob is replaced now and then outside the timing.
        constant->m_HumanSkeletonIndexCount = 0;
        avatar.avatar.CheckConsistency();
        benchmark::DoNotOptimize(constant->m_HumanSkeletonIndexArray.Get());
        if (++repairs % 4096 == 0)
        {
            state.PauseTiming();
            avatar.avatar.SetAsset(*avatar.Constant(), avatar.names);
            constant = const_cast<AvatarConstant*>(avatar.Constant());
            state.ResumeTiming();
        }
    }
    state.counters["human nodes"] = double(constant->m_Human->m_Skeleton->m_Count);
    state.counters["avatar nodes"] = double(constant->m_AvatarSkeleton->m_Count);
}
} // namespace

BENCHMARK(BM_AvatarSetAssetMorix)->Name("BM_AvatarSetAsset/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AvatarSetAssetPeer)->Name("BM_AvatarSetAsset/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AvatarSetAssetCopy)->Name("BM_AvatarSetAsset/Copy")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AvatarCheckConsistency)->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
