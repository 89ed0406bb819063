// Animation playables in a real graph: what a parent sees through playables of other kinds,
// how a rebind request climbs its chain, and the connection flags.
#include "Modules/Animation/Playables/AnimationPlayable.h"

#include <gtest/gtest.h>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayablePorts.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class TestAnimationPlayable : public AnimationPlayable
{
public:
    void PrepareEvaluation() override
    {
        ++prepared;
        AnimationPlayable::PrepareEvaluation();
    }
    int prepared = 0;
};

class AnimationPlayableTest : public testing::Test
{
protected:
    void SetUp() override { m_Graph = GetDirectorManager()->CreateGraph(); }
    void TearDown() override { test::DestroyGraphNow(m_Graph); }

    TestAnimationPlayable* Animation()
    {
        TestAnimationPlayable* playable = MORIX_NEW(TestAnimationPlayable, kMemDirector);
        m_Graph->AddPlayable(*playable);
        return playable;
    }
    Playable* Other(PlayableType type)
    {
        Playable* playable = MORIX_NEW(Playable, kMemDirector, type);
        m_Graph->AddPlayable(*playable);
        return playable;
    }

    PlayableGraph* m_Graph = nullptr;
};

// A mixer with four ports: a clip; a generic playable with the clip on the same port index; a
// generic playable whose port of that index is empty; an audio playable in front of a texture
// one in front of a clip.
TEST_F(AnimationPlayableTest, InputsOfOtherKindsAreLookedThroughAtTheSamePortIndex)
{
    TestAnimationPlayable* mixer = Animation();
    TestAnimationPlayable* direct = Animation();
    TestAnimationPlayable* behind = Animation();
    TestAnimationPlayable* deep = Animation();
    Playable* generic = Other(PlayableType::Script);
    Playable* emptyGeneric = Other(PlayableType::Script);
    Playable* audio = Other(PlayableType::Audio);
    Playable* texture = Other(PlayableType::Texture);
    mixer->SetInputCount(5);
    generic->SetInputCount(2);
    emptyGeneric->SetInputCount(3);
    audio->SetInputCount(4);
    texture->SetInputCount(4);
    ASSERT_TRUE(Playable::Connect(direct, 0, mixer, 0));
    ASSERT_TRUE(Playable::Connect(behind, 0, generic, 1));
    ASSERT_TRUE(Playable::Connect(generic, 0, mixer, 1));
    ASSERT_TRUE(Playable::Connect(emptyGeneric, 0, mixer, 2));
    ASSERT_TRUE(Playable::Connect(deep, 0, texture, 3));
    ASSERT_TRUE(Playable::Connect(texture, 0, audio, 3));
    ASSERT_TRUE(Playable::Connect(audio, 0, mixer, 3));
    struct Case
    {
        const Playable* parent;
        int32_t port;
        const AnimationPlayable* expected;
    };
    const Case cases[] = {
        {mixer, 0, direct},   {mixer, 1, behind},  {mixer, 2, nullptr}, {mixer, 3, deep},  {mixer, 4, nullptr},
        {mixer, 5, nullptr},  {mixer, -1, nullptr}, {generic, 1, behind}, {nullptr, 0, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveAnimationInput(c.parent, c.port), c.expected) << c.port;
    // The forwarding walk reaches exactly the resolved inputs.
    mixer->PrepareEvaluation();
    EXPECT_EQ(direct->prepared, 1);
    EXPECT_EQ(behind->prepared, 1);
    EXPECT_EQ(deep->prepared, 1);
}

// clip -> a -> top (no output): top is marked; two outputs on a stop the climb below them; a
// generic parent stops it at the playable below; the marker on the output stops it unmarked.
TEST_F(AnimationPlayableTest, ARebindRequestMarksTheTopOfItsSingleOutputChain)
{
    TestAnimationPlayable* clip = Animation();
    TestAnimationPlayable* middle = Animation();
    TestAnimationPlayable* top = Animation();
    ASSERT_TRUE(ConnectAnimationInput(clip, middle, -1, -1));
    ASSERT_TRUE(ConnectAnimationInput(middle, top, -1, -1));
    RequestRebind(clip);
    EXPECT_TRUE(clip->GetNeedsBind());
    EXPECT_FALSE(clip->GetSubtreeNeedsBind());
    EXPECT_FALSE(middle->GetSubtreeNeedsBind());
    EXPECT_TRUE(top->GetSubtreeNeedsBind());

    // The request on the top itself marks no subtree.
    top->SetSubtreeNeedsBind(false);
    RequestRebind(top);
    EXPECT_TRUE(top->GetNeedsBind());
    EXPECT_FALSE(top->GetSubtreeNeedsBind());

    // A second output on the middle one: nothing above the clip is marked.
    TestAnimationPlayable* other = Animation();
    middle->SetOutputCount(2);
    ASSERT_TRUE(ConnectAnimationInput(middle, other, 1, -1));
    RequestRebind(clip);
    EXPECT_FALSE(top->GetSubtreeNeedsBind());
    EXPECT_FALSE(middle->GetSubtreeNeedsBind());

    // A generic parent: the walk stops at the animation playable below it.
    TestAnimationPlayable* leaf = Animation();
    TestAnimationPlayable* below = Animation();
    Playable* generic = Other(PlayableType::Script);
    ASSERT_TRUE(ConnectAnimationInput(leaf, below, -1, -1));
    ASSERT_TRUE(Playable::Connect(below, -1, generic, -1));
    RequestRebind(leaf);
    EXPECT_TRUE(below->GetSubtreeNeedsBind());

    // The graph's reserved marker on the output port: nothing more is marked.
    TestAnimationPlayable* marked = Animation();
    TestAnimationPlayable* source = Animation();
    ASSERT_TRUE(ConnectAnimationInput(source, marked, -1, -1));
    ASSERT_TRUE(Playable::Connect(marked, 0, ReservedPeer(), 0));
    RequestRebind(source);
    EXPECT_TRUE(source->GetNeedsBind());
    EXPECT_FALSE(marked->GetSubtreeNeedsBind());
}

// The chain ends in a generic playable without outputs: the request returns unmarked.
TEST_F(AnimationPlayableTest, ARebindRequestEndingOnAGenericPlayableMarksNoSubtree)
{
    TestAnimationPlayable* clip = Animation();
    Playable* generic = Other(PlayableType::Script);
    ASSERT_TRUE(Playable::Connect(clip, -1, generic, -1));
    RequestRebind(clip);
    EXPECT_TRUE(clip->GetNeedsBind());
    EXPECT_FALSE(clip->GetSubtreeNeedsBind());
}

TEST_F(AnimationPlayableTest, ConnectionsSetInputsChangedWhichTheAnimationConnectAndPrepareClear)
{
    TestAnimationPlayable* clip = Animation();
    TestAnimationPlayable* mixer = Animation();
    ASSERT_TRUE(Playable::Connect(clip, -1, mixer, -1));
    EXPECT_TRUE(mixer->GetInputsChanged());
    EXPECT_TRUE(mixer->HasInputChanges());
    mixer->PrepareEvaluation();
    EXPECT_FALSE(mixer->HasInputChanges());

    TestAnimationPlayable* second = Animation();
    ASSERT_TRUE(ConnectAnimationInput(second, mixer, -1, -1));
    EXPECT_FALSE(mixer->GetInputsChanged());
    ASSERT_EQ(mixer->GetInputCount(), 2);
    EXPECT_EQ(mixer->GetInput(1).source, second);
    EXPECT_EQ(mixer->GetInput(1).weight, 1.0f) << "an appended port has weight 1";
    // A change below is reported up the tree.
    TestAnimationPlayable* leaf = Animation();
    second->SetInputCount(1);
    ASSERT_TRUE(Playable::Connect(leaf, -1, second, 0));
    EXPECT_TRUE(mixer->HasInputChanges());
    DisconnectAnimationInput(second, 0);
    EXPECT_FALSE(second->GetInputsChanged());
    EXPECT_EQ(second->GetInput(0).source, nullptr);
}

// The walks have no depth guard: the refusal of a link that closes a cycle is what keeps them
// finite, and it reaches the animation connect.
TEST_F(AnimationPlayableTest, ALinkThatWouldCloseACycleIsRefused)
{
    TestAnimationPlayable* a = Animation();
    TestAnimationPlayable* b = Animation();
    TestAnimationPlayable* c = Animation();
    ASSERT_TRUE(ConnectAnimationInput(a, b, -1, -1));
    ASSERT_TRUE(ConnectAnimationInput(b, c, -1, -1));
    test::LogCapture capture;
    EXPECT_FALSE(ConnectAnimationInput(c, a, -1, -1));
    EXPECT_TRUE(capture.Contains("would loop forever"));
    EXPECT_EQ(a->GetInputCount(), 0);
    EXPECT_EQ(ResolveAnimationInput(a, 0), nullptr);
    RequestRebind(a);
    EXPECT_TRUE(c->GetSubtreeNeedsBind());
}

TEST_F(AnimationPlayableTest, DestroyingABoundPlayableFreesItsBindings)
{
    TestAnimationPlayable* clip = Animation();
    clip->AllocateBindings(AnimationEvaluationConstant());
    EXPECT_TRUE(clip->IsBound());
    EXPECT_EQ(clip->GetAllocator().GetLabel(), kMemAnimation);
    clip->OnDestroy();
    EXPECT_FALSE(clip->IsBound());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
