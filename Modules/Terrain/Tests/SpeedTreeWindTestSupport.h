#pragma once
// What the SpeedTree wind tests share: floats as the hex of their bits, the ulp distance, random
// parameter sets, the parameter and zone lines the NumPy ports read and the rows the manager's
// port prints.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Random.h"
#include "Modules/Terrain/SpeedTreeWind.h"
#include "Modules/Wind/WindZone.h"

namespace morix::test
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

inline uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

inline std::string Hex(float value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", Bits(value));
    return text;
}

inline std::string HexDouble(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%a", value);
    return text;
}

inline float FromHex(const std::string& text)
{
    const uint32_t bits = static_cast<uint32_t>(std::stoul(text, nullptr, 16));
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

inline int64_t UlpDistance(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) ? 0 : INT64_MAX;
    const auto ordered = [](float v) {
        const int64_t bits = static_cast<int32_t>(Bits(v));
        return bits < 0 ? -(bits & 0x7fffffff) : bits;
    };
    const int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

using ParamArray = std::array<float, 333>;

inline ParamArray ParamsOf(const SpeedTreeWind& wind)
{
    ParamArray values;
    std::memcpy(values.data(), &wind.m_sParams, sizeof(values));
    return values;
}

// A random parameter set: every float of the set, the anchor and the branch length, and the
// options; the responses kept positive except where asked for 0.
inline void Randomise(SpeedTreeWind& wind, XorshiftRandom& random, bool zeroStrengthResponse)
{
    ParamArray values;
    for (float& v : values)
        v = random.GetFloat() * 3.0f;
    values[0] = zeroStrengthResponse ? 0.0f : 0.2f + random.GetFloat() * 6.0f;
    values[1] = 0.2f + random.GetFloat() * 4.0f;
    values[2] = random.GetFloat() * 2.0f - 1.0f;
    values[104] = random.Get() % 4 == 0 ? 0.0f : 1.0f + random.GetFloat() * 99.0f; // the global height
    // Oscillation channel 5 at the lowest levels below the twitch threshold now and then.
    if (random.Get() % 2 == 0)
        values[4 + 50] = values[4 + 51] = 1e-8f;
    std::memcpy(static_cast<void*>(&wind.m_sParams), values.data(), sizeof(values));
    for (float& anchor : wind.m_afBranchWindAnchor)
        anchor = random.GetFloat() * 4.0f - 2.0f;
    wind.m_fMaxBranchLevel1Length = random.GetFloat() * 5.0f;
    for (bool& option : wind.m_Options)
        option = random.Get() % 2 == 0;
}

inline std::string ParamsLine(const SpeedTreeWind& wind)
{
    std::string line = "params";
    for (float v : ParamsOf(wind))
        line += " " + Hex(v);
    for (float v : wind.m_afBranchWindAnchor)
        line += " " + Hex(v);
    line += " " + Hex(wind.m_fMaxBranchLevel1Length);
    for (bool option : wind.m_Options)
        line += option ? " 1" : " 0";
    return line + "\n";
}

// A zone as the manager's port reads it ("zone" mode position forward radius main turbulence
// magnitude frequency).
inline std::string ZoneLine(const WindZoneState& s)
{
    std::string line = "zone " + std::to_string(s.mode);
    for (float v : {s.position.x, s.position.y, s.position.z, s.forward.x, s.forward.y, s.forward.z, s.radius, s.windMain, s.windTurbulence,
                    s.pulseMagnitude, s.pulseFrequency})
        line += " " + Hex(v);
    return line + "\n";
}

// The manager port's rows: the wind used (a plain number), the set's hex floats, the time
// record's last time, its resynchronise flag (a plain number) and ten phases.
inline std::vector<std::vector<float>> ParseLocalWindPortRows(const std::string& output)
{
    std::vector<std::vector<float>> rows;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::vector<std::string> words;
        std::string word;
        while (fields >> word)
            words.push_back(word);
        if (words.size() < 12)
            continue;
        std::vector<float> row = {std::stof(words[0])};
        for (size_t i = 1; i < words.size(); ++i)
            row.push_back(i == words.size() - 11 ? std::stof(words[i]) : FromHex(words[i]));
        rows.push_back(row);
    }
    return rows;
}

// Rows of hex floats, one per line.
inline std::vector<std::vector<float>> ParseHexRows(const std::string& output)
{
    std::vector<std::vector<float>> rows;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::vector<float> row;
        std::string field;
        while (fields >> field)
            row.push_back(FromHex(field));
        if (!row.empty())
            rows.push_back(row);
    }
    return rows;
}
} // namespace morix::test
