// MorixEngine.Random from C# scripts (RandomScripts.cs): after InitState every draw is the
// native generator's, word for word, and the state record saves and replays a sequence.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Foundation/Math/Random.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Floats are compared as their bit patterns, so a match is exact: 0.0f and -0.0f differ, and a NaN
// equals itself when the bits agree.
int32_t Bits(float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

void Add(std::vector<int32_t>& words, const Vector3f& v)
{
    for (int i = 0; i < 3; ++i)
        words.push_back(Bits(v[i]));
}

// The script's order of draws on a native generator of the same seed.
std::vector<int32_t> NativeSequence(int32_t seed)
{
    // A negative seed wraps, -7 becoming 4294967289, and the cast of the seed word below turns it
    // back into -7.
    XorshiftRandom random(static_cast<uint32_t>(seed));
    std::vector<int32_t> words;
    words.push_back(static_cast<int32_t>(random.GetSeedWord()));
    words.push_back(Bits(random.GetFloat()));
    words.push_back(Bits(RangedRandom(random, 2.0f, 5.0f)));
    words.push_back(RangedRandom(random, 0, 1));
    words.push_back(RangedRandom(random, 10, 0));
    // Equal bounds consume no draw; if only one side drew here, the words that follow would no
    // longer match.
    words.push_back(RangedRandom(random, 5, 5));
    words.push_back(RangedRandom(random, -3, 7));
    Add(words, RandomPointInsideUnitSphere(random));
    const Vector2f circle = RandomPointInsideUnitCircle(random);
    words.push_back(Bits(circle.x));
    words.push_back(Bits(circle.y));
    Add(words, RandomUnitVector(random));
    // A braced list is evaluated left to right, so RandomQuaternion draws before
    // RandomQuaternionUniform.
    for (const Quaternionf& q : {RandomQuaternion(random), RandomQuaternionUniform(random)})
        for (int i = 0; i < 4; ++i)
            words.push_back(Bits(q[i]));
    // Read again after the last draw, so the generators must also agree on where they end up.
    words.push_back(static_cast<int32_t>(random.GetSeedWord()));
    return words;
}

// The order of the returned words must match NativeSequence, since the test compares the two index
// by index.
std::vector<int32_t> ScriptSequence(int32_t seed)
{
    void* arguments[] = {&seed};
    return test::ElementsOf<int32_t>(test::CallTestMethod("RandomScripts", "Sequence", arguments));
}

TEST(RandomBindings, DrawsAfterInitStateFollowTheNativeSequence)
{
    for (const int32_t seed : {0, 1, 38, -7, 0x7fffffff})
    {
        const std::vector<int32_t> scripted = ScriptSequence(seed);
        EXPECT_EQ(scripted, NativeSequence(seed)) << "seed " << seed;
        // Stops before front() is called on an empty vector.
        ASSERT_FALSE(scripted.empty());
        EXPECT_EQ(scripted.front(), seed) << "the seed until the first draw";
        EXPECT_EQ(scripted[3], 0) << "Range(0, 1) is always 0";
        EXPECT_GE(scripted[4], 1) << "Range(10, 0) counts down to 1";
        EXPECT_LE(scripted[4], 10);
        EXPECT_EQ(scripted[5], 5) << "Range(5, 5) without a draw";
    }
}

TEST(RandomBindings, StateSavesAndReplaysTheSequence)
{
    int32_t seed = 0;
    void* arguments[] = {&seed};
    const std::vector<int32_t> state = test::ElementsOf<int32_t>(test::CallTestMethod("RandomScripts", "StateAfterSeed", arguments));
    // Each word is the one before times 1812433253 plus 1, modulo 2^32: 0 gives 1, 1 gives
    // 1812433254, and that gives 1900727103.
    EXPECT_EQ(state, (std::vector<int32_t>{0, 1, 1812433254, 1900727103}));
    // Must come before the next script call, which runs with another seed.
    EXPECT_EQ(GetScriptingRandom().GetSeedWord(), 0u) << "the one global generator";

    // The arguments array holds the address of seed, so the new value reaches the next call
    // without rebuilding it.
    seed = 12345;
    EXPECT_TRUE(test::Unboxed<bool>(test::CallTestMethod("RandomScripts", "StateReplays", arguments)));
}

TEST(RandomBindings, RegistersEveryEntryPointOnce)
{
    std::vector<std::string> names;
    for (const char* method : {"get_seed", "set_seed", "InitState", "INTERNAL_get_state", "INTERNAL_set_state", "Range", "RandomRangeInt",
                               "get_value", "INTERNAL_get_insideUnitSphere", "GetRandomUnitCircle", "INTERNAL_get_onUnitSphere",
                               "INTERNAL_get_rotation", "INTERNAL_get_rotationUniform"})
        names.push_back(std::string("MorixEngine.Random::") + method);
    // The names arrive in the order listed above, each with its class prefix, as in
    // MorixEngine.Random::InitState.
    test::ExpectRegisteredOnceInOrder(names);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
