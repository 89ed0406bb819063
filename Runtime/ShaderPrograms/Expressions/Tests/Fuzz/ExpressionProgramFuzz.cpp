// An expression program as a damaged or hostile GPU program could carry it: the input is the
// source text. It is parsed against a fresh name table and evaluated twice over an environment
// sized to the table; a failed parse must evaluate to the empty untyped value, and every value
// a successful one produces or leaves in the environment must be well formed: bool components
// 0 or 1, the bytes past the last component clear.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Foundation/Startup/FoundationLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionEvaluation.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionProgram.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFoundationLayer);
    // The scanner writes the bytes it does not know to the standard output.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::abort();
    return 0;
}

namespace
{
bool WellFormed(const morix::ExpressionValue& value)
{
    if (value.type == morix::ExpressionType::None)
        return true;
    const uint64_t count = value.count < 4 ? value.count : 4;
    if (value.type == morix::ExpressionType::Bool)
    {
        for (size_t i = 0; i < count; ++i)
        {
            if (value.data[i] > 1)
                return false;
        }
    }
    for (size_t i = static_cast<size_t>(count * morix::ExpressionValue::ComponentWidth(value.type)); i < 16; ++i)
    {
        if (value.data[i] != 0)
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    const String source(reinterpret_cast<const char*>(data), size);
    ExpressionNameTable names;
    String errors;
    ExpressionProgram program(source, kMemUtility);
    const bool parsed = program.Parse(names, &errors);
    if (parsed != program.IsParsed() || (!parsed && errors.empty()))
        std::abort();

    ExpressionEnvironment environment;
    environment.Resize(names.size());
    const ExpressionValue first = program.Evaluate(environment);
    if (!parsed)
    {
        static const uint8_t kZeros[16] = {};
        if (first.type != ExpressionType::None || first.count != 0 || std::memcmp(first.data, kZeros, sizeof(kZeros)) != 0)
            std::abort();
        return 0;
    }
    // A second run sees the first one's assignments, as later slots of one GPU program do.
    const ExpressionValue second = program.Evaluate(environment);
    if (!WellFormed(first) || !WellFormed(second))
        std::abort();
    for (const ExpressionValue& value : environment.values)
    {
        if (!WellFormed(value))
            std::abort();
    }
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (names.Find(names[i].c_str(), names[i].length()) != static_cast<int32_t>(i))
            std::abort();
    }
    program.Destroy();
    return 0;
}
