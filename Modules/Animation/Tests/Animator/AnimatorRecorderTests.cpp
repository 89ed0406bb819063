// The Animator's recorder alone: the ring or list a frame count makes, the times and indices of
// recorded frames, the frame a seek selects, and copies whose state machines are told to rebuild.
// Each recorded avatar memory carries its frame number in its root position's x, so the copy a
// seek hands out names its frame.
#include "Modules/Animation/Animator/AnimatorRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Modules/Animation/Constants/ControllerConstantBuilders.h"
#include "Modules/Animation/Constants/ControllerMemory.h"
#include "Modules/Animation/Constants/StateMachineBuilders.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Values/ValueArray.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class AnimatorRecorderTest : public testing::Test
{
protected:
    void SetUp() override { m_Memory = AvatarEvalMemoryCreate(m_Records); }
    void TearDown() override { AvatarEvalMemoryDestroy(m_Memory, m_Records); }

    // Frames numbered from 0 with the given time steps.
    void Record(const std::vector<float>& deltas, const ControllerMemory* controller = nullptr)
    {
        for (float delta : deltas)
        {
            m_Memory->m_AvatarX.t.x = float(m_Recorded++);
            m_Recorder.RecordFrame(*m_Memory, controller, delta);
        }
    }
    // The frame number of the copy a seek hands out.
    int SeekFrame(float time, float& frameTime)
    {
        const AvatarEvalMemory* avatar = nullptr;
        const ControllerMemory* controller = nullptr;
        frameTime = m_Recorder.Seek(time, avatar, controller);
        return avatar != nullptr ? int(avatar->m_AvatarX.t.x) : -1;
    }

    HeapBlobAllocator m_Records{kMemAnimation};
    HeapBlobAllocator m_Frames{kMemAnimation};
    AnimatorRecorder m_Recorder{m_Frames};
    AvatarEvalMemory* m_Memory = nullptr;
    int m_Recorded = 0;
};

// A count below 1 records without limit, 1 to 10000 is a ring that drops its oldest frame once
// full, and more than 10000 is cut to 10000 with the warning.
TEST_F(AnimatorRecorderTest, TheFrameCountMakesAListOrARing)
{
    struct Case
    {
        int32_t requested;
        int32_t count;
        bool warns;
        int32_t first, last;
        std::vector<int> held; // frame numbers by array position after 5 frames
    };
    const Case cases[] = {
        {0, 0, false, 0, 4, {0, 1, 2, 3, 4}},
        {-5, 0, false, 0, 4, {0, 1, 2, 3, 4}},
        {3, 3, false, 2, 1, {3, 4, 2}},
        {20000, 10000, true, 0, 4, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.requested);
        test::LogCapture log;
        m_Recorded = 0;
        m_Recorder.StartRecording(c.requested);
        EXPECT_EQ(log.Contains("Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated."), c.warns);
        EXPECT_EQ(m_Recorder.GetFrameCount(), c.count);
        Record({0.1f, 0.1f, 0.1f, 0.1f, 0.1f});
        EXPECT_EQ(m_Recorder.GetFirstIndex(), c.first);
        EXPECT_EQ(m_Recorder.GetLastIndex(), c.last);
        EXPECT_EQ(m_Recorder.GetCurrentIndex(), c.last);
        EXPECT_EQ(m_Recorder.GetFrames().size(), c.count == 0 ? 5u : size_t(c.count));
        for (size_t i = 0; i < c.held.size(); ++i)
            EXPECT_EQ(int(m_Recorder.GetFrames()[i].avatarMemory->m_AvatarX.t.x), c.held[i]) << i;
    }
}

// The 10001st frame of a full ring of 10000 overwrites frame 0: the oldest held is frame 1.
TEST_F(AnimatorRecorderTest, AFullRingDropsItsOldestFrame)
{
    m_Recorder.StartRecording(10000);
    Record(std::vector<float>(10000, 0.5f));
    EXPECT_EQ(m_Recorder.GetFirstIndex(), 0);
    EXPECT_EQ(m_Recorder.GetStartTime(), 0.0f);
    Record({0.5f});
    EXPECT_EQ(m_Recorder.GetFirstIndex(), 1);
    EXPECT_EQ(m_Recorder.GetLastIndex(), 0);
    // Halves add exactly: frame k at k / 2.
    EXPECT_EQ(m_Recorder.GetStartTime(), 0.5f);
    EXPECT_EQ(m_Recorder.GetStopTime(), 5000.0f);
    float frameTime = 0.0f;
    EXPECT_EQ(SeekFrame(0.0f, frameTime), 1);
    EXPECT_EQ(frameTime, 0.5f);
}

// Times read -1 before a frame; the first frame is at 0 whatever its step, each later one at the
// current frame's time plus its step. A seek takes the last frame at or before the time.
TEST_F(AnimatorRecorderTest, FramesTakeTheirTimesAndASeekTheLastFrameNotAfterTheTime)
{
    m_Recorder.StartRecording(0);
    EXPECT_EQ(m_Recorder.GetCurrentTime(), -1.0f);
    EXPECT_EQ(m_Recorder.GetStartTime(), -1.0f);
    EXPECT_EQ(m_Recorder.GetStopTime(), -1.0f);
    Record({0.5f, 0.25f, 0.5f});
    EXPECT_EQ(m_Recorder.GetStartTime(), 0.0f);
    EXPECT_EQ(m_Recorder.GetFrames()[1].time, 0.25f);
    EXPECT_EQ(m_Recorder.GetStopTime(), 0.75f);
    struct Case
    {
        float time;
        int frame;
        float frameTime;
    };
    const Case cases[] = {{-1.0f, 0, 0.0f}, {0.0f, 0, 0.0f}, {0.25f, 1, 0.25f}, {0.5f, 1, 0.25f}, {0.75f, 2, 0.75f}, {5.0f, 2, 0.75f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time);
        float frameTime = -9.0f;
        EXPECT_EQ(SeekFrame(c.time, frameTime), c.frame);
        EXPECT_EQ(frameTime, c.frameTime);
        EXPECT_EQ(m_Recorder.GetCurrentIndex(), c.frame);
        EXPECT_EQ(m_Recorder.GetCurrentTime(), c.frameTime);
    }
    // A frame recorded after a seek follows the frame the seek chose; in the list, after a seek
    // back, in place of the later frames.
    Record({1.0f});
    EXPECT_EQ(m_Recorder.GetCurrentIndex(), 3);
    EXPECT_EQ(m_Recorder.GetFrames()[3].time, 1.75f);
    float frameTime = 0.0f;
    EXPECT_EQ(SeekFrame(0.5f, frameTime), 1);
    Record({0.5f});
    EXPECT_EQ(m_Recorder.GetCurrentIndex(), 2);
    EXPECT_EQ(m_Recorder.GetLastIndex(), 2);
    ASSERT_EQ(m_Recorder.GetFrames().size(), 3u);
    EXPECT_EQ(m_Recorder.GetStopTime(), 0.75f);
    EXPECT_EQ(SeekFrame(5.0f, frameTime), 4);
}

// Before any start a frame is refused with the warning; a seek without frames answers 0 and
// hands out nothing.
TEST_F(AnimatorRecorderTest, NothingIsRecordedBeforeAStartAndNothingIsFoundWithoutFrames)
{
    test::LogCapture log;
    Record({0.1f});
    EXPECT_TRUE(log.Contains("Could not record Animator. Frame allocation has failed."));
    EXPECT_FALSE(m_Recorder.HasFrames());
    EXPECT_EQ(m_Recorder.GetCurrentTime(), -1.0f);
    const AvatarEvalMemory* avatar = m_Memory;
    const ControllerMemory* controller = nullptr;
    EXPECT_EQ(m_Recorder.Seek(3.0f, avatar, controller), 0.0f);
    EXPECT_EQ(avatar, m_Memory);
}

// The controller memory's copy is a blob of its own: the seek tells each of its state machines to
// rebuild the tree, the recorded original keeps its flags.
TEST_F(AnimatorRecorderTest, ASeekTellsTheCopysStateMachinesToRebuild)
{
    BlockBlobAllocator build(kMemTempAlloc);
    std::vector<StateMachineConstant*> machines;
    std::vector<LayerConstant*> layers;
    for (uint32_t m = 0; m < 2; ++m)
    {
        BlendTreeConstant* trees[1] = {CreateSingleClipBlendTree(0, build)};
        StateConstant settings;
        StateConstant* states[1] = {CreateStateConstant(0, nullptr, 1, trees, settings, build)};
        machines.push_back(CreateStateMachineConstant(1, states, 0, nullptr, 0, nullptr, 0, 1, build));
        layers.push_back(CreateLayerConstant(m, 0, build));
    }
    const uint32_t types[1] = {kFloatType};
    ValueArrayConstant* values = ValueArrayConstantAllocFromTypes(types, 1, build);
    ValueArray* defaults = ValueArrayAlloc(*values, build);
    ControllerConstant* constant = CreateControllerConstant(2, layers.data(), 2, machines.data(), values, defaults, build);
    ControllerMemory* memory = CreateControllerMemory(*constant, m_Records);
    ASSERT_NE(memory, nullptr);
    ASSERT_EQ(memory->m_StateMachineMemory.size(), 2u);
    memory->m_LayerWeights[1] = 0.25f;

    m_Recorder.StartRecording(0);
    Record({0.1f}, memory);
    const AvatarEvalMemory* avatar = nullptr;
    const ControllerMemory* copy = nullptr;
    m_Recorder.Seek(0.0f, avatar, copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, memory);
    EXPECT_EQ(copy->m_LayerWeights[1], 0.25f);
    for (uint32_t m = 0; m < 2; ++m)
    {
        EXPECT_TRUE(copy->m_StateMachineMemory[m]->m_ResetPlayableGraph) << m;
        EXPECT_FALSE(memory->m_StateMachineMemory[m]->m_ResetPlayableGraph) << m;
    }
    DestroyControllerMemory(memory, m_Records);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
