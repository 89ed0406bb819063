#pragma once
// Runs the strip reference (StripReference.py beside this file, NumPy in single precision) over
// cases of polylines with their appearance records and strip-space matrices, and compares the
// vertices the engine wrote against what it prints: positions within 2e-5 of their size (1e-3 at
// the joins the reference marks as ill-conditioned, where the slope form divides by a small number),
// colours exactly, u and v within 1e-6 of their size, the lit normal within 1e-5 and the tangent
// within 2e-4.
// The reference runs as a child process with a time limit. Main thread only.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Rendering/Lines/LineParameters.h"
#include "Runtime/Rendering/Lines/StripBuilder.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix::test
{
inline std::string StripReferenceScript()
{
    return std::string(MORIX_RENDERING_TEST_FIXTURES_DIR) + "/../Lines/Fixtures/StripReference.py";
}

struct StripCase
{
    std::string name;
    float widthMultiplier = 1.0f;
    // {time, value, in slope, out slope}
    std::vector<KeyframeTpl<float>> keys;
    Gradient gradient;
    int32_t corners = 0;
    int32_t caps = 0;
    int32_t alignment = 0;
    int32_t textureMode = 0;
    bool lit = false;
    bool loop = false;
    Matrix4x4f A = Matrix4x4f::Identity();
    Matrix4x4f B = Matrix4x4f::Identity();
    std::vector<Vector3f> points;

    // A record holding the case's values (count 1; the caller releases it).
    LineParameters* MakeParameters() const
    {
        LineParameters* parameters = LineParameters::Create(kMemTempAlloc);
        parameters->widthMultiplier = widthMultiplier;
        parameters->widthCurve.Assign(keys.data(), keys.data() + keys.size());
        parameters->colorGradient = gradient;
        parameters->numCornerVertices = corners;
        parameters->numCapVertices = caps;
        parameters->alignment = alignment;
        parameters->textureMode = textureMode;
        parameters->generateLightingData = lit;
        return parameters;
    }

    uint64_t VertexCount() const { return StripVertexCount(corners, caps, points.size(), loop); }
    uint32_t Stride() const { return lit ? kStripVertexLitSize : kStripVertexSize; }

    // The engine's vertices of the case.
    std::vector<uint8_t> Build() const
    {
        LineParameters* parameters = MakeParameters();
        std::vector<uint8_t> bytes(static_cast<size_t>(VertexCount()) * Stride());
        uint8_t* cursor = bytes.data();
        BuildStrip(cursor, *parameters, A, B, points.data(), loop ? points.size() + 1 : points.size(), loop);
        EXPECT_EQ(static_cast<size_t>(cursor - bytes.data()), bytes.size()) << name << ": the strip writes exactly its vertex count";
        parameters->Release();
        return bytes;
    }
};

inline void WriteStripFloat(std::ostringstream& out, float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), " %.9g", static_cast<double>(value));
    out << text;
}

inline std::string DescribeStripCases(const std::vector<StripCase>& cases)
{
    std::ostringstream out;
    for (const StripCase& c : cases)
    {
        out << "case " << c.name << "\nparams";
        WriteStripFloat(out, c.widthMultiplier);
        out << " " << c.corners << " " << c.caps << " " << c.alignment << " " << c.textureMode << " " << (c.lit ? 1 : 0) << " "
            << (c.loop ? 1 : 0) << "\ncurve " << c.keys.size();
        for (const KeyframeTpl<float>& key : c.keys)
        {
            WriteStripFloat(out, key.time);
            WriteStripFloat(out, key.value);
            WriteStripFloat(out, key.inSlope);
            WriteStripFloat(out, key.outSlope);
        }
        out << "\ngradient " << static_cast<int>(c.gradient.GetMode()) << " " << c.gradient.GetColorKeyCount() << " "
            << c.gradient.GetAlphaKeyCount();
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
            for (int channel = 0; channel < 4; ++channel)
                WriteStripFloat(out, c.gradient.GetKey(i)[channel]);
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
            out << " " << c.gradient.GetColorTime(i);
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
            out << " " << c.gradient.GetAlphaTime(i);
        for (const auto& [label, matrix] : {std::pair<const char*, const Matrix4x4f*>{"A", &c.A}, {"B", &c.B}})
        {
            out << "\n" << label;
            for (int i = 0; i < 16; ++i)
                WriteStripFloat(out, matrix->GetPtr()[i]);
        }
        out << "\npoints " << c.points.size();
        for (const Vector3f& p : c.points)
        {
            WriteStripFloat(out, p.x);
            WriteStripFloat(out, p.y);
            WriteStripFloat(out, p.z);
        }
        out << "\nend\n";
    }
    return out.str();
}

// Each case's vertices as the reference prints them (one vector of numbers a vertex); empty with
// a test failure when the reference did not run.
inline std::vector<std::vector<std::vector<double>>> RunStripReference(const std::vector<StripCase>& cases,
                                                                       const std::vector<std::string>& options = {})
{
    TempFolder folder;
    const std::string input = folder.WriteFile("cases.txt", DescribeStripCases(cases));
    if (const char* keep = std::getenv("MORIX_STRIP_CASES_COPY"))
        folder.WriteFile("../" + std::string(keep), TempFolder::ReadFile(input));
    std::vector<std::string> arguments = {StripReferenceScript(), input};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ChildResult result = RunSystemPython(arguments, {}, folder.Join("errors.txt"));
    std::vector<std::vector<std::vector<double>>> out;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string head;
        words >> head;
        if (head == "case")
        {
            out.emplace_back();
            continue;
        }
        if (out.empty())
            break;
        std::vector<double> vertex;
        std::istringstream values(line);
        for (double value; values >> value;)
            vertex.push_back(value);
        out.back().push_back(vertex);
    }
    EXPECT_EQ(out.size(), cases.size()) << "the reference ran: " << TempFolder::ReadFile(folder.Join("errors.txt")) << result.output;
    return out;
}

inline bool NearStrip(double actual, double expected, double tolerance)
{
    return std::fabs(actual - expected) <= tolerance * std::fmax(1.0, std::fabs(expected));
}

// The engine's vertex bytes against the reference's vertices; the number of vertices that
// differ (with report, the first few differences fail the test in full). looseCount, when given,
// counts the vertices compared at the looser tolerance.
inline int CompareStripVertices(const StripCase& c, const std::vector<uint8_t>& bytes, const std::vector<std::vector<double>>& expected,
                                bool report = true, int* looseCount = nullptr)
{
    const size_t count = bytes.size() / c.Stride();
    if (count != expected.size())
    {
        if (report)
            ADD_FAILURE() << c.name << ": " << count << " vertices, the reference " << expected.size();
        return static_cast<int>(count > expected.size() ? count : expected.size());
    }
    int differing = 0;
    for (size_t i = 0; i < count && i < expected.size(); ++i)
    {
        const std::vector<double>& e = expected[i];
        const uint8_t* at = bytes.data() + i * c.Stride();
        float position[3];
        std::memcpy(position, at, 12);
        float normal[3] = {};
        float uv[2];
        float tangent[4] = {};
        uint8_t color[4];
        size_t next = 0;
        bool same = e.size() == (c.lit ? 17u : 10u);
        const double positionTolerance = same && e.back() != 0.0 ? 1e-3 : 2e-5;
        if (same)
        {
            for (int k = 0; k < 3; ++k)
                same = same && NearStrip(position[k], e[next++], positionTolerance);
            if (c.lit)
            {
                std::memcpy(normal, at + 12, 12);
                for (int k = 0; k < 3; ++k)
                    same = same && NearStrip(normal[k], e[next++], 1e-5);
            }
            std::memcpy(color, at + (c.lit ? 24 : 12), 4);
            for (int k = 0; k < 4; ++k)
                same = same && color[k] == static_cast<int>(e[next++]);
            std::memcpy(uv, at + (c.lit ? 28 : 16), 8);
            for (int k = 0; k < 2; ++k)
                same = same && NearStrip(uv[k], e[next++], 1e-6);
            if (c.lit)
            {
                std::memcpy(tangent, at + 36, 16);
                // The tangent comes from the difference of a pair's two vertices, whose rounding it
                // carries over the pair's (small) width.
                for (int k = 0; k < 4; ++k)
                    same = same && NearStrip(tangent[k], e[next++], 2e-4);
            }
        }
        if (!same)
        {
            if (++differing <= 4 && report)
            {
                std::ostringstream actualText;
                actualText.precision(9);
                actualText << position[0] << " " << position[1] << " " << position[2];
                if (c.lit)
                    actualText << " normal " << normal[0] << " " << normal[1] << " " << normal[2];
                actualText << " colour " << int(color[0]) << " " << int(color[1]) << " " << int(color[2]) << " " << int(color[3]) << " uv "
                           << uv[0] << " " << uv[1];
                if (c.lit)
                    actualText << " tangent " << tangent[0] << " " << tangent[1] << " " << tangent[2] << " " << tangent[3];
                std::ostringstream expectedText;
                expectedText.precision(9);
                for (double value : e)
                    expectedText << value << " ";
                ADD_FAILURE() << c.name << " vertex " << i << ": engine " << actualText.str() << ", reference " << expectedText.str();
            }
        }
        else if (looseCount != nullptr && e.back() != 0.0)
            ++*looseCount;
    }
    return differing;
}
} // namespace morix::test
