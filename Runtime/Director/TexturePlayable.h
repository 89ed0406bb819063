#pragma once
// The playables whose product is an image. TexturePlayable is their base: a native-only
// playable of type texture that will own the render texture it draws into (its instance ID;
// 0 while it has none). TextureMixerPlayable blends its inputs through the built-in material
// "Hidden/Compositing", which the first mixer looks up.
//
// The graphics side (Runtime/Rendering) installs the record the playables draw through (see
// Runtime/Foundation/Callbacks/UpCallSlot.h): output textures come from its temporary pool,
// materials are filled and blitted through it. While none is installed the playables have no
// output. The compositing material is found through it too; while it finds nothing, every new
// mixer logs "TextureMixerPlayable::Initialize : Could not find material Hidden/Compositing" and
// looks again the next time.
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
    // Gives the output texture back.
    ~TexturePlayable() override;

    bool IsNativeOnly() const override { return true; }
    // The output render texture, resolved by its instance ID (loading it when needed); null for 0.
    Object* GetTexture() const;
    // The texture later playables read: the current output, null while there is none.
    Object* GetCurrentOutput() const { return GetTexture(); }
    InstanceID GetOutputTextureID() const { return m_OutputTexture; }
    // The output texture of the size: the current one while its size holds, else the old one
    // given back and a new temporary taken. Null for a size that is not positive or when no
    // texture can be had.
    Object* GetOutputTexture(int32_t width, int32_t height);
    void ReleaseOutputTexture();

protected:
    InstanceID m_OutputTexture = 0;
};

// What the texture playables need of the graphics side, which sits above them.
struct TexturePlayableServices
{
    // The instance ID of the compositing material ("Hidden/Compositing"), made from its shader
    // on first use; 0 when it cannot be made.
    InstanceID (*findCompositingMaterial)() = nullptr;

    // A temporary render texture of the size (no depth, the default colour format, read-write
    // mode 2, no anti-aliasing); 0 when none is given.
    InstanceID (*takeTemporaryTexture)(int32_t width, int32_t height) = nullptr;
    void (*releaseTemporaryTexture)(InstanceID texture) = nullptr;
    // The texture's data size; false (and zeros) for an object that is no texture.
    bool (*getTextureSize)(Object* texture, int32_t* width, int32_t* height) = nullptr;

    // False for an object that is no material; its properties are built when they are not.
    bool (*buildMaterialProperties)(Object* material) = nullptr;
    // The name of texture entry index of the material's properties, in their order; -1 past
    // the last.
    int32_t (*getMaterialTextureName)(Object* material, int32_t index) = nullptr;
    void (*setMaterialTexture)(Object* material, int32_t name, Object* texture) = nullptr;

    // Render targets and drawing on the current device; a null target is the back buffer.
    Object* (*getActiveRenderTarget)() = nullptr;
    void (*setActiveRenderTarget)(Object* target, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice) = nullptr;
    // Colour, depth and stencil cleared of the active target.
    void (*clearActiveRenderTarget)(const float color[4], float depth, uint32_t stencil) = nullptr;
    // The source through the pass of the material (-1: every pass) into the destination.
    void (*blitWithMaterialPass)(Object* source, Object* destination, Object* material, int32_t pass, const float scale[2],
                                 const float offset[2]) = nullptr;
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
