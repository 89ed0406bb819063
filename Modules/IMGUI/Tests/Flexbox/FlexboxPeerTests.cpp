// Flexbox trees built and laid out by C# through the layout's entry points, against layouts
// worked out by hand from the CSS flexbox rules and against Yoga's JavaScript build: its
// committed answers for 500 seeded random trees and the hand table (written by
// Tests/Fixtures/Flexbox/FlexboxPeer.py), and the live peer when it can be fetched.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/CommandOutput.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Layout = std::vector<std::vector<float>>; // per node: left, top, width, height

// Appended in place: GCC 12 takes a temporary's concatenation for a copy past its bounds.
std::string FixturePath(const char* name)
{
    std::string path = MORIX_IMGUI_FIXTURES;
    path += "/Flexbox/";
    path += name;
    return path;
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

Layout ParseLayout(const std::string& text)
{
    Layout layout;
    std::stringstream nodes(text);
    for (std::string node; std::getline(nodes, node, ';');)
    {
        std::istringstream values(node);
        std::vector<float> box;
        for (std::string value; values >> value;)
            box.push_back(std::strtof(value.c_str(), nullptr));
        layout.push_back(box);
    }
    return layout;
}

std::string Join(const std::vector<std::string>& lines)
{
    std::string joined;
    for (const std::string& line : lines)
        joined += line + "\n";
    return joined;
}

std::vector<Layout> ParseLayouts(const std::string& text)
{
    std::vector<Layout> layouts;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            layouts.push_back(ParseLayout(line));
    return layouts;
}

enum class Rounding
{
    kOff,
    kOn,
};

// The trees laid out by the C# scripts, one layout per tree, with the rounding feature as asked
// (Yoga's point scale factor 0 or 1).
std::vector<Layout> LayOutInCSharp(const std::vector<std::string>& trees, bool swapRowAndColumn, Rounding rounding)
{
    uint8_t swap = swapRowAndColumn ? 1 : 0, round = rounding == Rounding::kOn ? 1 : 0;
    return ParseLayouts(test::ResultText(test::CallScriptMethod(test::kFlexboxTestScriptsSlot, "Morix.FlexboxTests", "FlexTrees", "Layout",
                                                                {NewManagedString(Join(trees).c_str()), &swap, &round})));
}

// Whether a node of the tree spaces its children around while none of them is in the flow.
bool SpacesAroundNoItems(const std::string& tree)
{
    std::vector<std::vector<std::string>> nodes;
    std::stringstream texts(tree);
    for (std::string text; std::getline(texts, text, ';');)
    {
        std::istringstream words(text);
        nodes.emplace_back();
        for (std::string word; words >> word;)
            nodes.back().push_back(word);
    }
    const auto has = [&](size_t node, const char* word) {
        for (const std::string& w : nodes[node])
            if (w == word)
                return true;
        return false;
    };
    for (size_t parent = 0; parent < nodes.size(); ++parent)
    {
        if (!has(parent, "jc=4"))
            continue;
        int children = 0, inFlow = 0;
        for (size_t child = parent + 1; child < nodes.size(); ++child)
            if (!nodes[child].empty() && std::strtol(nodes[child][0].c_str(), nullptr, 10) == static_cast<long>(parent))
            {
                ++children;
                inFlow += has(child, "pt=1") ? 0 : 1;
            }
        if (children > 0 && inFlow == 0)
            return true;
    }
    return false;
}

bool HasNaN(const Layout& layout)
{
    for (const std::vector<float>& box : layout)
        for (float value : box)
            if (std::isnan(value))
                return true;
    return false;
}

bool SameLayout(const Layout& a, const Layout& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (a[i].size() != 4 || b[i].size() != 4)
            return false;
        for (size_t k = 0; k < 4; ++k)
            if (!(std::fabs(a[i][k] - b[i][k]) <= 1e-4f))
                return false;
    }
    return true;
}

// The indices of the trees whose layouts differ, with a message naming the first few.
std::vector<size_t> Differences(const std::vector<std::string>& trees, const std::vector<Layout>& ours,
                                const std::vector<std::string>& expected, std::string& message)
{
    std::vector<size_t> differing;
    for (size_t i = 0; i < trees.size(); ++i)
    {
        const Layout theirs = i < expected.size() ? ParseLayout(expected[i]) : Layout();
        if (i < ours.size() && SameLayout(ours[i], theirs))
            continue;
        // Yoga divides by the number of items on a line when it spaces them around, so a
        // container of absolute children only gets an infinite or NaN spacing (which spreads
        // through the tree); ours spaces nothing and stays finite.
        if (i < ours.size() && SpacesAroundNoItems(trees[i]) && !HasNaN(ours[i]) && ours[i].size() == theirs.size())
            continue;
        differing.push_back(i);
        if (differing.size() <= 5)
        {
            message += "tree " + std::to_string(i) + ": " + trees[i] + "\n  expected " + (i < expected.size() ? expected[i] : "(none)") +
                       "\n  ours    ";
            if (i < ours.size())
                for (const std::vector<float>& box : ours[i])
                    for (float value : box)
                        message += std::to_string(value) + " ";
            message += "\n";
        }
    }
    return differing;
}

struct HandTable
{
    std::vector<std::string> names, trees, answers;
};
HandTable ReadHandTable()
{
    HandTable table;
    for (const std::string& line : ReadLines(FixturePath("HandTable.txt")))
    {
        const size_t first = line.find('|'), second = line.find('|', first + 1);
        table.names.push_back(line.substr(0, first));
        table.trees.push_back(line.substr(first + 1, second - first - 1));
        table.answers.push_back(line.substr(second + 1));
    }
    return table;
}

// Yoga's JavaScript build over the trees, or nothing (with the reason) when it cannot be had.
bool LivePeerAnswers(const std::vector<std::string>& trees, Rounding rounding, std::vector<std::string>& answers, std::string& reason)
{
    const std::string folder = testing::TempDir();
    const std::string in = folder + "/flexbox-peer-trees.txt", out = folder + "/flexbox-peer-answers.txt";
    {
        std::ofstream file(in);
        file << Join(trees);
    }
    std::remove(out.c_str());
    std::string command = "MORIX_FLEXBOX_PEER_CACHE='";
    command += MORIX_FLEXBOX_PEER_CACHE;
    command += "' /usr/bin/python3 " + FixturePath("FlexboxPeer.py") + " layout " + in + " " + out +
               (rounding == Rounding::kOn ? " rounded" : " unrounded") + " 2>&1; echo \"status $?\"";
    const std::string output = test::CommandOutput(command);
    answers = ReadLines(out);
    std::remove(in.c_str());
    std::remove(out.c_str());
    if (output.find("status 0") == std::string::npos || answers.size() != trees.size())
    {
        reason = output;
        return false;
    }
    return true;
}

TEST(FlexboxLayout, TheHandTableMatchesLayoutsWorkedOutFromTheFlexboxRules)
{
    const HandTable table = ReadHandTable();
    ASSERT_FALSE(table.trees.empty());
    const std::vector<Layout> ours = LayOutInCSharp(table.trees, false, Rounding::kOn);
    std::string message;
    const std::vector<size_t> differing = Differences(table.trees, ours, table.answers, message);
    for (size_t i : differing)
        ADD_FAILURE() << table.names[i];
    EXPECT_TRUE(differing.empty()) << message;
}

TEST(FlexboxLayout, TheHandTableMatchesYogasCommittedAnswers)
{
    const HandTable table = ReadHandTable();
    const std::vector<std::string> peer = ReadLines(FixturePath("HandTableAnswers.txt"));
    ASSERT_EQ(peer.size(), table.trees.size());
    std::string message;
    EXPECT_TRUE(Differences(table.trees, LayOutInCSharp(table.trees, false, Rounding::kOn), peer, message).empty()) << message;
}

TEST(FlexboxLayout, SeededRandomTreesMatchYogasCommittedAnswers)
{
    const std::vector<std::string> trees = ReadLines(FixturePath("RandomTrees.txt"));
    const std::vector<std::string> peer = ReadLines(FixturePath("RandomTreesAnswers.txt"));
    ASSERT_EQ(trees.size(), 500u);
    ASSERT_EQ(peer.size(), trees.size());
    std::string message;
    const std::vector<size_t> differing = Differences(trees, LayOutInCSharp(trees, false, Rounding::kOn), peer, message);
    EXPECT_TRUE(differing.empty()) << differing.size() << " of " << trees.size() << " trees differ\n" << message;
}

// The comparison can tell layouts apart: one that mistakes row for column disagrees on most
// of the trees.
TEST(FlexboxLayout, ALayoutWithRowAndColumnSwappedDisagreesWithYoga)
{
    const std::vector<std::string> trees = ReadLines(FixturePath("RandomTrees.txt"));
    const std::vector<std::string> peer = ReadLines(FixturePath("RandomTreesAnswers.txt"));
    std::string message;
    const std::vector<size_t> differing = Differences(trees, LayOutInCSharp(trees, true, Rounding::kOn), peer, message);
    EXPECT_GT(differing.size(), trees.size() / 2);
}

TEST(FlexboxLayout, SeededRandomTreesMatchYogasCommittedUnroundedAnswers)
{
    const std::vector<std::string> trees = ReadLines(FixturePath("RandomTrees.txt"));
    const std::vector<std::string> peer = ReadLines(FixturePath("RandomTreesUnroundedAnswers.txt"));
    ASSERT_EQ(peer.size(), trees.size());
    std::string message;
    const std::vector<size_t> differing = Differences(trees, LayOutInCSharp(trees, false, Rounding::kOff), peer, message);
    EXPECT_TRUE(differing.empty()) << differing.size() << " of " << trees.size() << " trees differ\n" << message;
}

TEST(FlexboxLayout, TheHandTableMatchesYogasCommittedUnroundedAnswers)
{
    const HandTable table = ReadHandTable();
    const std::vector<std::string> peer = ReadLines(FixturePath("HandTableUnroundedAnswers.txt"));
    ASSERT_EQ(peer.size(), table.trees.size());
    std::string message;
    EXPECT_TRUE(Differences(table.trees, LayOutInCSharp(table.trees, false, Rounding::kOff), peer, message).empty()) << message;
}

// The two settings give different layouts on a good share of the seeded trees, so each
// comparison above tells them apart.
TEST(FlexboxLayout, RoundedAndUnroundedLayoutsDifferOnManySeededTrees)
{
    const std::vector<std::string> trees = ReadLines(FixturePath("RandomTrees.txt"));
    const std::vector<std::string> unrounded = ReadLines(FixturePath("RandomTreesUnroundedAnswers.txt"));
    std::string message;
    EXPECT_GT(Differences(trees, LayOutInCSharp(trees, false, Rounding::kOn), unrounded, message).size(), trees.size() / 5);
}

// Box edges worked out from the flexbox rules: the free space of a space-around row split in
// equal gaps with half gaps at the ends, shrinking weighted by shrink factor times basis, and
// growing by factor. With rounding each edge (in the root's space) goes to the nearest whole
// point, halves up, and a size is the distance between its rounded edges.
struct ClosedFormCase
{
    const char* name;
    const char* tree;
    std::vector<std::vector<double>> boxes; // exact left, top, width, height per node
};

std::vector<ClosedFormCase> ClosedFormCases()
{
    const double aroundGap = (310.0 - 3 * 50.0) / 3;
    const double shrinkScaled = 1 * 150.0 + 2 * 100.0, firstShrunk = 150.0 - 50.0 * (1 * 150.0) / shrinkScaled;
    const double third = 100.0 / 3;
    return {
        {"space around a 310 row of three 50s",
         "-1 fd=2 w=310 h=50 jc=4;0 w=50;0 w=50;0 w=50",
         {{0, 0, 310, 50},
          {aroundGap / 2, 0, 50, 50},
          {aroundGap / 2 + 50 + aroundGap, 0, 50, 50},
          {aroundGap / 2 + 2 * (50 + aroundGap), 0, 50, 50}}},
        {"shrink 1:2 over a 50 overflow",
         "-1 fd=2 w=200 h=50;0 w=150 s=1;0 w=100 s=2",
         {{0, 0, 200, 50}, {0, 0, firstShrunk, 50}, {firstShrunk, 0, 100.0 - 50.0 * (2 * 100.0) / shrinkScaled, 50}}},
        {"grow 1:1:1 over 100",
         "-1 fd=2 w=100 h=10;0 g=1;0 g=1;0 g=1",
         {{0, 0, 100, 10}, {0, 0, third, 10}, {third, 0, third, 10}, {2 * third, 0, third, 10}}},
        {"column centred at a half point", "-1 w=100 h=101 jc=1;0 h=50", {{0, 0, 100, 101}, {0, 25.5, 100, 50}}},
        {"nested grow puts the inner box at fractional edges",
         "-1 fd=2 w=100 h=20;0 g=1 b=0;0 g=2 b=0 fd=2 jc=1;2 w=10.5 h=5",
         {{0, 0, 100, 20}, {0, 0, third, 20}, {third, 0, 2 * third, 20}, {third - 10.5 / 2, 0, 10.5, 5}}},
    };
}

Layout Exact(const ClosedFormCase& c)
{
    Layout layout;
    for (const std::vector<double>& box : c.boxes)
        layout.push_back({static_cast<float>(box[0]), static_cast<float>(box[1]), static_cast<float>(box[2]), static_cast<float>(box[3])});
    return layout;
}

// The case's boxes with their edges rounded; every case's boxes sit in their parent, the root at 0.
Layout Rounded(const ClosedFormCase& c, const std::vector<int>& parents)
{
    std::vector<double> absoluteLeft(c.boxes.size()), absoluteTop(c.boxes.size());
    Layout layout;
    const auto round = [](double value) { return std::floor(value + 0.5); };
    for (size_t i = 0; i < c.boxes.size(); ++i)
    {
        const std::vector<double>& box = c.boxes[i];
        const double parentLeft = parents[i] < 0 ? 0.0 : absoluteLeft[parents[i]],
                     parentTop = parents[i] < 0 ? 0.0 : absoluteTop[parents[i]];
        absoluteLeft[i] = parentLeft + box[0];
        absoluteTop[i] = parentTop + box[1];
        layout.push_back({static_cast<float>(round(box[0])), static_cast<float>(round(box[1])),
                          static_cast<float>(round(absoluteLeft[i] + box[2]) - round(absoluteLeft[i])),
                          static_cast<float>(round(absoluteTop[i] + box[3]) - round(absoluteTop[i]))});
    }
    return layout;
}

std::vector<int> Parents(const std::string& tree)
{
    std::vector<int> parents;
    std::stringstream nodes(tree);
    for (std::string node; std::getline(nodes, node, ';');)
        parents.push_back(static_cast<int>(std::strtol(node.c_str(), nullptr, 10)));
    return parents;
}

std::string Describe(const Layout& layout)
{
    std::string text;
    for (const std::vector<float>& box : layout)
    {
        for (float value : box)
            text += std::to_string(value) + " ";
        text += "; ";
    }
    return text;
}

TEST(FlexboxLayout, RoundsOnlyWhileTheRoundingFeatureIsOn)
{
    const std::vector<ClosedFormCase> cases = ClosedFormCases();
    std::vector<std::string> trees;
    for (const ClosedFormCase& c : cases)
        trees.push_back(c.tree);
    const std::vector<Layout> off = LayOutInCSharp(trees, false, Rounding::kOff), on = LayOutInCSharp(trees, false, Rounding::kOn);
    // The feature is off at start, and Layout leaves it off: the process's own setting is exact.
    uint8_t noSwap = 0;
    const std::vector<Layout> asStarted =
        ParseLayouts(test::ResultText(test::CallScriptMethod(test::kFlexboxTestScriptsSlot, "Morix.FlexboxTests", "FlexTrees",
                                                             "LayoutAsConfigured", {NewManagedString(Join(trees).c_str()), &noSwap})));
    ASSERT_EQ(off.size(), cases.size());
    ASSERT_EQ(on.size(), cases.size());
    ASSERT_EQ(asStarted.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const Layout exact = Exact(cases[i]), rounded = Rounded(cases[i], Parents(cases[i].tree));
        EXPECT_TRUE(SameLayout(off[i], exact)) << cases[i].name << "\n  expected " << Describe(exact) << "\n  ours     "
                                               << Describe(off[i]);
        EXPECT_TRUE(SameLayout(asStarted[i], exact)) << cases[i].name << " as started\n  ours " << Describe(asStarted[i]);
        EXPECT_TRUE(SameLayout(on[i], rounded))
            << cases[i].name << " rounded\n  expected " << Describe(rounded) << "\n  ours     " << Describe(on[i]);
    }
}

// Switching the feature re-lays out a tree that did not change.
TEST(FlexboxLayout, SwitchingRoundingRelaysOutAnUnchangedTree)
{
    const ClosedFormCase c = ClosedFormCases()[0];
    const std::vector<Layout> layouts = ParseLayouts(test::ResultText(test::CallScriptMethod(
        test::kFlexboxTestScriptsSlot, "Morix.FlexboxTests", "FlexTrees", "LayoutWhileTogglingRounding", {NewManagedString(c.tree)})));
    ASSERT_EQ(layouts.size(), 3u);
    EXPECT_TRUE(SameLayout(layouts[0], Exact(c))) << Describe(layouts[0]);
    EXPECT_TRUE(SameLayout(layouts[1], Rounded(c, Parents(c.tree)))) << Describe(layouts[1]);
    EXPECT_TRUE(SameLayout(layouts[2], Exact(c))) << Describe(layouts[2]);
}

TEST(FlexboxLayout, TheLiveYogaPeerAgreesOnTheSeededTreesAndTheHandTable)
{
    std::vector<std::string> trees = ReadLines(FixturePath("RandomTrees.txt"));
    const HandTable table = ReadHandTable();
    trees.insert(trees.end(), table.trees.begin(), table.trees.end());
    for (Rounding rounding : {Rounding::kOn, Rounding::kOff})
    {
        std::vector<std::string> answers;
        std::string reason;
        if (!LivePeerAnswers(trees, rounding, answers, reason))
        {
            std::printf("LIVE YOGA PEER UNAVAILABLE: compared with the committed answers only.\n%s\n", reason.c_str());
            GTEST_SKIP() << "the live Yoga peer could not be had: " << reason;
        }
        std::string message;
        const std::vector<size_t> differing = Differences(trees, LayOutInCSharp(trees, false, rounding), answers, message);
        EXPECT_TRUE(differing.empty()) << differing.size() << " trees differ from the live peer (rounding "
                                       << (rounding == Rounding::kOn ? "on" : "off") << ")\n"
                                       << message;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
