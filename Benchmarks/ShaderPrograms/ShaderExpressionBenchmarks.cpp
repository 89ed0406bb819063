// The bind-time work of the shader expression language: eight programs of the form Vulkan GPU
// programs carry (a constant compared with a literal through "equals", a swizzled flag, "&&")
// evaluated over one environment into a specialisation mask, beside the same logic written in
// C++. And the load-time work: parsing a generated 10 kB expression, and 10 kB of the hostile
// text that once split the parser's stacks (long runs of unary minus under chains of
// swizzles), each beside a plain pass of the scanner over the same text, per token.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionEvaluation.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionProgram.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionScanner.h"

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
constexpr size_t kParsedTextBytes = 10 * 1024;

// A program as a shader compiler might write a long condition: calls, swizzles, casts,
// comparisons and logic over constants, joined by "&&" and "||" until the text reaches 10 kB.
std::string GeneratedExpression()
{
    static const char* const kTerms[] = {
        "equals(_Mode%u, %u)",
        "_Flags%u.x",
        "(float)_Scale%u.y * 2.5 > _Limit%u - 1.5",
        "!(_Count%u < %u)",
        "(_Color%u.xyz == _Tint%u.zyx)",
        "-_Offset%u.w >= 0.25",
        "(int)_Steps%u + %u != 7",
        "max(_A%u, _B%u).x <= 1.0",
    };
    std::string text;
    uint32_t state = 12345;
    while (text.size() < kParsedTextBytes)
    {
        state = state * 1664525u + 1013904223u;
        char term[64];
        std::snprintf(term, sizeof(term), kTerms[(state >> 8) % 8], (state >> 12) % 10, (state >> 16) % 5);
        if (!text.empty())
            text += (state >> 20) % 3 == 0 ? " || " : " && ";
        text += term;
    }
    return text;
}

// The pattern of the texts that took the stack-splitting parser hundreds of milliseconds: 60
// unary minus signs, a name and 38 swizzles, repeated under "*" and "+" up to 10 kB.
std::string HostileExpression()
{
    std::string unit = std::string(60, '-') + "a";
    for (int i = 0; i < 38; ++i)
        unit += ".x";
    std::string text = unit;
    while (text.size() < kParsedTextBytes)
        text += (text.size() / unit.size()) % 2 == 0 ? " * " + unit : " + " + unit;
    return text;
}

size_t CountTokens(const std::string& text)
{
    ExpressionScanner* scanner = ExpressionScanSource(text.data(), text.size(), nullptr);
    ExpressionTokenValue value;
    size_t tokens = 0;
    while (ExpressionScanToken(scanner, &value) != ExpressionToken::End)
        ++tokens;
    ExpressionScanDestroy(scanner);
    return tokens;
}

// Time per token: the counter is the token count, as an inverted rate.
void ReportPerToken(benchmark::State& state, size_t tokens)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(tokens));
    state.counters["s_per_token"] =
        benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ParseText(benchmark::State& state, const std::string& source)
{
    const String text(source.data(), source.size());
    const size_t tokens = CountTokens(source);
    for (auto _ : state)
    {
        ExpressionNameTable names;
        ExpressionProgram program(text, kMemUtility);
        if (!program.Parse(names, nullptr))
            std::abort();
        benchmark::DoNotOptimize(program.GetContext());
    }
    ReportPerToken(state, tokens);
}

// The peer: the scanner alone over the same text, the least any parse must do.
void ScanText(benchmark::State& state, const std::string& source)
{
    const size_t tokens = CountTokens(source);
    for (auto _ : state)
        benchmark::DoNotOptimize(CountTokens(source));
    ReportPerToken(state, tokens);
}

void ShaderExpressionParseMorix(benchmark::State& state) { ParseText(state, GeneratedExpression()); }

void ShaderExpressionParsePeer(benchmark::State& state) { ScanText(state, GeneratedExpression()); }

void ShaderExpressionParseHostileMorix(benchmark::State& state) { ParseText(state, HostileExpression()); }

void ShaderExpressionParseHostilePeer(benchmark::State& state) { ScanText(state, HostileExpression()); }
} // namespace

BENCHMARK(ShaderExpressionMaskMorix)->Name("BM_ShaderExpressionMask/Morix");
BENCHMARK(ShaderExpressionMaskPeer)->Name("BM_ShaderExpressionMask/Peer");
BENCHMARK(ShaderExpressionParseMorix)->Name("BM_ShaderExpressionParse10kB/Morix");
BENCHMARK(ShaderExpressionParsePeer)->Name("BM_ShaderExpressionParse10kB/Peer");
BENCHMARK(ShaderExpressionParseHostileMorix)->Name("BM_ShaderExpressionParseHostile10kB/Morix");
BENCHMARK(ShaderExpressionParseHostilePeer)->Name("BM_ShaderExpressionParseHostile10kB/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
