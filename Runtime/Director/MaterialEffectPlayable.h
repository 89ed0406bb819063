#pragma once
// MaterialEffectPlayable: a texture playable that renders its input through one pass of a
// material. It names the material by instance ID (0 for none) and the pass (-1 until set).
//
// Threads: main thread.

#include <cstdint>

#include "Runtime/Foundation/Utilities/CommonHandles.h"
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

private:
    InstanceID m_Material = 0;
    int32_t m_Pass = -1;
};
} // namespace morix
