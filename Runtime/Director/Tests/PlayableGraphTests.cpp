/*
 * Tests playable graphs, their outputs and the texture playables through the global director
 * manager. Graph tests create a graph, hand it playables and outputs, and finish with
 * DestroyGraphNow, which queues the destroy and drains it so that handles can be checked straight
 * afterwards. Tests of a playable's defaults or class mostly build it on the stack without a
 * graph. Several tests capture the log, because constructing a texture mixer logs a message when
 * its material is not found. The last test follows blocks, handles and destructor counts through
 * recycling.
 */
#include "Runtime/Director/PlayableGraph.h"

#include <gtest/gtest.h>

#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"

#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Director/CameraPlayable.h"
#include "Runtime/Director/MaterialEffectPlayable.h"
#include "Runtime/Director/TexturePlayable.h"
#include "Runtime/Director/TexturePlayableOutput.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Walks the list from First() until it reaches End(), which is the list's end marker and not a
// null pointer. An empty list gives an empty vector.
std::vector<uint32_t> OutputHashes(const PlayableGraph& graph)
{
    std::vector<uint32_t> hashes;
    for (const PlayableOutputListNode* node = graph.GetOutputs().First(); node != graph.GetOutputs().End(); node = node->next)
        hashes.push_back(node->output->GetNameHash());
    return hashes;
}

TEST(PlayableOutputName, HashIsTheCrc32OfTheName)
{
    // 0xCBF43926 is the well-known check value of the standard CRC-32 for the digits 1 to 9, so a
    // different polynomial, bit order or final inversion would fail here.
    EXPECT_EQ(HashPlayableOutputName("123456789"), 0xCBF43926u);
    EXPECT_EQ(HashPlayableOutputName(""), 0u);
    EXPECT_EQ(HashPlayableOutputName(nullptr), 0u);
}

// Playables and outputs keep the order they were added in; adding a playable counts it, marks
// the topology dirty and gives it its graph.
TEST(PlayableGraph, ListsKeepTheOrderOfAdditionAndTheGraphOwnsWhatItHolds)
{
    PlayableGraph* graph = GetDirectorManager()->CreateGraph();
    EXPECT_TRUE(graph->IsTopologyDirty()) << "a new graph has no root cache yet";
    EXPECT_TRUE(graph->IsNativeOnly());
    TextureMixerPlayable* mixer = nullptr;
    {
        // The mixer's constructor logs when it finds no compositing material. The inner scope
        // limits the capture to that one construction.
        test::LogCapture log;
        mixer = MORIX_NEW(TextureMixerPlayable, kMemDirector);
    }
    MaterialEffectPlayable* effect = MORIX_NEW(MaterialEffectPlayable, kMemDirector);
    graph->AddPlayable(*mixer);
    graph->AddPlayable(*effect);
    EXPECT_EQ(graph->GetPlayableCount(), 2u);
    EXPECT_TRUE(graph->IsTopologyDirty());
    EXPECT_EQ(mixer->GetGraph(), graph);
    EXPECT_EQ(graph->GetPlayables().First()->playable, mixer);
    EXPECT_EQ(graph->GetPlayables().First()->next->playable, effect);
    EXPECT_TRUE(graph->IsNativeOnly());

    // The constructor receives the graph, but the output is put in the list by AddOutput. The name
    // is passed as its hash, which is what OutputHashes reads back.
    graph->AddOutput(*MORIX_NEW(TexturePlayableOutput, kMemDirector, HashPlayableOutputName("first"), graph));
    graph->AddOutput(*MORIX_NEW(TexturePlayableOutput, kMemDirector, HashPlayableOutputName("second"), graph));
    EXPECT_EQ(OutputHashes(*graph), (std::vector<uint32_t>{HashPlayableOutputName("first"), HashPlayableOutputName("second")}));

    // Handles are copied out before the destroy, because the raw pointers must not be used
    // afterwards while a handle can still be asked whether it is valid.
    const PlayableOutputHandle output = graph->GetOutputs().First()->output->GetHandle();
    const PlayableHandle playable = mixer->GetHandle();
    test::DestroyGraphNow(graph);
    EXPECT_FALSE(output.IsValid());
    EXPECT_FALSE(playable.IsValid());
}

TEST(TexturePlayables, KindsRestrictionsAndTheMaterialEffectsDefaults)
{
    MaterialEffectPlayable effect;
    EXPECT_EQ(effect.GetType(), PlayableType::Texture);
    EXPECT_TRUE(effect.IsNativeOnly());
    EXPECT_EQ(effect.GetScriptClass(), PlayableManagedClass::MaterialEffectPlayable);
    EXPECT_EQ(effect.GetRestrictions(), 0u);
    EXPECT_EQ(effect.GetPass(), -1);
    EXPECT_EQ(effect.GetMaterial(), nullptr);
    effect.SetMaterial(nullptr);
    EXPECT_EQ(effect.GetMaterialID(), 0);
    EXPECT_TRUE(Playable(PlayableType::Script).IsNativeOnly()) << "no script callbacks resolved";
}

TEST(TexturePlayables, CameraPlayablesStartWithoutACameraAndAreMadeAligned)
{
    PlayableGraph* graph = GetDirectorManager()->CreateGraph();
    CameraPlayable* camera = MORIX_NEW(CameraPlayable, kMemDirector);
    graph->AddPlayable(*camera);
    // The remainder is 0 only for an address that is a multiple of 16, so this checks the block
    // MORIX_NEW returned for the camera playable.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(camera) % 16, 0u);
    EXPECT_EQ(camera->GetType(), PlayableType::Texture);
    EXPECT_TRUE(camera->IsNativeOnly());
    EXPECT_EQ(camera->GetScriptClass(), PlayableManagedClass::CameraPlayable);
    EXPECT_EQ(camera->GetCameraID(), 0);
    EXPECT_EQ(camera->GetCamera(), nullptr);
    camera->SetCamera(nullptr);
    EXPECT_EQ(camera->GetCameraID(), 0);
    test::DestroyGraphNow(graph);
}

// Without the graphics side's record there is no material: every mixer looks again and logs.
TEST(TexturePlayables, MixerLooksForTheCompositingMaterialUntilFound)
{
    test::LogCapture log;
    TextureMixerPlayable first;
    TextureMixerPlayable second;
    // The whole list is compared, so one message per constructor is required, and any further
    // captured message would fail the test too.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"TextureMixerPlayable::Initialize : Could not find material Hidden/Compositing",
                                                        "TextureMixerPlayable::Initialize : Could not find material Hidden/Compositing"}));
    EXPECT_EQ(TextureMixerPlayable::GetCompositingMaterialID(), 0);
}

// Every texture playable answers to the engine's "Playable" class beside its own.
TEST(TexturePlayables, ClassTestsAcceptTheirOwnClassAndPlayable)
{
    // Declared before the mixer so that it is already capturing when the mixer's constructor logs.
    test::LogCapture log;
    TextureMixerPlayable mixer;
    CameraPlayable camera;
    MaterialEffectPlayable effect;
    struct Case
    {
        const Playable* playable;
        PlayableManagedClass own;
    };
    for (const Case& c : {Case{&mixer, PlayableManagedClass::TextureMixerPlayable}, Case{&camera, PlayableManagedClass::CameraPlayable},
                          Case{&effect, PlayableManagedClass::MaterialEffectPlayable}})
    {
        EXPECT_EQ(c.playable->GetScriptClass(), c.own);
        EXPECT_TRUE(c.playable->IsOfClass(c.own));
        EXPECT_TRUE(c.playable->IsOfClass(PlayableManagedClass::Playable));
        EXPECT_FALSE(c.playable->IsOfClass(PlayableManagedClass::AnimationClipPlayable));
    }
    // The loop rejects only an animation class. This adds that one texture playable does not pass
    // for another.
    EXPECT_FALSE(mixer.IsOfClass(PlayableManagedClass::CameraPlayable));
}

// A texture output asks for its one callback in the Render phase.
TEST(TexturePlayables, TextureOutputsAskForTheRenderPhase)
{
    PlayableGraph* graph = GetDirectorManager()->CreateGraph();
    auto* output = MORIX_NEW(TexturePlayableOutput, kMemDirector, HashPlayableOutputName("texture"), graph);
    graph->AddOutput(*output);
    dynamic_array<PhaseCallbackRequest> requests;
    output->CollectPhaseCallbacks(requests);
    // An assertion that stops the test, since the lines below index requests[0] and would read
    // past the end of an empty array.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].function, &TexturePlayableOutput::RenderOutputs);
    EXPECT_EQ(requests[0].phase, 6);
    EXPECT_EQ(output->GetOutputType(), 2);
    EXPECT_TRUE(output->IsOfClass(PlayableManagedClass::TexturePlayableOutput));
    test::DestroyGraphNow(graph);
}

// Playables made through the graph live in blocks it recycles: the next playable of the same size
// takes the block, its ports record (emptied) and its handle node and gets a fresh handle; every
// handle of the deleted one stays invalid. Destructors run on recycling; the graph's destruction
// frees what it keeps.
class CountedPlayable : public Playable
{
public:
    // The destructor writes through this pointer, so the counter must outlive every playable that
    // holds it, including those deleted along with the graph.
    explicit CountedPlayable(int* destroyed) : Playable(PlayableType::Script), m_Destroyed(destroyed) {}
    ~CountedPlayable() override { ++*m_Destroyed; }

private:
    int* m_Destroyed;
};

TEST(PlayableGraph, ARecycledBlockGivesAFreshHandleAndTheOldOneStaysInvalid)
{
    PlayableGraph* graph = GetDirectorManager()->CreateGraph();
    int destroyed = 0;
    CountedPlayable* first = graph->NewPlayable<CountedPlayable>(&destroyed);
    ASSERT_NE(first, nullptr);
    // Gives the ports record three inputs, so that the later check for 0 inputs shows the record
    // was emptied before its reuse.
    first->SetInputCount(3);
    const PlayablePorts* firstPorts = &first->GetPorts();
    const PlayableHandle oldHandle = first->GetHandle();
    graph->DestroyPlayable(oldHandle);
    // DestroyPlayable only marks the playable for destruction here; the test runs the pending pass
    // before it expects the destructor count, the playable count and the handle to have changed.
    graph->DestroyPendingPlayables();
    EXPECT_EQ(destroyed, 1) << "recycling runs the destructor";
    EXPECT_EQ(graph->GetPlayableCount(), 0u);
    EXPECT_FALSE(oldHandle.IsValid());

    CountedPlayable* second = graph->NewPlayable<CountedPlayable>(&destroyed);
    ASSERT_NE(second, nullptr);
    // The playable behind first has been destroyed, so the pointer is compared as an address and
    // never dereferenced.
    EXPECT_EQ(static_cast<void*>(second), static_cast<void*>(first)) << "the block is reused";
    EXPECT_EQ(&second->GetPorts(), firstPorts) << "with its ports record";
    EXPECT_EQ(second->GetInputCount(), 0);
    EXPECT_EQ(second->GetOutputCount(), 1);
    EXPECT_EQ(second->GetOutput(0).destination, nullptr);
    const PlayableHandle newHandle = second->GetHandle();
    // Both handles point at the same node, so the version is what tells them apart: the old handle
    // carries the earlier version and no longer resolves to a playable.
    EXPECT_EQ(newHandle.node, oldHandle.node) << "the node stays with the block";
    EXPECT_NE(newHandle.version, oldHandle.version);
    EXPECT_TRUE(newHandle.IsValid());
    EXPECT_FALSE(oldHandle.IsValid());
    EXPECT_EQ(Playable::FromHandle(oldHandle), nullptr);
    EXPECT_EQ(Playable::FromHandle(newHandle), second);
    EXPECT_EQ(second->GetGraph(), graph);
    EXPECT_EQ(graph->GetPlayableCount(), 1u);

    // More blocks than one size keeps: every old handle dead, every new one live and distinct.
    std::vector<PlayableHandle> old;
    for (int i = 0; i < 100; ++i)
        old.push_back(graph->NewPlayable<CountedPlayable>(&destroyed)->GetHandle());
    for (const PlayableHandle& handle : old)
        graph->DestroyPlayable(handle);
    graph->DestroyPendingPlayables();
    // One from the first playable plus the 100 just recycled. The playable in second is still live
    // and is not counted yet.
    EXPECT_EQ(destroyed, 101);
    std::vector<PlayableHandle> made;
    for (int i = 0; i < 100; ++i)
        made.push_back(graph->NewPlayable<CountedPlayable>(&destroyed)->GetHandle());
    for (size_t i = 0; i < made.size(); ++i)
    {
        EXPECT_FALSE(old[i].IsValid());
        EXPECT_TRUE(made[i].IsValid());
        // Compares each node with all earlier ones, 4950 pairs for 100 handles, so no two live
        // playables share a node.
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(made[i].node == made[j].node) << i << " " << j;
    }
    // Copied first because the graph pointer cannot be used after the destroy; the check then goes
    // through the static IsValidHandle.
    const PlayableGraphHandle graphHandle = graph->GetHandle();
    test::DestroyGraphNow(graph);
    EXPECT_FALSE(PlayableGraph::IsValidHandle(graphHandle));
    // The 101 counted earlier, plus second, plus the 100 in made, gives 202. A lower count would
    // mean a live playable was skipped, a higher one that a recycled block was destructed again.
    EXPECT_EQ(destroyed, 202) << "the graph's destruction deletes what is live";
    EXPECT_FALSE(newHandle.IsValid());
    for (const PlayableHandle& handle : made)
        EXPECT_FALSE(handle.IsValid());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
