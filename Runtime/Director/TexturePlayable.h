#pragma once
// The playables whose product is an image. TexturePlayable is their base: a native-only
// playable of type texture that will own the render texture it draws into (its instance ID;
// 0 while it has none). TextureMixerPlayable blends its inputs through the built-in material
// "Hidden/Compositing", which the first mixer looks up.
//
// The materials' side finds the compositing material through the record it installs (see
// Runtime/Foundation/Callbacks/UpCallSlot.h); while none is installed, or it finds nothing,
// every new mixer logs "TextureMixerPlayable::Initialize : Could not find material
// Hidden/Compositing" and looks again the next time. Drawing comes with the render targets.
//
// Threads: main thread.

#include <cstdint>

#include "Runtime/Foundation/Utilities/CommonHandles.h"
#include "Runtime/Director/Playable.h"

namespace morix
{
class TexturePlayable : public Playable
{
public:
    TexturePlayable();

    bool IsNativeOnly() const override { return true; }
    // The output render texture, resolved by its instance ID (loading it when needed); null for 0.
    Object* GetTexture() const;
    InstanceID GetOutputTextureID() const { return m_OutputTexture; }

protected:
    InstanceID m_OutputTexture = 0;
};

struct TexturePlayableServices
{
    // The instance ID of the compositing material ("Hidden/Compositing"), made from its shader
    // on first use; 0 when it cannot be made.
    InstanceID (*findCompositingMaterial)() = nullptr;
};
// The record must stay valid until it is replaced; null removes it.
void SetTexturePlayableServices(const TexturePlayableServices* services);
const TexturePlayableServices* GetTexturePlayableServices();

class TextureMixerPlayable : public TexturePlayable
{
public:
    // Runs Initialize.
    TextureMixerPlayable();

    PlayableManagedClass GetScriptClass() const override { return PlayableManagedClass::TextureMixerPlayable; }

    // Looks the compositing material up unless it was found before; logs when it is not found.
    static void Initialize();
    // The material found (0 while none was).
    static InstanceID GetCompositingMaterialID();
    // Forgets the material, so that the next mixer looks again.
    static void ResetCompositingMaterial();

    int32_t GetBlendPass() const { return m_BlendPass; }

private:
    int32_t m_BlendPass = 0;
};
} // namespace morix
