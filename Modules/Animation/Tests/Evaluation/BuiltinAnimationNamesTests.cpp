/*
 * Checks the built-in animation names three ways: the index constants at compile time, the table's
 * sharing between two threads, and its contents against the output of a reference script. The two
 * accessor functions are held to the same entries as the table, so table and accessors must change
 * together.
 */
#include "Modules/Animation/Evaluation/BuiltinAnimationNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ReferenceReader;

static_assert(kBuiltinAnimationNameCount == 103 && kBuiltinAnimationNameGravityWeight == 43 && kBuiltinAnimationNameLeftFootWeightT == 67 &&
                  kBuiltinAnimationNameDynamicCurve == 102,
              "the indices callers address the built-in names by");

// Two jobs asking at the same moment (the first askers when this test runs alone, as under
// ThreadSanitizer) see one table.
TEST(BuiltinAnimationNames, ConcurrentFirstAskersShareOneTable)
{
    std::atomic<int> ready{0};
    const BuiltinAnimationName* seen[2] = {nullptr, nullptr};
    uint32_t ids[2] = {0, 0};
    // Each thread counts itself in and spins until both have arrived, so the two table requests
    // start as close together as possible. Each writes its own slot, and the slots are read after
    // the joins.
    auto ask = [&](int k) {
        ready.fetch_add(1);
        while (ready.load() < 2)
        {
        }
        seen[k] = GetBuiltinAnimationNameTable();
        ids[k] = GetBuiltinAnimationNameID(kBuiltinAnimationNameGravityWeight);
    };
    std::thread first(ask, 0), second(ask, 1);
    first.join();
    second.join();
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(GetBuiltinAnimationNameTable(), seen[0]);
}

TEST(BuiltinAnimationNames, NamesAndIdsMatchZlib)
{
    // The reference stream holds all the zero-terminated names first and then one 4-byte id per
    // name, so it has to be read in two passes.
    ReferenceReader model(test::RunReference(MORIX_ANIMATION_NAMES_REFERENCE_SCRIPT, "builtin", ""));
    const BuiltinAnimationName* table = GetBuiltinAnimationNameTable();
    std::string names[kBuiltinAnimationNameCount];
    for (std::string& name : names)
        for (char c = 1; c != '\0';)
        {
            model.Read(&c, 1);
            if (c != '\0')
                name.push_back(c);
        }
    for (int32_t i = 0; i < kBuiltinAnimationNameCount; ++i)
    {
        uint32_t id = 0;
        model.Read(&id, 4);
        EXPECT_STREQ(table[i].name, names[i].c_str()) << i;
        EXPECT_EQ(table[i].id, id) << names[i];
        EXPECT_EQ(GetBuiltinAnimationNameID(i), id) << names[i];
        // This compares pointers, not text: the accessor must hand out the table's own string.
        EXPECT_EQ(GetBuiltinAnimationName(i), table[i].name) << names[i];
    }
    EXPECT_TRUE(model.AtEnd());
    EXPECT_STREQ(GetBuiltinAnimationName(kBuiltinAnimationNameGravityWeight), "GravityWeight");
    // With 103 entries the last index is 102, so 103 is the first one past the end.
    for (int32_t index : {-1, 103, 1000})
    {
        EXPECT_EQ(GetBuiltinAnimationNameID(index), 0u) << index;
        EXPECT_EQ(GetBuiltinAnimationName(index), nullptr) << index;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
