// The walks that hand an Animator's evaluation constant to a bound tree: depth first in port
// order, empty ports skipped, playables of other kinds looked through, ports a playable's own
// operation adds visited in the same walk, the subtree flags cleared after each subtree (not by
// the unbind walk); and the avatar memory's copy into one block.
#include "Modules/Animation/Animator/AnimatorPlayableTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Playables/AnimationMixerPlayable.h"
#include "Modules/Animation/Playables/AnimationPlayable.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Records every binding call in one shared log; one may grow a port on its first binding.
class RecordingPlayable : public AnimationPlayable
{
public:
    RecordingPlayable(int id, std::vector<int>& log) : m_ID(id), m_Log(log) {}
    void AllocateBindings(const AnimationEvaluationConstant& constant) override
    {
        m_Log.push_back(m_ID);
        if (m_Grow != nullptr)
        {
            RecordingPlayable* grown = m_Grow;
            m_Grow = nullptr;
            ConnectAnimationInput(grown, this, 0, -1);
        }
        AnimationPlayable::AllocateBindings(constant);
    }
    void DeallocateBindings() override
    {
        m_Log.push_back(-m_ID);
        AnimationPlayable::DeallocateBindings();
    }
    void GrowOnBind(RecordingPlayable* playable) { m_Grow = playable; }

private:
    int m_ID;
    std::vector<int>& m_Log;
    RecordingPlayable* m_Grow = nullptr;
};

class PlayableTreeTest : public testing::Test
{
protected:
    void SetUp() override { m_Graph = GetDirectorManager()->CreateGraph(); }
    void TearDown() override { test::DestroyGraphNow(m_Graph); }

    RecordingPlayable* Make(int id) { return AddAnimationPlayable<RecordingPlayable>(*m_Graph, id, m_Log); }

    PlayableGraph* m_Graph = nullptr;
    std::vector<int> m_Log;
    AnimationEvaluationConstant m_Constant;
};

TEST_F(PlayableTreeTest, AnEmptyFirstInputAndTenMixersOnTheSecondBindElevenAndClearTheirFlags)
{
    AnimationMixerPlayable* root = AddAnimationPlayable<AnimationMixerPlayable>(*m_Graph);
    root->SetInputCount(2);
    std::vector<AnimationMixerPlayable*> all = {root};
    AnimationPlayable* parent = root;
    int32_t port = 1;
    for (int i = 0; i < 10; ++i)
    {
        AnimationMixerPlayable* mixer = AddAnimationPlayable<AnimationMixerPlayable>(*m_Graph);
        ASSERT_TRUE(Playable::Connect(mixer, 0, parent, port));
        all.push_back(mixer);
        parent = mixer;
        port = -1;
    }
    for (AnimationMixerPlayable* mixer : all)
        mixer->SetSubtreeNeedsBind(true);
    BindPlayableTree(*root, m_Constant);
    for (size_t i = 0; i < all.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(all[i]->IsBound());
        EXPECT_FALSE(all[i]->GetSubtreeNeedsBind());
    }

    for (AnimationMixerPlayable* mixer : all)
        mixer->SetSubtreeNeedsBind(true);
    UnbindPlayableTree(*root);
    for (size_t i = 0; i < all.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FALSE(all[i]->IsBound());
        EXPECT_TRUE(all[i]->GetSubtreeNeedsBind());
    }
}

// root { a { a1 }, texture { b }, c }: depth first in port order, the texture playable looked
// through, the rebind walk unbinding each playable right before binding it.
TEST_F(PlayableTreeTest, TheWalksGoDepthFirstInPortOrderThroughPlayablesOfOtherKinds)
{
    RecordingPlayable* root = Make(1);
    RecordingPlayable* a = Make(2);
    RecordingPlayable* a1 = Make(3);
    RecordingPlayable* b = Make(4);
    RecordingPlayable* c = Make(5);
    Playable* texture = MORIX_NEW(Playable, kMemDirector, PlayableType::Texture);
    m_Graph->AddPlayable(*texture);
    ASSERT_TRUE(Playable::Connect(a1, 0, a, -1));
    ASSERT_TRUE(Playable::Connect(a, 0, root, -1));
    ASSERT_TRUE(Playable::Connect(texture, 0, root, -1));
    // The texture playable's port 1 is the one the root's port 1 looks through.
    texture->SetInputCount(2);
    ASSERT_TRUE(Playable::Connect(b, 0, texture, 1));
    ASSERT_TRUE(Playable::Connect(c, 0, root, -1));

    BindPlayableTree(*root, m_Constant);
    EXPECT_EQ(m_Log, (std::vector<int>{1, 2, 3, 4, 5}));
    m_Log.clear();
    RebindPlayableTree(*root, m_Constant);
    EXPECT_EQ(m_Log, (std::vector<int>{-1, 1, -2, 2, -3, 3, -4, 4, -5, 5}));
    m_Log.clear();
    UnbindPlayableTree(*root);
    EXPECT_EQ(m_Log, (std::vector<int>{-1, -2, -3, -4, -5}));
}

TEST_F(PlayableTreeTest, APortAPlayableAddsWhileItIsBoundIsVisitedInTheSameWalk)
{
    RecordingPlayable* root = Make(1);
    RecordingPlayable* grown = Make(2);
    RecordingPlayable* below = Make(3);
    ASSERT_TRUE(Playable::Connect(below, 0, grown, -1));
    root->GrowOnBind(grown);
    BindPlayableTree(*root, m_Constant);
    EXPECT_EQ(m_Log, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(below->IsBound());
}

class RefusingAllocator final : public BlobAllocator
{
public:
    void* Allocate(size_t, size_t) override { return nullptr; }
    void Deallocate(void*) override {}
};

TEST(AvatarMemoryCopy, TheCopyIsOneAlignedBlockWithTheSameValuesAndARefusalGivesNull)
{
    AvatarEvalMemory memory;
    memory.m_AvatarX.t = float3(1.0f, 2.0f, 3.0f, 0.0f);
    memory.m_RightFootX.q = float4(0.0f, 0.6f, 0.0f, 0.8f);
    memory.m_Pivot = float3(-4.0f, 5.0f, 6.5f, 0.0f);
    memory.m_PivotWeight = 0.25f;
    memory.m_FirstEval = 0;
    memory.m_SkeletonPoseOutputReady = 1;
    HeapBlobAllocator allocator(kMemTempAlloc);
    size_t size = 0;
    AvatarEvalMemory* copy = CopyAvatarMemoryBlob(memory, allocator, size);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy) % 16, 0u);
    // Three xforms of twelve floats, the pivot's four, its weight and two bytes, aligned to 4.
    EXPECT_GE(size, size_t(3 * 48 + 16 + 4 + 4));
    EXPECT_EQ(copy->m_AvatarX.t.y, 2.0f);
    EXPECT_EQ(copy->m_RightFootX.q.w, 0.8f);
    EXPECT_EQ(copy->m_Pivot.z, 6.5f);
    EXPECT_EQ(copy->m_PivotWeight, 0.25f);
    EXPECT_EQ(copy->m_FirstEval, 0);
    EXPECT_EQ(copy->m_SkeletonPoseOutputReady, 1);
    allocator.Deallocate(copy);

    RefusingAllocator refusing;
    size = 0;
    EXPECT_EQ(CopyAvatarMemoryBlob(memory, refusing, size), nullptr);
    EXPECT_GE(size, size_t(3 * 48 + 16 + 4 + 4));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
