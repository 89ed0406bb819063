#pragma once
// MaterialEffectPlayable: a texture playable that renders its inputs through one pass of a
// material. It names the material by instance ID (0 for none) and the pass (-1 until set: every
// pass). Each frame the images of its texture inputs go to the material's texture properties
// in order, and the first of them is blitted through the pass into the playable's output, of
// the largest width and the largest height among them. A missing material, input or image ends
// the frame's work silently, the previous output left as it was.
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Director/TexturePlayable.h"

namespace morix
{
class MaterialEffectPlayable : public TexturePlayable
{
public:
    MaterialEffectPlayable() = default;

    PlayableManagedClass GetScriptClass() const override { return PlayableManagedClass::MaterialEffectPlayable; }

    // Stores the material's instance ID, 0 for null.
    void SetMaterial(const Object* material);
    // The material, resolved by its instance ID (loading it when needed); null for 0.
    Object* GetMaterial() const;
    InstanceID GetMaterialID() const { return m_Material; }
    void SetPass(int32_t pass) { m_Pass = pass; }
    int32_t GetPass() const { return m_Pass; }

    // Draws through the graphics side's record (TexturePlayable.h); the arguments are unused.
    void ProcessFrame(int32_t callerIndex, const FrameData& frame, void* caller) override;

private:
    InstanceID m_Material = 0;
    int32_t m_Pass = -1;
};
} // namespace morix
