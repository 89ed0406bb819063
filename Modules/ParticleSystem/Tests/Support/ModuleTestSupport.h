#pragma once
// What the module tests share: a particle system without a game object whose store and state
// a test writes directly, settings of a MinMaxCurve described as data (set into a value and
// printed for a NumPy model the same way), and a model run whose output lines are numbers.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Gradient.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix::test
{
// A system on no game object: its modules, store and state as a module's update sees them.
class ModuleTestSystem
{
public:
    ModuleTestSystem() : m_System(ProduceForTest<ParticleSystem>()) {}
    ~ModuleTestSystem() { Object::Delete(m_System); }
    ModuleTestSystem(const ModuleTestSystem&) = delete;
    ModuleTestSystem& operator=(const ModuleTestSystem&) = delete;

    ParticleSystem& System() { return *m_System; }
    ParticleSystemModules& Modules() { return m_System->GetModules(); }
    ParticleStore& Store() { return m_System->GetParticles(); }
    ParticleSystemState& State() { return m_System->GetState(); }
    ParticleSystemSettings& Settings() { return m_System->GetSettings(); }
    // n particles, every array 0 but the speed modifier and the sizes (1).
    void Resize(size_t n)
    {
        Store().Reserve((n + 31) / 32 * 32);
        Store().Resize(n);
    }

private:
    ParticleSystem* m_System;
};

// The settings of one MinMaxCurve.
struct CurveCase
{
    int16_t mode = 0;
    float scalar = 1.0f;
    float minScalar = 1.0f;
    std::vector<Keyframe> maxKeys;
    std::vector<Keyframe> minKeys;
};

inline void SetCurveKeys(AnimationCurve& curve, const std::vector<Keyframe>& keys)
{
    curve.Assign(keys.data(), keys.data() + keys.size());
    curve.InvalidateCache();
}

// The value takes the settings: state, scalars, the curves the mode needs; polynomialReady
// rebuilt.
inline void ApplyCurveCase(const CurveCase& wanted, MinMaxCurve& value)
{
    value.minMaxState = wanted.mode;
    value.scalar = wanted.scalar;
    value.minScalar = wanted.minScalar;
    if (!wanted.maxKeys.empty())
    {
        value.EnsureMaxCurve();
        SetCurveKeys(value.maxCurve->curve, wanted.maxKeys);
    }
    if (!wanted.minKeys.empty())
    {
        value.EnsureMinCurve();
        SetCurveKeys(value.minCurve->curve, wanted.minKeys);
    }
    value.UpdatePolynomialReady();
}

inline std::string FloatText(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    return text;
}

// "mode scalar minScalar n (time value in out)* n (time value in out)*".
inline std::string CurveCaseText(const CurveCase& wanted)
{
    std::string text = std::to_string(wanted.mode) + " " + FloatText(wanted.scalar) + " " + FloatText(wanted.minScalar);
    for (const std::vector<Keyframe>* keys : {&wanted.maxKeys, &wanted.minKeys})
    {
        text += " " + std::to_string(keys->size());
        for (const Keyframe& key : *keys)
            text += " " + FloatText(key.time) + " " + FloatText(key.value) + " " + FloatText(key.inSlope) + " " + FloatText(key.outSlope);
    }
    return text;
}

// count keys over 0..1 with values and slopes in [lo, hi]; with fast, at most three keys from
// exactly 0 to exactly 1, otherwise from near 0 to near 1 with four or five keys.
inline std::vector<Keyframe> RandomKeys(std::mt19937& random, int count, float lo, float hi)
{
    std::uniform_real_distribution<float> value(lo, hi);
    std::uniform_real_distribution<float> slope(-2.0f, 2.0f);
    std::vector<Keyframe> keys;
    for (int i = 0; i < count; ++i)
    {
        Keyframe key;
        key.time = count == 1 ? 0.0f : static_cast<float>(i) / static_cast<float>(count - 1);
        if (i > 0 && i + 1 < count)
            key.time += std::uniform_real_distribution<float>(-0.1f, 0.1f)(random);
        key.value = value(random);
        key.inSlope = slope(random);
        key.outSlope = slope(random);
        keys.push_back(key);
    }
    return keys;
}

// A curve of the mode: constants in [lo, hi]; curves of keyCount keys.
inline CurveCase RandomCurveCase(std::mt19937& random, MinMaxCurveState mode, float lo, float hi, int keyCount)
{
    std::uniform_real_distribution<float> value(lo, hi);
    CurveCase wanted;
    wanted.mode = mode;
    wanted.scalar = value(random);
    wanted.minScalar = value(random);
    if (mode == kMinMaxCurveScaledCurve || mode == kMinMaxCurveCurveRange)
    {
        wanted.scalar = std::uniform_real_distribution<float>(0.5f, 2.0f)(random);
        wanted.maxKeys = RandomKeys(random, keyCount, lo, hi);
        if (mode == kMinMaxCurveCurveRange)
            wanted.minKeys = RandomKeys(random, keyCount, lo, hi);
    }
    return wanted;
}

// A gradient for a NumPy model: "gradient <mode> <colour keys> <alpha keys>", the eight keys
// r g b a, a line of the eight colour times and one of the eight alpha times.
inline std::string GradientText(const Gradient& gradient)
{
    std::string text = "gradient " + std::to_string(gradient.GetMode()) + " " + std::to_string(gradient.GetColorKeyCount()) + " " +
                       std::to_string(gradient.GetAlphaKeyCount()) + "\n";
    for (int k = 0; k < Gradient::kMaxKeys; ++k)
    {
        const ColorRGBA& key = gradient.GetKey(k);
        text += FloatText(key.r) + " " + FloatText(key.g) + " " + FloatText(key.b) + " " + FloatText(key.a) + "\n";
    }
    for (int kind = 0; kind < 2; ++kind)
    {
        for (int k = 0; k < Gradient::kMaxKeys; ++k)
            text += std::to_string(kind == 0 ? gradient.GetColorTime(k) : gradient.GetAlphaTime(k)) + " ";
        text += "\n";
    }
    return text;
}

// The models below run through SystemPython.h: one that fails or writes nothing fails the test,
// naming itself, and answers an empty result.

// Runs a model of Tests/Fixtures on the input text; one vector of numbers per output line.
inline std::vector<std::vector<double>> RunModuleModel(const char* script, const char* command, const std::string& input)
{
    TempFolder folder;
    const std::string inputPath = folder.Join("model-in.txt");
    const std::string outputPath = folder.Join("model-out.txt");
    {
        std::ofstream out(inputPath);
        out << input;
    }
    const PythonModelRun model =
        RunPythonModel({std::string(MORIX_PARTICLE_FIXTURES "/") + script, command, inputPath, outputPath}, {.outputFile = outputPath});
    std::vector<std::vector<double>> lines;
    if (!model.ran)
        return lines;
    std::ifstream in(outputPath);
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream words(line);
        std::vector<double> numbers;
        for (std::string word; words >> word;)
            numbers.push_back(std::strtod(word.c_str(), nullptr));
        lines.push_back(numbers);
    }
    return lines;
}

// Runs a model of Tests/Fixtures on the input text; its output lines as written.
inline std::vector<std::string> RunModelLines(const char* script, const char* command, const std::string& input)
{
    TempFolder folder;
    const std::string inputPath = folder.Join("model-in.txt");
    const std::string outputPath = folder.Join("model-out.txt");
    {
        std::ofstream out(inputPath);
        out << input;
    }
    const PythonModelRun model =
        RunPythonModel({std::string(MORIX_PARTICLE_FIXTURES "/") + script, command, inputPath, outputPath}, {.outputFile = outputPath});
    std::vector<std::string> lines;
    if (!model.ran)
        return lines;
    std::ifstream in(outputPath);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Runs a model of Tests/Fixtures as "<script> <command> <input file> <output file> <extra>...",
// the input file holding the given bytes; the float32 values the model wrote.
inline std::vector<float> RunModelFloats(const char* script, const char* command, const std::string& input,
                                         const std::vector<std::string>& extra = {})
{
    TempFolder folder;
    const std::string inputPath = folder.Join("model-in");
    const std::string outputPath = folder.Join("model-out.bin");
    {
        std::ofstream out(inputPath, std::ios::binary);
        out << input;
    }
    std::vector<std::string> arguments = {std::string(MORIX_PARTICLE_FIXTURES "/") + script, command, inputPath, outputPath};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const PythonModelRun model = RunPythonModel(arguments, {.outputFile = outputPath});
    if (!model.ran)
        return {};
    std::ifstream in(outputPath, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> values(bytes.size() / 4);
    if (!values.empty())
        std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

// The noise module's default remap curve: mode 1, the line from -1 at 0 to 1 at 1 (slopes 2).
inline CurveCase NoiseDefaultRemapSpec()
{
    CurveCase wanted;
    wanted.mode = kMinMaxCurveScaledCurve;
    Keyframe first(0.0f, -1.0f), last(1.0f, 1.0f);
    first.inSlope = first.outSlope = last.inSlope = last.outSlope = 2.0f;
    wanted.maxKeys = {first, last};
    return wanted;
}

// Units in the last place between two floats (0 for equal ones, both NaN included).
inline int64_t UlpDistance(float a, float b)
{
    if (a == b || (a != a && b != b))
        return 0;
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    if (ia < 0)
        ia = INT32_MIN - ia;
    if (ib < 0)
        ib = INT32_MIN - ib;
    return ia > ib ? int64_t(ia) - ib : int64_t(ib) - ia;
}
} // namespace morix::test
