// The shared reference-counted entries against the Python model (tilemap_reference.py): 10,000
// random acquire and release steps over a few colours and matrices, values within 0.00001 of each
// other among them, the arrays and counts compared after every step; the model taking the first
// free entry instead of the last must differ.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/Tilemap/Tests/TilemapTestSupport.h"
#include "Modules/Tilemap/TilemapRecords.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct EntryArrays
{
    dynamic_array<TilemapRefCountedData<ColorRGBA>> colors{kMemDynamicArray};
    dynamic_array<TilemapRefCountedData<Matrix4x4f>> matrices{kMemDynamicArray};

    std::string Text() const
    {
        std::string text = "colors";
        for (const auto& entry : colors)
        {
            text += " " + std::to_string(entry.m_RefCount);
            for (int i = 0; i < 4; ++i)
                text += " " + test::FloatText(entry.m_Data[i]);
        }
        text += " matrices";
        for (const auto& entry : matrices)
        {
            text += " " + std::to_string(entry.m_RefCount);
            for (int i = 0; i < 16; ++i)
                text += " " + test::FloatText(entry.m_Data[i]);
        }
        return text;
    }
};

std::vector<ColorRGBA> Colors()
{
    return {ColorRGBA(1, 1, 1, 1), ColorRGBA(0, 0, 0, 0), ColorRGBA(1, 0, 0, 1), ColorRGBA(1, 0, 0, 0.99999994f), ColorRGBA(0.25f, 0.5f, 0.75f, 1)};
}

std::vector<Matrix4x4f> Matrices()
{
    std::vector<Matrix4x4f> matrices;
    Matrix4x4f identity = Matrix4x4f::Identity();
    matrices.push_back(identity);
    Matrix4x4f near = identity;
    near[5] += 0.000004f; // within 0.00001 of the identity
    matrices.push_back(near);
    Matrix4x4f apart = identity;
    apart[5] += 0.00003f; // not
    matrices.push_back(apart);
    Matrix4x4f moved = identity;
    moved[12] = 2.0f;
    moved[13] = -1.5f;
    matrices.push_back(moved);
    matrices.push_back(Matrix4x4f()); // all zero, as a cleared entry
    return matrices;
}

TEST(TilemapEntries, TenThousandRandomStepsFollowTheModel)
{
    std::mt19937 random(1839735485u);
    const std::vector<ColorRGBA> colors = Colors();
    const std::vector<Matrix4x4f> matrices = Matrices();
    EntryArrays arrays;
    std::ostringstream input;
    std::vector<std::string> states;
    for (int step = 0; step < 10000; ++step)
    {
        const bool color = std::uniform_int_distribution<int>(0, 1)(random) == 0;
        // Slightly more releases than acquires once the arrays hold a few entries, so that
        // entries free up and get reused.
        const bool acquire = std::uniform_int_distribution<int>(0, 99)(random) < 48;
        if (acquire && color)
        {
            const ColorRGBA& value = colors[std::uniform_int_distribution<size_t>(0, colors.size() - 1)(random)];
            AcquireSharedEntry(arrays.colors, value);
            input << "acquire color " << test::FloatText(value.r) << " " << test::FloatText(value.g) << " " << test::FloatText(value.b) << " "
                  << test::FloatText(value.a) << "\n";
        }
        else if (acquire)
        {
            const Matrix4x4f& value = matrices[std::uniform_int_distribution<size_t>(0, matrices.size() - 1)(random)];
            AcquireSharedEntry(arrays.matrices, value);
            input << "acquire matrix";
            for (int i = 0; i < 16; ++i)
                input << " " << test::FloatText(value[i]);
            input << "\n";
        }
        else
        {
            const size_t size = color ? arrays.colors.size() : arrays.matrices.size();
            // -1 (none) and one past the end among the indices.
            const int index = std::uniform_int_distribution<int>(-1, int(size))(random);
            const uint32_t native = index < 0 ? kTileNoIndex : uint32_t(index);
            if (color)
                ReleaseSharedEntry(arrays.colors, native);
            else
                ReleaseSharedEntry(arrays.matrices, native);
            input << "release " << (color ? "color " : "matrix ") << index << "\n";
        }
        states.push_back(arrays.Text());
    }
    const auto differences = [&](const std::string& model, std::string& first) {
        std::istringstream lines(model);
        int count = 0;
        for (size_t step = 0; step < states.size(); ++step)
        {
            std::string line;
            std::getline(lines, line);
            if (line != states[step])
            {
                if (count++ == 0)
                    first = "step " + std::to_string(step) + "\n engine " + states[step] + "\n model  " + line;
            }
        }
        return count;
    };
    std::string first;
    EXPECT_EQ(differences(test::RunTilemapModel("entries", input.str()), first), 0) << first;
    EXPECT_GT(arrays.colors.size(), 1u);
    EXPECT_GT(arrays.matrices.size(), 1u);
    std::string ignored;
    EXPECT_GT(differences(test::RunTilemapModel("entries", input.str(), "firstfree"), ignored), 0) << "the negative control";
}

TEST(TilemapEntries, EdgeCases)
{
    dynamic_array<TilemapRefCountedData<ColorRGBA>> colors(kMemDynamicArray);
    const ColorRGBA red(1, 0, 0, 1), blue(0, 0, 1, 1), green(0, 1, 0, 1);
    // Two tiles of one colour share an entry; one changing leaves it with 1.
    EXPECT_EQ(AcquireSharedEntry(colors, red), 0u);
    EXPECT_EQ(AcquireSharedEntry(colors, red), 0u);
    EXPECT_EQ(colors[0].m_RefCount, 2u);
    ReleaseSharedEntry(colors, 0);
    EXPECT_EQ(AcquireSharedEntry(colors, blue), 1u);
    EXPECT_EQ(colors[0].m_RefCount, 1u);
    // The last user going frees the entry and clears its data; the next new value takes it.
    ReleaseSharedEntry(colors, 0);
    EXPECT_EQ(colors[0].m_RefCount, 0u);
    EXPECT_EQ(colors[0].m_Data.r, 0.0f);
    EXPECT_EQ(colors[0].m_Data.a, 0.0f);
    EXPECT_EQ(AcquireSharedEntry(colors, green), 0u);
    EXPECT_EQ(AcquireSharedEntry(colors, ColorRGBA(1, 1, 0, 1)), 2u);
    ReleaseSharedEntry(colors, 0);
    ReleaseSharedEntry(colors, 2);
    // Two free entries (0 and 2): a new value takes the last one met.
    EXPECT_EQ(AcquireSharedEntry(colors, ColorRGBA(0.5f, 0.5f, 0.5f, 1)), 2u);
    // A zero colour equals the cleared data of the free entry 0 and reuses it.
    EXPECT_EQ(AcquireSharedEntry(colors, ColorRGBA(0, 0, 0, 0)), 0u);
    EXPECT_EQ(colors.size(), 3u);
    // Releasing none, past the end or a free entry changes nothing.
    ReleaseSharedEntry(colors, kTileNoIndex);
    ReleaseSharedEntry(colors, 3);
    ReleaseSharedEntry(colors, 0xFFFFFFF0u);
    EXPECT_EQ(colors[0].m_RefCount, 1u);
    EXPECT_EQ(FindSharedEntry(colors, 3), nullptr);
    EXPECT_EQ(FindSharedEntry(colors, kTileNoIndex), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
