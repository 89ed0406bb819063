// Legacy curve keys: their hash against a pure-Python xxHash32, and the key map against a Python
// model of the same probing (Fixtures/LegacyReference.py) over thousands of keys whose hashes
// are forced to collide, with deletes and reinsertion.
#include "Modules/Animation/Legacy/CurveKeyMap.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<std::string> RunLegacyReference(const char* mode, const std::string& input)
{
    std::istringstream output(test::RunReference(MORIX_LEGACY_REFERENCE_SCRIPT, mode, input));
    std::vector<std::string> lines;
    for (std::string line; std::getline(output, line);)
        lines.push_back(line);
    return lines;
}

TEST(CurveBindingKeyTest, HashIsBothTextHashesWithTheTransformIDBetween)
{
    const struct
    {
        const char* path;
        const char* attribute;
    } kCases[] = {{"", "m_LocalPosition"}, {"Arm/Hand", "m_LocalRotation"}, {"Body", "material._Color.r"},
                  {"a/very/long/path/of/several/transforms", "m_Script.someField.inner"}, {"Root", ""}};
    std::string input;
    for (const auto& c : kCases)
        input += "0x8F37154B|" + std::string(c.path) + "\n0x8F37154B|" + std::string(c.attribute) + "\n";
    const std::vector<std::string> hashes = RunLegacyReference("xxh32", input);
    ASSERT_EQ(hashes.size(), 2 * std::size(kCases));
    for (size_t i = 0; i < std::size(kCases); ++i)
    {
        // The class plays no part: the Transform's ID is mixed in for every key.
        CurveBindingKey key{kCases[i].path, GameObject::GetStaticTypeRecord(), kCases[i].attribute, nullptr, 0};
        const uint32_t expected = uint32_t(std::stoul(hashes[2 * i])) ^ 4u ^ uint32_t(std::stoul(hashes[2 * i + 1]));
        EXPECT_EQ(CurveBindingKey::ComputeHash(key), expected <= 1 ? 2u : expected) << kCases[i].path << " " << kCases[i].attribute;
    }
}

TEST(CurveBindingKeyTest, EqualityNeedsHashClassScriptAndBothTexts)
{
    std::string path = "Arm";
    std::string samePath = "Arm";
    CurveBindingKey a{path.c_str(), Transform::GetStaticTypeRecord(), "m_LocalScale", nullptr, 0};
    a.hash = CurveBindingKey::ComputeHash(a);
    CurveBindingKey b = a;
    b.path = samePath.c_str();
    EXPECT_TRUE(CurveBindingKey::Equal(a, b));
    CurveBindingKey otherClass = a;
    otherClass.classType = GameObject::GetStaticTypeRecord();
    CurveBindingKey otherScript = a;
    otherScript.script = reinterpret_cast<MonoScript*>(&path);
    CurveBindingKey otherText = a;
    otherText.attribute = "m_LocalScalf";
    CurveBindingKey otherHash = a;
    otherHash.hash ^= 8;
    for (const CurveBindingKey* other : {&otherClass, &otherScript, &otherText, &otherHash})
        EXPECT_FALSE(CurveBindingKey::Equal(a, *other));
}

TEST(CurveBindingKeyTest, AClipCurveIsHashedOnceAndKeepsItsHash)
{
    FloatCurve curve;
    curve.path = "Body/Arm";
    curve.attribute = "m_Color.r";
    const CurveBindingKey key = MakeCurveBindingKey(curve.path.c_str(), GameObject::GetStaticTypeRecord(), curve.attribute.c_str(), nullptr,
                                                    curve.bindingHash);
    EXPECT_NE(key.hash, 0u);
    EXPECT_EQ(curve.bindingHash, key.hash);
    CurveBindingKey fresh = key;
    EXPECT_EQ(CurveBindingKey::ComputeHash(fresh), key.hash);
    // A kept hash is taken as it is, not computed again.
    curve.bindingHash = 0x1234u;
    EXPECT_EQ(MakeCurveBindingKey(curve.path.c_str(), nullptr, curve.attribute.c_str(), nullptr, curve.bindingHash).hash, 0x1234u);
}

// Key k has path "k<k>"; its hash is forced from a small set so that stored hashes collide (equal
// but for the two low bits) and full hashes repeat across different texts.
struct KeySet
{
    explicit KeySet(int count)
    {
        for (int k = 0; k < count; ++k)
            paths.push_back("k" + std::to_string(k));
    }
    CurveBindingKey Key(int k) const
    {
        const uint32_t group = uint32_t(k % 173) * 2654435761u;
        const uint32_t hash = (group & ~3u) | uint32_t((k / 173) & 3) | 8u;
        return CurveBindingKey{paths[size_t(k)].c_str(), Transform::GetStaticTypeRecord(), "m_LocalPosition", nullptr, hash};
    }
    std::vector<std::string> paths;
};

TEST(CurveKeyMapTest, ThousandsOfCollidingKeysProbeAsThePythonModel)
{
    const int kKeys = 3000;
    KeySet keys(kKeys);
    CurveKeyMap map;
    std::string ops;
    std::vector<int64_t> results;
    auto insert = [&](int k) {
        ops += "I " + std::to_string(keys.Key(k).hash) + " " + std::to_string(k) + "\n";
        results.push_back(map.FindOrInsert(keys.Key(k)));
    };
    auto erase = [&](int k) {
        ops += "E " + std::to_string(keys.Key(k).hash) + " " + std::to_string(k) + "\n";
        results.push_back(map.Erase(keys.Key(k)) ? 1 : 0);
    };
    auto find = [&](int k) {
        ops += "F " + std::to_string(keys.Key(k).hash) + " " + std::to_string(k) + "\n";
        results.push_back(map.Find(keys.Key(k)));
    };
    // Growth from empty through every doubling, with duplicates along the way.
    for (int k = 0; k < 2000; ++k)
    {
        insert(k);
        if (k % 7 == 0)
            insert(k / 2);
    }
    // Deletes leave markers the reinsertion reuses; erasing twice finds nothing the second time.
    for (int k = 0; k < 2000; k += 3)
        erase(k);
    erase(3);
    for (int k = 0; k < 2000; k += 5)
        find(k);
    for (int k = 0; k < 2000; k += 6)
        insert(k);
    for (int k = 2000; k < kKeys; ++k)
        insert(k);
    for (int k = 0; k < kKeys; k += 11)
        find(k);
    ops += "R\n";
    map.Reserve();
    results.push_back(0);

    const std::vector<std::string> model = RunLegacyReference("keymap", ops);
    ASSERT_EQ(model.size(), results.size() + 2);
    for (size_t i = 0; i < results.size(); ++i)
        ASSERT_EQ(std::to_string(results[i]), model[i]) << "operation " << i;
    std::istringstream summary(model[results.size()]);
    uint32_t buckets, entries, free, next;
    summary >> buckets >> entries >> free >> next;
    EXPECT_EQ(map.GetBucketCount(), buckets);
    EXPECT_EQ(map.GetEntryCount(), entries);
    EXPECT_EQ(map.GetFreeCount(), free);
    EXPECT_EQ(map.GetIndexCount(), next);
    std::istringstream slots(model[results.size() + 1]);
    for (uint32_t slot = 0; slot < map.GetBucketCount(); ++slot)
    {
        int64_t expected = 0;
        slots >> expected;
        const CurveKeyMap::Entry& entry = map.Buckets()[slot];
        const int64_t actual = entry.IsLive() ? entry.index : (entry.storedHash == CurveKeyMap::kEmpty ? -1 : -2);
        ASSERT_EQ(actual, expected) << "slot " << slot;
    }
}

TEST(CurveKeyMapTest, ReserveMakes2048BucketsWith1365UsableAndIndicesStayDense)
{
    KeySet keys(1400);
    CurveKeyMap map;
    map.Reserve();
    EXPECT_EQ(map.GetBucketCount(), 2048u);
    EXPECT_EQ(map.GetFreeCount(), 1365u);
    for (int k = 0; k < 1365; ++k)
        ASSERT_EQ(map.FindOrInsert(keys.Key(k)), k);
    EXPECT_EQ(map.GetBucketCount(), 2048u);
    EXPECT_EQ(map.GetFreeCount(), 0u);
    // The next new key doubles the table; every key keeps its index.
    EXPECT_EQ(map.FindOrInsert(keys.Key(1365)), 1365);
    EXPECT_EQ(map.GetBucketCount(), 4096u);
    EXPECT_EQ(map.GetFreeCount(), 4096u * 2 / 3 - 1366);
    for (int k = 0; k <= 1365; k += 97)
        EXPECT_EQ(map.Find(keys.Key(k)), k);
    // A second reserve does not shrink the table.
    map.Reserve();
    EXPECT_EQ(map.GetBucketCount(), 4096u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
