#pragma once
// TexturePlayableOutput: the output that ends a chain of texture playables in a render
// texture, named by instance ID (0 for none). In the Render phase one call serves every texture
// output of the playing graphs, in their order: the subtree of the start playable (the source,
// or the playable on its selected input port) renders, inputs before the playables that read
// them, and the start's image is copied into the target (drawn across when the sizes or formats
// differ; the target cleared to transparent black when the start has no image). An output
// without target, live source or texture start leaves its target as it was. Destroying the
// output clears its target.
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Director/PlayableOutput.h"

namespace morix
{
class TexturePlayableOutput : public PlayableOutput
{
public:
    TexturePlayableOutput(uint32_t nameHash, PlayableGraph* graph) : PlayableOutput(nameHash, graph) {}

    void OnDestroy() override;
    PlayableManagedClass GetScriptClass() const override { return PlayableManagedClass::TexturePlayableOutput; }
    int32_t GetOutputType() const override { return static_cast<int32_t>(PlayableType::Texture); }
    // One request: RenderOutputs in the Render phase (6).
    void CollectPhaseCallbacks(dynamic_array<PhaseCallbackRequest>& requests) override;
    void OnSourceChanged() override {}

    // The target, resolved by its instance ID (loading it when needed); null for 0.
    Object* GetTarget() const;
    InstanceID GetTargetID() const { return m_Target; }
    void SetTarget(InstanceID target) { m_Target = target; }

    // The phase callback: each output of the array in order (null entries skipped).
    static void RenderOutputs(const dynamic_array<PlayableOutput*>& outputs);

private:
    void Render();

    InstanceID m_Target = 0;
};
} // namespace morix
