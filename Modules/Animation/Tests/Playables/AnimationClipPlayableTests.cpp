#include "Modules/Animation/Playables/AnimationClipPlayable.h"

#include <gtest/gtest.h>

#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"

#include "Runtime/Director/PlayableGraph.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(AnimationClipPlayable, IsAnAnimationPlayableOfItsScriptClass)
{
    AnimationClipPlayable clip;
    EXPECT_EQ(clip.GetType(), PlayableType::Animation);
    EXPECT_EQ(clip.GetScriptClass(), PlayableManagedClass::AnimationClipPlayable);
}

// A creation into a dead graph makes nothing; into a live one it adds the clip playable.
TEST(AnimationClipPlayable, CreateNeedsALiveGraph)
{
    PlayableGraph* graph = GetDirectorManager()->CreateGraph();
    const PlayableGraphHandle handle = graph->GetHandle();
    PlayableHandle created;
    ASSERT_TRUE(AnimationClipPlayable::Create(handle, nullptr, &created));
    EXPECT_TRUE(created.IsValid());
    EXPECT_EQ(graph->GetPlayableCount(), 1u);
    test::DestroyGraphNow(graph);

    PlayableHandle untouched = PlayableHandle::Null();
    EXPECT_FALSE(AnimationClipPlayable::Create(handle, nullptr, &untouched));
    EXPECT_EQ(untouched.version, PlayableHandle::Null().version);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
