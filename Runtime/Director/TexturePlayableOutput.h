#pragma once
// TexturePlayableOutput: the output that ends a chain of texture playables in a render
// texture, named by instance ID (0 for none). Rendering into it comes with the render targets.
//
// Threads: main thread.

#include <cstdint>

#include "Runtime/Foundation/Utilities/CommonHandles.h"
#include "Runtime/Director/PlayableOutput.h"

namespace morix
{
class TexturePlayableOutput : public PlayableOutput
{
public:
    TexturePlayableOutput(uint32_t nameHash, PlayableGraph* graph) : PlayableOutput(nameHash, graph) {}

    PlayableManagedClass GetScriptClass() const override { return PlayableManagedClass::TexturePlayableOutput; }
    int32_t GetOutputType() const override { return static_cast<int32_t>(PlayableType::Texture); }
    // Rendering into the target asks for no phase of its own yet.
    void CollectPhaseCallbacks(dynamic_array<PhaseCallbackRequest>&) override {}
    void OnSourceChanged() override {}

    // The target, resolved by its instance ID (loading it when needed); null for 0.
    Object* GetTarget() const;
    InstanceID GetTargetID() const { return m_Target; }
    void SetTarget(InstanceID target) { m_Target = target; }

private:
    InstanceID m_Target = 0;
};
} // namespace morix
