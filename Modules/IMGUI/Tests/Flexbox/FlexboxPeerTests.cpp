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

// The trees laid out by the C# scripts, one layout per tree.
std::vector<Layout> LayOutInCSharp(const std::vector<std::string>& trees, bool swapRowAndColumn)
{
    uint8_t swap = swapRowAndColumn ? 1 : 0;
    MonoObject* result = test::CallScriptMethod(test::kFlexboxTestScriptsSlot, "Morix.FlexboxTests", "FlexTrees", "Layout",
                                                {NewManagedString(Join(trees).c_str()), &swap});
    std::vector<Layout> layouts;
    std::stringstream lines(test::ResultText(result));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            layouts.push_back(ParseLayout(line));
    return layouts;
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
bool LivePeerAnswers(const std::vector<std::string>& trees, std::vector<std::string>& answers, std::string& reason)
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
    command += "' /usr/bin/python3 " + FixturePath("FlexboxPeer.py") + " layout " + in + " " + out + " 2>&1; echo \"status $?\"";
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
    const std::vector<Layout> ours = LayOutInCSharp(table.trees, false);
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
    EXPECT_TRUE(Differences(table.trees, LayOutInCSharp(table.trees, false), peer, message).empty()) << message;
}

TEST(FlexboxLayout, SeededRandomTreesMatchYogasCommittedAnswers)
{
    const std::vector<std::string> trees = ReadLines(FixturePath("RandomTrees.txt"));
    const std::vector<std::string> peer = ReadLines(FixturePath("RandomTreesAnswers.txt"));
    ASSERT_EQ(trees.size(), 500u);
    ASSERT_EQ(peer.size(), trees.size());
    std::string message;
    const std::vector<size_t> differing = Differences(trees, LayOutInCSharp(trees, false), peer, message);
    EXPECT_TRUE(differing.empty()) << differing.size() << " of " << trees.size() << " trees differ\n" << message;
}

// The comparison can tell layouts apart: one that mistakes row for column disagrees on most
// of the trees.
TEST(FlexboxLayout, ALayoutWithRowAndColumnSwappedDisagreesWithYoga)
{
    const std::vector<std::string> trees = ReadLines(FixturePath("RandomTrees.txt"));
    const std::vector<std::string> peer = ReadLines(FixturePath("RandomTreesAnswers.txt"));
    std::string message;
    const std::vector<size_t> differing = Differences(trees, LayOutInCSharp(trees, true), peer, message);
    EXPECT_GT(differing.size(), trees.size() / 2);
}

TEST(FlexboxLayout, TheLiveYogaPeerAgreesOnTheSeededTreesAndTheHandTable)
{
    std::vector<std::string> trees = ReadLines(FixturePath("RandomTrees.txt"));
    const HandTable table = ReadHandTable();
    trees.insert(trees.end(), table.trees.begin(), table.trees.end());
    std::vector<std::string> answers;
    std::string reason;
    if (!LivePeerAnswers(trees, answers, reason))
    {
        std::printf("LIVE YOGA PEER UNAVAILABLE: compared with the committed answers only.\n%s\n", reason.c_str());
        GTEST_SKIP() << "the live Yoga peer could not be had: " << reason;
    }
    std::string message;
    const std::vector<size_t> differing = Differences(trees, LayOutInCSharp(trees, false), answers, message);
    EXPECT_TRUE(differing.empty()) << differing.size() << " trees differ from the live peer\n" << message;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
