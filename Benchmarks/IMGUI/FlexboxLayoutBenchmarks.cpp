// BM_FlexboxLayout1000: a 1,000-node flexbox tree (a row of 9 columns of 10 rows of 10 growing
// leaves) laid out after a change of the root's width, every node's box read back. Morix: C#
// (Managed/Benchmarks/FlexboxLayouts.cs) does it through the layout's internal calls; Peer: the
// same tree laid out and read natively, so the ratio is what the internal calls cost.
// BM_FlexboxLayoutYoga1000: the native layout against Yoga's JavaScript build (node, the test
// peer, its own timing of the same work), printed for scale; the row skips, saying why, when
// the peer cannot be had.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/IMGUI/Flexbox/FlexLayout.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

struct NativeTree
{
    std::vector<CSSNode*> nodes;
};

NativeTree BuildNativeTree()
{
    NativeTree tree;
    CSSNode* root = CSSNodeNew();
    tree.nodes.push_back(root);
    CSSNodeStyleSetFlexDirection(root, kCSSFlexDirectionRow);
    CSSNodeStyleSetHeight(root, 400.0f);
    for (uint32_t c = 0; c < 9; ++c)
    {
        CSSNode* column = CSSNodeNew();
        tree.nodes.push_back(column);
        CSSNodeStyleSetFlexGrow(column, 1.0f);
        CSSNodeStyleSetPadding(column, kCSSEdgeAll, 2.0f);
        CSSNodeInsertChild(root, column, c);
        for (uint32_t r = 0; r < 10; ++r)
        {
            CSSNode* row = CSSNodeNew();
            tree.nodes.push_back(row);
            CSSNodeStyleSetFlexDirection(row, kCSSFlexDirectionRow);
            CSSNodeStyleSetJustifyContent(row, kCSSJustifySpaceBetween);
            CSSNodeStyleSetHeight(row, 30.0f);
            CSSNodeInsertChild(column, row, r);
            for (uint32_t l = 0; l < 10; ++l)
            {
                CSSNode* leaf = CSSNodeNew();
                tree.nodes.push_back(leaf);
                CSSNodeStyleSetFlexGrow(leaf, 1.0f + static_cast<float>(l & 1));
                CSSNodeStyleSetMargin(leaf, kCSSEdgeHorizontal, 1.0f);
                CSSNodeInsertChild(row, leaf, l);
            }
        }
    }
    return tree;
}

float LayOutNatively(const NativeTree& tree, float width)
{
    CSSNodeStyleSetWidth(tree.nodes[0], width);
    CSSNodeCalculateLayout(tree.nodes[0], NAN, NAN, kCSSDirectionLTR);
    float sum = 0.0f;
    for (CSSNode* node : tree.nodes)
        sum += CSSNodeLayoutGetLeft(node) + CSSNodeLayoutGetTop(node) + CSSNodeLayoutGetWidth(node) + CSSNodeLayoutGetHeight(node);
    return sum;
}

const NativeTree& GetNativeTree()
{
    return bench::RowValue([] { return BuildNativeTree(); },
                           [](NativeTree& tree) {
                               for (auto node = tree.nodes.rbegin(); node != tree.nodes.rend(); ++node)
                                   CSSNodeFreeInternal(*node);
                           });
}

struct ManagedTree
{
    MonoMethod* layout = nullptr;
    MonoMethod* free = nullptr;
};

const ManagedTree& GetManagedTree(benchmark::State& state)
{
    const ManagedTree& tree = bench::RowValue(
        [] {
            ManagedTree made;
            MonoClass* klass = bench::FindBenchmarkClass("FlexboxLayouts");
            if (klass == nullptr)
                return made;
            MonoMethod* build = g_ScriptingRuntime.mono_class_get_method_from_name(klass, "Build", 0);
            MonoObject* exception = nullptr;
            if (build == nullptr || g_ScriptingRuntime.mono_runtime_invoke(build, nullptr, nullptr, &exception) == nullptr ||
                exception != nullptr)
                return made;
            made.layout = g_ScriptingRuntime.mono_class_get_method_from_name(klass, "Layout", 1);
            made.free = g_ScriptingRuntime.mono_class_get_method_from_name(klass, "Free", 0);
            return made;
        },
        [](ManagedTree& made) {
            MonoObject* exception = nullptr;
            if (made.free != nullptr)
                g_ScriptingRuntime.mono_runtime_invoke(made.free, nullptr, nullptr, &exception);
        });
    if (tree.layout == nullptr)
        state.SkipWithError("the scripting runtime or the benchmark scripts are missing");
    return tree;
}

void FlexboxLayoutMorix(benchmark::State& state)
{
    const ManagedTree& tree = GetManagedTree(state);
    if (tree.layout == nullptr)
        return;
    int i = 0;
    for (auto _ : state)
    {
        float width = (i++ & 1) == 0 ? 900.0f : 901.0f;
        void* arguments[] = {&width};
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(g_ScriptingRuntime.mono_runtime_invoke(tree.layout, nullptr, arguments, &exception));
    }
    state.counters["nodes"] = 1000;
}

void FlexboxLayoutPeer(benchmark::State& state)
{
    const NativeTree& tree = GetNativeTree();
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(LayOutNatively(tree, (i++ & 1) == 0 ? 900.0f : 901.0f));
    state.counters["nodes"] = 1000;
}

void FlexboxLayoutYogaNative(benchmark::State& state)
{
    const NativeTree& tree = GetNativeTree();
    // The peer's nodes snap to whole points (its default point scale factor), so ours do too.
    CSSLayoutSetExperimentalFeatureEnabled(kCSSExperimentalFeatureRounding, 1);
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(LayOutNatively(tree, (i++ & 1) == 0 ? 900.0f : 901.0f));
    CSSLayoutSetExperimentalFeatureEnabled(kCSSExperimentalFeatureRounding, 0);
    state.counters["nodes"] = 1000;
}

// Yoga's own timing of the same layout, from one run of the peer before the row's loop.
void FlexboxLayoutYogaPeer(benchmark::State& state)
{
    const double nanoseconds = bench::RowValue(
        [] {
            const char* cache = std::getenv("MORIX_FLEXBOX_PEER_CACHE");
            const std::string output =
                test::CommandOutput((cache != nullptr ? std::string("MORIX_FLEXBOX_PEER_CACHE='") + cache + "' " : std::string()) +
                                    "/usr/bin/python3 " MORIX_FLEXBOX_PEER_SCRIPT " time 200 2>/dev/null");
            return std::strtod(output.c_str(), nullptr);
        },
        [](double&) {});
    if (!(nanoseconds > 0.0))
    {
        state.SkipWithError("Yoga's JavaScript build could not be had (no node or no network for its first fetch)");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(nanoseconds * 1e-9);
    state.counters["nodes"] = 1000;
}
} // namespace

BENCHMARK(FlexboxLayoutMorix)->Name("BM_FlexboxLayout1000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(FlexboxLayoutPeer)->Name("BM_FlexboxLayout1000/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(FlexboxLayoutYogaNative)->Name("BM_FlexboxLayoutYoga1000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(FlexboxLayoutYogaPeer)->Name("BM_FlexboxLayoutYoga1000/Peer")->UseManualTime()->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
