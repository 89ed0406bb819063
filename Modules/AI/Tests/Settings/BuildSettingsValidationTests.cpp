// The build settings' validation against a NumPy float32 transcription of its rules: each row
// of edge cases gives the validated record word for word and the exact message list; NaN and
// infinite fields take their defaults.
#include "Modules/AI/Settings/BuildSettingsValidation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/AABB.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// One case: the thirteen fields as decimal text in record order, then the box's vertical extent.
struct ValidationRow
{
    // One token without spaces: it opens the row's line in the model's input and labels a failing
    // case in the trace.
    const char* name;
    // Kept as text so that the C++ side and the model start from the same characters, "nan" and
    // "-inf" included.
    const char* fields[13];
    const char* extentY;
};

// Defaults: id 0, radius 0.5, height 2, slope 45, climb 0.4, ledge 0, jump 0, region 2,
// manual cell 0, cell 1/6, manual tile 0, tile 256, accurate 0.
const ValidationRow kRows[] = {
    {"defaults", {"0", "0.5", "2", "45", "0.4", "0", "0", "2", "0", "0.16666667", "0", "256", "0"}, "0"},
    {"radius_0_01", {"0", "0.01", "2", "45", "0.4", "0", "0", "2", "0", "0.16666667", "0", "256", "0"}, "0"},
    {"radius_negative_manual_cell", {"0", "-1", "2", "45", "0.4", "0", "0", "2", "1", "0.1", "0", "256", "0"}, "0"},
    {"climb_equals_height", {"0", "0.5", "2", "45", "2", "0", "0", "2", "0", "0.16666667", "0", "256", "0"}, "0"},
    {"slope_70", {"0", "0.5", "2", "70", "0.4", "0", "0", "2", "0", "0.16666667", "0", "256", "0"}, "0"},
    {"tile_8", {"0", "0.5", "2", "45", "0.4", "0", "0", "2", "0", "0.16666667", "1", "8", "0"}, "0"},
    {"tile_5000", {"0", "0.5", "2", "45", "0.4", "0", "0", "2", "0", "0.16666667", "1", "5000", "0"}, "0"},
    {"tile_manual_in_range", {"7", "0.5", "2", "45", "0.4", "1.5", "3", "5", "0", "0.16666667", "1", "64", "1"}, "0"},
    {"manual_cell_0_001", {"0", "0.5", "2", "45", "0.4", "0", "0", "2", "1", "0.001", "0", "256", "0"}, "0"},
    {"box_400_cell_0_01", {"0", "0.5", "2", "45", "0.4", "0", "0", "2", "1", "0.01", "0", "256", "0"}, "200"},
    {"steep_slope_low_climb", {"0", "0.5", "2", "55", "0.05", "0", "0", "2", "0", "0.16666667", "0", "256", "0"}, "10"},
    {"large_manual_cell", {"0", "0.5", "2", "45", "0.4", "0", "0", "2", "1", "2", "0", "256", "0"}, "0"},
    {"tiny_height_negative_slope", {"0", "0.5", "0", "-5", "0.4", "0", "0", "2", "0", "0.16666667", "0", "256", "0"}, "0"},
    {"huge_height_manual_cell", {"0", "0.5", "1e30", "45", "0.4", "0", "0", "2", "1", "0.2", "0", "256", "0"}, "1e30"},
    // Not finite: each such field takes its default.
    {"nan_radius", {"0", "nan", "2", "45", "0.4", "0", "0", "2", "0", "0.16666667", "0", "256", "0"}, "0"},
    {"inf_radius_manual_cell", {"0", "inf", "2", "45", "0.4", "0", "0", "2", "1", "0.1", "0", "256", "0"}, "0"},
    {"nan_height", {"0", "0.5", "nan", "45", "0.4", "0", "0", "2", "0", "0.16666667", "0", "256", "0"}, "0"},
    {"inf_height", {"0", "0.5", "inf", "45", "0.4", "0", "0", "2", "0", "0.16666667", "0", "256", "0"}, "0"},
    {"inf_slope", {"0", "0.5", "2", "inf", "0.4", "0", "0", "2", "0", "0.16666667", "0", "256", "0"}, "0"},
    {"nan_slope", {"0", "0.5", "2", "nan", "0.4", "0", "0", "2", "0", "0.16666667", "0", "256", "0"}, "0"},
    {"minus_inf_climb", {"0", "0.5", "2", "45", "-inf", "0", "0", "2", "0", "0.16666667", "0", "256", "0"}, "0"},
    {"nan_manual_cell", {"0", "0.5", "2", "45", "0.4", "0", "0", "2", "1", "nan", "0", "256", "0"}, "0"},
    {"nan_extent", {"0", "0.5", "2", "45", "0.4", "0", "0", "2", "0", "0.16666667", "0", "256", "0"}, "nan"},
};

// Builds the record by position: index n of fields must be the n-th member of
// NavMeshBuildSettings, the order in which WordsOf copies it out again. A swapped pair would give
// the validator other settings than the model reads.
NavMeshBuildSettings RecordOf(const ValidationRow& row)
{
    auto whole = [&row](int i) { return static_cast<int32_t>(std::strtol(row.fields[i], nullptr, 10)); };
    // strtof reads "nan", "inf" and "-inf" as well as decimals and rounds straight to float, so
    // "0.16666667" becomes exactly the float 1.0f / 6.0f.
    auto real = [&row](int i) { return std::strtof(row.fields[i], nullptr); };
    NavMeshBuildSettings s;
    s.agentTypeID = whole(0);
    s.agentRadius = real(1);
    s.agentHeight = real(2);
    s.agentSlope = real(3);
    s.agentClimb = real(4);
    s.ledgeDropHeight = real(5);
    s.maxJumpAcrossDistance = real(6);
    s.minRegionArea = real(7);
    s.manualCellSize = whole(8);
    s.cellSize = real(9);
    s.manualTileSize = whole(10);
    s.tileSize = whole(11);
    s.accuratePlacement = whole(12);
    return s;
}

// The record's thirteen 4-byte words, in record order.
std::vector<uint32_t> WordsOf(const NavMeshBuildSettings& s)
{
    std::vector<uint32_t> words(13);
    // Bits are compared instead of float values, so -0 differs from 0 and equal NaN patterns
    // match. The copy of 52 bytes relies on thirteen 4-byte members without padding between them.
    std::memcpy(words.data(), &s, 13 * sizeof(uint32_t));
    return words;
}

struct ModelAnswer
{
    std::vector<uint32_t> words;
    std::vector<std::string> messages;
};

// Runs the script once for all rows and returns one answer for each "F " line, in output order.
// The caller pairs answers with kRows by index, so the script must answer the rows in the order
// given.
std::vector<ModelAnswer> RunModel()
{
    std::string input;
    for (const ValidationRow& row : kRows)
    {
        // A row becomes one line of fifteen tokens: the name, the thirteen fields and the extent.
        input += row.name;
        for (const char* field : row.fields)
            input += std::string(" ") + field;
        input += std::string(" ") + row.extentY + "\n";
    }
    std::istringstream output(test::RunPythonFixture(MORIX_AI_SETTINGS_FIXTURES "/BuildSettingsModel.py", {}, input));
    std::vector<ModelAnswer> answers;
    std::string line;
    while (std::getline(output, line))
    {
        // An "F " line opens a new answer and the "M " lines after it belong to that answer; lines
        // with another prefix are passed over.
        if (line.rfind("F ", 0) == 0)
        {
            answers.emplace_back();
            std::istringstream words(line.substr(2));
            std::string word;
            // The words are hexadecimal bit patterns: 3f000000 is the float 0.5.
            while (words >> word)
                answers.back().words.push_back(static_cast<uint32_t>(std::strtoul(word.c_str(), nullptr, 16)));
        }
        else if (line.rfind("M ", 0) == 0 && !answers.empty())
        {
            // A line break inside a message arrives as a backslash and an n, because a message
            // must stay on one output line.
            std::string text = line.substr(2);
            // The search resumes one character on, since the two characters have shrunk to a
            // single newline.
            for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1))
                text.replace(at, 2, "\n");
            answers.back().messages.push_back(text);
        }
    }
    return answers;
}

TEST(BuildSettingsValidation, EdgeCasesMatchTheFloatModel)
{
    const std::vector<ModelAnswer> answers = RunModel();
    // Stops the test when the counts differ: the loop indexes answers by row and would read past
    // the end of a shorter list.
    ASSERT_EQ(answers.size(), std::size(kRows));
    for (size_t i = 0; i < std::size(kRows); ++i)
    {
        SCOPED_TRACE(kRows[i].name);
        const NavMeshBuildSettings given = RecordOf(kRows[i]);
        const AABB bounds(Vector3f::zero, Vector3f(3.0f, std::strtof(kRows[i].extentY, nullptr), 5.0f));
        NavMeshBuildSettings validated;
        dynamic_array<String> messages;
        ValidateBuildSettings(validated, &messages, given, bounds);
        EXPECT_EQ(WordsOf(validated), answers[i].words);
        std::vector<std::string> texts;
        for (const String& message : messages)
            texts.emplace_back(message.c_str());
        EXPECT_EQ(texts, answers[i].messages);

        // Without a list the record is the same; the validated record may be the given one.
        NavMeshBuildSettings quiet = given;
        // Input and output are one object here, so a validator that overwrites a field before its
        // last read of it would show up as a different word.
        ValidateBuildSettings(quiet, nullptr, quiet, bounds);
        EXPECT_EQ(WordsOf(quiet), answers[i].words);
    }
}

// A few rows stated outright, so that a shared misreading of the model and the code shows.
TEST(BuildSettingsValidation, NamedValuesOfTheEdgeCases)
{
    const AABB flat(Vector3f::zero, Vector3f::zero);
    NavMeshBuildSettings validated;
    dynamic_array<String> messages;

    // A default record must come back without a message; the flat box has no height that could add
    // one.
    ValidateBuildSettings(validated, &messages, NavMeshBuildSettings(), flat);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(validated.cellSize, 1.0f / 6.0f);
    EXPECT_EQ(validated.tileSize, 256);

    NavMeshBuildSettings climb;
    climb.agentClimb = 2.0f;
    messages.clear();
    ValidateBuildSettings(validated, &messages, climb, flat);
    // The largest float below 2, about 1.9999999, keeps the climb strictly under the height, yet
    // prints as 2.0 in the message.
    EXPECT_EQ(validated.agentClimb, std::nextafter(2.0f, 0.0f));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_STREQ(messages[0].c_str(), "Step height should be less than agent height.\nClamping step height to 2.0 internally when baking.");

    NavMeshBuildSettings tile;
    tile.manualTileSize = 1;
    tile.tileSize = 8;
    messages.clear();
    ValidateBuildSettings(validated, &messages, tile, flat);
    // With the manual flag set, 8 is raised to the lower bound 16; the message names the range,
    // not the value.
    EXPECT_EQ(validated.tileSize, 16);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_STREQ(messages[0].c_str(), "Tile size must be in range 16 - 1024.");

    NavMeshBuildSettings tall;
    tall.manualCellSize = 1;
    tall.cellSize = 0.01f;
    messages.clear();
    // The Y of 200 counts from the centre, so the box is 400 high, which exceeds the 327.0 named
    // in the message for a cell of 0.01.
    ValidateBuildSettings(validated, &messages, tall, AABB(Vector3f::zero, Vector3f(1.0f, 200.0f, 1.0f)));
    // back() needs a list that is not empty. Only the last message is tested, so others may come
    // before it.
    ASSERT_FALSE(messages.empty());
    EXPECT_STREQ(messages.back().c_str(), "The NavMesh may not be generated properly as the vertical dimension of your Scene is too large. "
                                          "Try limiting the vertical size to less than 327.0.");

    NavMeshBuildSettings nan;
    nan.agentRadius = std::nanf("");
    nan.agentHeight = std::nanf("");
    ValidateBuildSettings(validated, nullptr, nan, flat);
    // NaN equals nothing, itself included, so a NaN left in one of these three fields, or carried
    // over into the cell size, fails its comparison.
    EXPECT_EQ(validated.agentRadius, 0.5f);
    EXPECT_EQ(validated.agentHeight, 2.0f);
    EXPECT_EQ(validated.cellSize, 1.0f / 6.0f);
}

TEST(BuildSettingsValidation, EveryMessageHasItsFormat)
{
    // Walks the messages by number, so their values must run from 0 to kBuildSettingsMessageCount
    // - 1 without a gap.
    for (int i = 0; i < kBuildSettingsMessageCount; ++i)
        EXPECT_NE(GetBuildSettingsMessageFormat(static_cast<BuildSettingsMessage>(i)), nullptr) << i;
    // The values just outside the range, the count itself and -1, must both give null.
    EXPECT_EQ(GetBuildSettingsMessageFormat(kBuildSettingsMessageCount), nullptr);
    EXPECT_EQ(GetBuildSettingsMessageFormat(static_cast<BuildSettingsMessage>(-1)), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
