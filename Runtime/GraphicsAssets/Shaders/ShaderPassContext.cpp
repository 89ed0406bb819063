/*
 * Owns the single global pass context and routes textures bound by the device's render-pass
 * emulation into its property store. Creation publishes the context before it installs the texture
 * hooks, and destruction undoes this in reverse.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Records/RenderPass.h"

namespace morix
{
namespace
{
constinit ShaderPassContext* s_GlobalShaderPassContext = nullptr;

// The device's render-pass emulation binds input attachments as global textures.
void SetGlobalPassTexture(int32_t name, TextureID texture, TextureDimension dimension)
{
    // A texture bound while there is no context is dropped.
    if (s_GlobalShaderPassContext != nullptr)
        s_GlobalShaderPassContext->properties.SetTextureId(name, static_cast<int32_t>(texture), dimension, 0);
}
constexpr GlobalShaderTextureHooks kGlobalPassTextureHooks{&SetGlobalPassTexture};
} // namespace

void ShaderPassContext::CopyFrom(const ShaderPassContext& source)
{
    stateWord = source.stateWord;
    keywords = source.keywords;
    properties.CopyFrom(source.properties);
    stateFlag = source.stateFlag;
}

void CreateGlobalShaderPassContext()
{
    if (s_GlobalShaderPassContext != nullptr)
        return;
    ShaderPassContext* context = MORIX_NEW(ShaderPassContext, kMemShader, kMemShader, true);
    // A context starts with flag 0, which makes ApplyPass skip the stencil state; the global one
    // turns it on.
    context->stateFlag = 1;
    s_GlobalShaderPassContext = context;
    SetGlobalShaderTextureHooks(&kGlobalPassTextureHooks);
}

void DestroyGlobalShaderPassContext()
{
    // Hooks that someone else installed in the meantime stay in place.
    if (GetGlobalShaderTextureHooks() == &kGlobalPassTextureHooks)
        SetGlobalShaderTextureHooks(nullptr);
    ShaderPassContext* context = s_GlobalShaderPassContext;
    // Cleared before the delete, so the getter answers null while the context is being torn down.
    s_GlobalShaderPassContext = nullptr;
    MORIX_DELETE(context, kMemShader);
}

ShaderPassContext* GetGlobalShaderPassContext() { return s_GlobalShaderPassContext; }
} // namespace morix
