/*
 * Exercises the cache that lets a material replay a shader pass from a recorded device command
 * list instead of applying it again. A call goes from the material into its SharedMaterialData,
 * which keeps for a cached pass a record of four slots keyed by keyword set, with an order array
 * that has the most recently used slot first. A test device counts applications, recordings,
 * replays and living lists, and the tests compare those counters with the records. Recording needs
 * the direct threading mode, the useCache flag and a device that hands out lists.
 */
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/MaterialTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::Keywords;
using test::MakeMaterial;
using test::MakeMaterialTestShader;
using test::MaterialPointer;
using test::PropertyId;
using test::RecordingPassTestDevice;
using test::ScopedTestDevice;
using test::ShaderPointer;

// Set in an order entry beside the slot index once that slot holds a list, so 2 | kUsed reads as
// slot 2, filled.
constexpr uint8_t kUsed = PassCacheRecord::kSlotInUse;

std::vector<int> Order(const PassCacheRecord& record)
{
    return {record.order[0], record.order[1], record.order[2], record.order[3]};
}

class PassCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Scoped.device.vertexInputMask = 0x85;
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
    // The mode is set by a free function and outlives the fixture, so a test that changed it must
    // not leave it to the next one.
    void TearDown() override { SetGfxThreadingMode(kGfxThreadingModeDirect); }

    RecordingPassTestDevice& Device() { return m_Scoped.device; }
    ShaderPass* Pass(int index) { return m_Shader->GetRuntime()->GetSubShader(0).GetPass(index); }
    int32_t Apply(int index = 0, bool useCache = true) { return m_Material->SetPassOfSubShader(index, m_Context, 0, useCache); }
    SharedMaterialData& Data() { return *m_Material->GetSharedData(); }
    // The index is a position in the record list, not a pass number. The list is empty until a
    // pass has been cached.
    const PassCacheRecord& Record(int index = 0) { return Data().GetPassCacheRecords()[static_cast<size_t>(index)]; }

    // Declared first so that it is destroyed last: the material's lists are counted off on this
    // device when they are dropped.
    ScopedTestDevice<RecordingPassTestDevice> m_Scoped;
    ShaderPointer m_Shader = MakeMaterialTestShader();
    MaterialPointer m_Material = MakeMaterial(m_Shader.get());
    ShaderPassContext m_Context{kMemShader};
};

TEST_F(PassCacheTest, FirstApplicationRecordsAndTheSecondReplaysWithoutApplying)
{
    const int64_t before = test::SetPassCalls(Device());
    const int32_t first = Apply();
    EXPECT_EQ(first, 0x85);
    EXPECT_EQ(test::SetPassCalls(Device()), before + 1);
    ASSERT_EQ(Data().GetCachedPasses().size(), 1u);
    EXPECT_EQ(Data().GetCachedPasses()[0], Pass(0));
    // Recording takes the slot named at the back of the order, here 0, and moves it to the front;
    // 3, 2 and 1 follow, still unused.
    EXPECT_EQ(Order(Record()), (std::vector<int>{0 | kUsed, 3, 2, 1}));
    ASSERT_NE(Record().slots[0].commands, nullptr);
    EXPECT_NE(Record().slots[0].stagePrograms[1], nullptr);

    RuntimeSubProgram* programs[kShaderStageSlotCount] = {};
    // Called one level below the material because this entry also hands back the stage programs.
    // On a hit no pass is applied that could supply them, so they must come from the slot.
    EXPECT_EQ(Data().ApplyPassWithMaterialKeywords(m_Context, m_Shader.get(), Pass(0), 0, true, nullptr, programs, nullptr), 0x85);
    EXPECT_EQ(test::SetPassCalls(Device()), before + 1) << "a hit does not apply the pass";
    EXPECT_EQ(Device().replays, 1);
    EXPECT_EQ(programs[1], Record().slots[0].stagePrograms[1]);
    EXPECT_EQ(Device().recordingsStarted, 1);
}

TEST_F(PassCacheTest, FiveKeywordSetsFillFourSlotsAndTheFifthReplacesTheOldest)
{
    for (int k = 0; k < 5; ++k)
    {
        m_Context.keywords = Keywords({200 + k});
        Apply();
    }
    // The order runs 0321, 1032, 2103, 3210 and then 0321 again: the fifth set takes slot 0 from
    // the back, so 204 overwrites 200 while 201 stays in slot 1.
    EXPECT_EQ(Order(Record()), (std::vector<int>{0 | kUsed, 3 | kUsed, 2 | kUsed, 1 | kUsed}));
    EXPECT_EQ(Record().slots[0].keywords, Keywords({204}));
    EXPECT_EQ(Record().slots[1].keywords, Keywords({201}));
    EXPECT_EQ(Device().listsAlive, 4) << "the replaced slot dropped its list";
    EXPECT_EQ(Device().replays, 0);

    // A hit moves its slot to the front; the slot order[3] names is the next one replaced.
    m_Context.keywords = Keywords({202});
    Apply();
    EXPECT_EQ(Device().replays, 1);
    EXPECT_EQ(Order(Record()), (std::vector<int>{2 | kUsed, 0 | kUsed, 3 | kUsed, 1 | kUsed}));
}

TEST_F(PassCacheTest, PropertyChangeMissesButAKeywordToggleHitsItsFirstEntryAgain)
{
    Apply();
    // A recorded list stands for the property values it was recorded with, so a changed value
    // throws away the whole record and its lists, not one slot.
    m_Material->SetFloat(FastPropertyName::FromId(PropertyId("_Glossiness")), 0.9f);
    EXPECT_TRUE(Data().GetCachedPasses().empty());
    EXPECT_EQ(Device().listsAlive, 0);
    Apply();
    EXPECT_EQ(Device().replays, 0) << "a changed property misses";
    EXPECT_EQ(Order(Record()), (std::vector<int>{0 | kUsed, 3, 2, 1})) << "recorded into slot 0 of a fresh record";

    // Keywords are part of a slot's key, so the toggle leaves the record alone and takes slot 1;
    // switching back finds the first set still in slot 0.
    m_Material->EnableKeyword(String("CACHE_TOGGLE_ON"));
    Apply();
    EXPECT_EQ(Device().replays, 0) << "another keyword set misses";
    EXPECT_EQ(Order(Record()), (std::vector<int>{1 | kUsed, 0 | kUsed, 3, 2}));
    m_Material->DisableKeyword(String("CACHE_TOGGLE_ON"));
    Apply();
    EXPECT_EQ(Device().replays, 1) << "the first entry survived the keyword change";
}

TEST_F(PassCacheTest, MaterialKeywordsReachTheKeyAndTheContextWordsComeBackExactly)
{
    m_Material->EnableKeyword(String("CONTEXT_KEYWORD_ON"));
    // Bits at both ends of word 0 and some in word 3, so a restore that loses an end bit or a
    // later word shows.
    m_Context.keywords.SetWord(0, 0x8000000000000001ull);
    m_Context.keywords.SetWord(3, 0x00F0u);
    const ShaderKeywordSet before = m_Context.keywords;
    const ShaderKeywordSet material = Data().keywords;
    // The key holds the material's keywords merged with the context's, but the context must come
    // back as it was: a leftover bit would leak into its next use.
    Apply();
    EXPECT_EQ(m_Context.keywords, before) << "after a recording";
    ShaderKeywordSet merged;
    for (int word = 0; word < ShaderKeywordSet::kWordCount; ++word)
        merged.SetWord(word, before.GetWord(word) | material.GetWord(word));
    EXPECT_EQ(Record().slots[0].keywords, merged);
    Apply();
    EXPECT_EQ(Device().replays, 1);
    EXPECT_EQ(m_Context.keywords, before) << "after a hit";
    Apply(0, false);
    EXPECT_EQ(m_Context.keywords, before) << "without the cache";
}

TEST_F(PassCacheTest, NoRecordInTheGraphicsJobsModesOrWithoutTheFlag)
{
    for (GfxThreadingMode mode : {kGfxThreadingModeLegacyJobs, kGfxThreadingModeNativeJobs})
    {
        SetGfxThreadingMode(mode);
        const int64_t before = test::SetPassCalls(Device());
        Apply();
        Apply();
        EXPECT_EQ(test::SetPassCalls(Device()), before + 2) << mode;
        EXPECT_TRUE(Data().GetCachedPasses().empty()) << mode;
    }
    SetGfxThreadingMode(kGfxThreadingModeDirect);
    Apply(0, false);
    EXPECT_TRUE(Data().GetCachedPasses().empty());
    EXPECT_EQ(Device().recordingsStarted, 0);
}

TEST_F(PassCacheTest, ListsTheDeviceRefusesAreNotKept)
{
    Device().refuseLists = true;
    Apply();
    ASSERT_EQ(Data().GetCachedPasses().size(), 1u);
    // The pass still gets its record, but with no list to keep, the front entry stays unmarked and
    // there is nothing to replay.
    EXPECT_EQ(Record().order[0] & kUsed, 0);
    EXPECT_EQ(Device().listsAlive, 0);
}

TEST(PassCacheBaseDevice, TheBaseDeviceNeverFillsASlot)
{
    test::ScopedTestDevice<test::PassTestDevice> device;
    ShaderPointer shader = MakeMaterialTestShader();
    MaterialPointer material = MakeMaterial(shader.get());
    ShaderPassContext context(kMemShader);
    const int64_t before = test::SetPassCalls(device.device);
    material->SetPassOfSubShader(0, context, 0, true);
    material->SetPassOfSubShader(0, context, 0, true);
    EXPECT_EQ(test::SetPassCalls(device.device), before + 2);
    const SharedMaterialData& data = *material->GetSharedData();
    ASSERT_EQ(data.GetCachedPasses().size(), 1u);
    EXPECT_EQ(data.GetPassCacheRecords()[0].order[0] & kUsed, 0);
}

struct UnrecordedPassCase
{
    const char* what;
    test::MaterialTestShaderOptions options;
};

TEST(PassCacheUnrecorded, GrabPassesAndPropertyBoundStateGetARecordButNoSlot)
{
    const UnrecordedPassCase cases[] = {
        {"grab pass", {.firstPassKind = kShaderPassGrab}},
        {"state bound to a property", {.stateBoundPass = true}},
    };
    for (const UnrecordedPassCase& c : cases)
    {
        ScopedTestDevice<RecordingPassTestDevice> device;
        ShaderPointer shader = MakeMaterialTestShader(c.options);
        MaterialPointer material = MakeMaterial(shader.get());
        ShaderPassContext context(kMemShader);
        material->SetPassOfSubShader(0, context, 0, true);
        material->SetPassOfSubShader(0, context, 0, true);
        const SharedMaterialData& data = *material->GetSharedData();
        ASSERT_EQ(data.GetCachedPasses().size(), 1u) << c.what;
        EXPECT_EQ(data.GetPassCacheRecords()[0].order[0] & kUsed, 0) << c.what;
        // Unlike a refused list, these passes are ruled out before a recording is even started.
        EXPECT_EQ(device.device.recordingsStarted, 0) << c.what;
    }
}

TEST_F(PassCacheTest, DestroyingTheRecordDropsItsLists)
{
    Apply(0);
    Apply(1);
    EXPECT_EQ(Device().listsAlive, 2);
    m_Material.reset();
    EXPECT_EQ(Device().listsAlive, 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
