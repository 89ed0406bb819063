#pragma once
// The playables whose product is an image. TexturePlayable is their base: a native-only
// playable of type texture that owns the render texture it draws into (its instance ID; 0 while
// it has none), a temporary of the pool kept while its size holds. TextureMixerPlayable blends
// up to two inputs through the built-in material "Hidden/Compositing", which the first mixer
// makes from its shader and which is deleted at shutdown, before the engine's objects.
//
// The graphics side (Runtime/Rendering) installs the record the playables draw through (see
// Foundation/Callbacks/UpCallSlot.h): output textures come from its temporary pool,
// materials are filled and blitted through it, targets are activated and cleared through it.
// While none is installed the playables have no output and no compositing material; while the
// material cannot be made every new mixer looks again and logs why.
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"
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
    // True for the engine's "Playable" class as well as the playable's own.
    bool IsOfClass(PlayableManagedClass managedClass) const override;
    // The base work, then the output texture given back.
    void OnDestroy() override;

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

// What the texture playables need of the graphics side, which sits above them. Objects are
// checked by the functions: one of another class than asked for answers the neutral value.
struct TexturePlayableServices
{
    // The compositing material: the loaded shader of the name (0 when none), a hidden material
    // made of it (0 when none), the shader a material draws with (null when it has none) and
    // whether a shader has its compiled form.
    InstanceID (*lookUpShaderByName)(const char* name) = nullptr;
    InstanceID (*createMaterialOfShader)(InstanceID shader) = nullptr;
    Object* (*getMaterialShader)(Object* material) = nullptr;
    bool (*hasCompiledShader)(Object* shader) = nullptr;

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
    // A null texture clears the property.
    void (*setMaterialTexture)(Object* material, int32_t name, Object* texture) = nullptr;
    void (*setMaterialFloat)(Object* material, int32_t name, float value) = nullptr;

    // Render targets and drawing on the current device; a null target is the back buffer.
    Object* (*getActiveRenderTarget)() = nullptr;
    void (*setActiveRenderTarget)(Object* target, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice) = nullptr;
    // Colour, depth and stencil cleared of the active target.
    void (*clearActiveRenderTarget)(const float color[4], float depth, uint32_t stencil) = nullptr;
    // The device's matrices saved and a unit orthographic projection loaded; the end puts the
    // saved ones back. They pair up and do not nest.
    void (*beginUnitOrthoProjection)(float nearPlane, float farPlane) = nullptr;
    void (*endUnitOrthoProjection)() = nullptr;
    // The source through the pass of the material (-1: every pass) into the destination.
    void (*blitWithMaterialPass)(Object* source, Object* destination, Object* material, int32_t pass, const float scale[2],
                                 const float offset[2]) = nullptr;
    // The plain copy blit of the source into the destination (default scale and offset).
    void (*blitTexture)(Object* source, Object* destination) = nullptr;
    // The device copy of two textures of one size; false (logged) when the copy refuses them.
    bool (*copyTexture)(Object* source, Object* destination) = nullptr;
    // Colour (0, 0, 0, 0), depth 1 and stencil 0 into the render texture, the bound targets kept.
    void (*clearRenderTexture)(Object* target) = nullptr;
    // The render texture the camera draws into; null for the screen or an object that is no
    // camera.
    Object* (*getCameraTargetTexture)(Object* camera) = nullptr;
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
    // Blends the first two selected inputs (weight above 0, playing, with an image) into an
    // output of the largest width and the largest height among them; with none selected it
    // does nothing, the last image kept.
    void ProcessFrame(int32_t callerIndex, const FrameData& frame, void* caller) override;

    // Makes the compositing material unless it exists; logs why it cannot.
    static void Initialize();
    // The material (0 while there is none).
    static InstanceID GetCompositingMaterialID();
    // The shutdown callback: deletes the material and takes itself off the callback list.
    static void ReleaseCompositingMaterial();

    // first x alpha + second x secondAlpha into the destination (the active target) through the
    // blend pass; nothing without the material or the first texture.
    void Blend(Object* first, Object* second, Object* destination, float alpha, float secondAlpha);

    int32_t GetBlendPass() const { return m_BlendPass; }

private:
    int32_t m_BlendPass = 0;
};
} // namespace morix
