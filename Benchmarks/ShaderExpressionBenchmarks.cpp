// The bind-time work of the shader expression language: eight programs of the form Vulkan GPU
// programs carry (a constant compared with a literal through "equals", a swizzled flag, "&&")
// evaluated over one environment into a specialisation mask, beside the same logic written in
// C++.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Runtime/Foundation/Memory/MemoryLabel.h"
#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/GfxDevice/vulkan/Expressions/ExpressionEvaluation.h"
#include "Runtime/GfxDevice/vulkan/Expressions/ExpressionProgram.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kProgramCount = 8;

// "equals" as the built-in is defined: the "==" of its first two arguments.
class EqualsBuiltin final : public ExpressionFunction
{
public:
    ExpressionValue Call(const ExpressionValue (&arguments)[4]) override
    {
        return EvaluateExpressionBinaryOp(ExpressionOp::OpEqual, arguments[0], arguments[1]);
    }
};

struct ExpressionSet
{
    ExpressionSet()
    {
        for (int i = 0; i < kProgramCount; ++i)
        {
            char text[96];
            std::snprintf(text, sizeof(text), "equals(_Mode%d, %d) && _Flags%d.%c", i, i % 3, i % 2, "xyzw"[i % 4]);
            programs.push_back(std::make_unique<ExpressionProgram>(String(text), kMemUtility));
            if (!programs.back()->Parse(names, nullptr))
                std::abort();
        }
        environment.Resize(names.size());
        for (int i = 0; i < kProgramCount; ++i)
        {
            char name[16];
            std::snprintf(name, sizeof(name), "_Mode%d", i);
            ExpressionValue mode = ExpressionValue::FromInt(i % 2 == 0 ? i % 3 : 7);
            environment.values[static_cast<size_t>(names.Find(name))] = mode;
        }
        for (int i = 0; i < 2; ++i)
        {
            char name[16];
            std::snprintf(name, sizeof(name), "_Flags%d", i);
            ExpressionValue flags = ExpressionValue::Cleared(ExpressionType::Bool, 4);
            for (int c = 0; c < 4; ++c)
                flags.SetBool(static_cast<size_t>(c), static_cast<uint8_t>((c + i) & 1));
            environment.values[static_cast<size_t>(names.Find(name))] = flags;
        }
        environment.functions[static_cast<size_t>(names.Find("equals"))] = &equals;
    }

    ExpressionNameTable names;
    ExpressionEnvironment environment;
    EqualsBuiltin equals;
    std::vector<std::unique_ptr<ExpressionProgram>> programs;
};

void ShaderExpressionMaskMorix(benchmark::State& state)
{
    ExpressionSet set;
    for (auto _ : state)
    {
        uint64_t mask = 0;
        for (int j = 0; j < kProgramCount; ++j)
            mask |= static_cast<uint64_t>(set.programs[static_cast<size_t>(j)]->Evaluate(set.environment).data[0]) << j;
        benchmark::DoNotOptimize(mask);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kProgramCount);
}

// The same eight conditions over the same values, as a back end without the language would
// write them: the constants read from their records, compared and combined directly.
void ShaderExpressionMaskPeer(benchmark::State& state)
{
    int32_t modes[kProgramCount];
    uint8_t flags[2][4];
    for (int i = 0; i < kProgramCount; ++i)
        modes[i] = i % 2 == 0 ? i % 3 : 7;
    for (int i = 0; i < 2; ++i)
        for (int c = 0; c < 4; ++c)
            flags[i][c] = static_cast<uint8_t>((c + i) & 1);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(modes);
        benchmark::DoNotOptimize(flags);
        uint64_t mask = 0;
        for (int j = 0; j < kProgramCount; ++j)
            mask |= static_cast<uint64_t>(modes[j] == j % 3 && flags[j % 2][j % 4] != 0) << j;
        benchmark::DoNotOptimize(mask);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kProgramCount);
}
} // namespace

BENCHMARK(ShaderExpressionMaskMorix)->Name("BM_ShaderExpressionMask/Morix");
BENCHMARK(ShaderExpressionMaskPeer)->Name("BM_ShaderExpressionMask/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
