// The built-in filters' classes and stored forms: each registers under "Audio" with its ID
// (the base abstract), and its type tree holds the Behaviour fields then its own in their
// stored order (the echo's wet mix before its dry mix; the low-pass resonance before the curve,
// class version 3, the curve of type "AnimationCurve" version 2).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Modules/Audio/Public/AudioChorusFilter.h"
#include "Modules/Audio/Public/AudioDistortionFilter.h"
#include "Modules/Audio/Public/AudioEchoFilter.h"
#include "Modules/Audio/Public/AudioHighPassFilter.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Fields = std::vector<std::pair<std::string, std::string>>;

Fields TopFields(Object& object, int16_t* version = nullptr)
{
    TypeTree tree;
    test::BuildObjectTypeTree(object, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    if (version != nullptr)
        *version = tree.Root().Node().version;
    Fields fields;
    for (const test::NodeRow& row : rows)
        if (row.depth == 1)
            fields.emplace_back(row.name, row.type);
    return fields;
}

TEST(AudioFilterClasses, EachFilterRegistersUnderAudioWithItsIDAndTheBaseIsAbstract)
{
    const std::pair<const char*, int32_t> classes[] = {{"AudioHighPassFilter", 165}, {"AudioChorusFilter", 166}, {"AudioEchoFilter", 168},
                                                       {"AudioLowPassFilter", 169},  {"AudioDistortionFilter", 170}, {"AudioFilter", 181}};
    const TypeRecord* base = GetTypeRegistry().FindTypeByName("AudioFilter", false);
    ASSERT_NE(base, nullptr);
    for (const auto& [name, id] : classes)
    {
        SCOPED_TRACE(name);
        const TypeRecord* type = GetTypeRegistry().FindTypeByName(name, false);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->classID, id);
        EXPECT_STREQ(type->module, "Audio");
        if (type != base)
        {
            EXPECT_EQ(type->base, base);
            EXPECT_NE(type->factory, nullptr);
        }
    }
    EXPECT_EQ(base->factory, nullptr);
}

TEST(AudioFilterStoredForm, TheFieldsFollowTheBehaviourInTheirStoredOrder)
{
    const Fields behaviour = {{"m_GameObject", "PPtr<GameObject>"}, {"m_Enabled", "UInt8"}};
    auto with = [&](Fields own) {
        Fields all = behaviour;
        all.insert(all.end(), own.begin(), own.end());
        return all;
    };
    AudioHighPassFilter highPass(kMemAudio);
    EXPECT_EQ(TopFields(highPass), with({{"m_CutoffFrequency", "float"}, {"m_HighpassResonanceQ", "float"}}));
    AudioEchoFilter echo(kMemAudio);
    EXPECT_EQ(TopFields(echo),
              with({{"m_Delay", "unsigned int"}, {"m_DecayRatio", "float"}, {"m_WetMix", "float"}, {"m_DryMix", "float"}}));
    AudioDistortionFilter distortion(kMemAudio);
    EXPECT_EQ(TopFields(distortion), with({{"m_DistortionLevel", "float"}}));
    AudioChorusFilter chorus(kMemAudio);
    EXPECT_EQ(TopFields(chorus), with({{"m_DryMix", "float"},
                                       {"m_WetMix1", "float"},
                                       {"m_WetMix2", "float"},
                                       {"m_WetMix3", "float"},
                                       {"m_Delay", "float"},
                                       {"m_Rate", "float"},
                                       {"m_Depth", "float"}}));
    AudioLowPassFilter lowPass(kMemAudio);
    int16_t version = 0;
    EXPECT_EQ(TopFields(lowPass, &version), with({{"m_LowpassResonanceQ", "float"}, {"lowpassLevelCustomCurve", "AnimationCurve"}}));
    EXPECT_EQ(version, 3);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
