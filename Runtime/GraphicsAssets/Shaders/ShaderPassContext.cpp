#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
constinit ShaderPassContext* s_GlobalShaderPassContext = nullptr;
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
    context->stateFlag = 1;
    s_GlobalShaderPassContext = context;
}

void DestroyGlobalShaderPassContext()
{
    ShaderPassContext* context = s_GlobalShaderPassContext;
    s_GlobalShaderPassContext = nullptr;
    MORIX_DELETE(context, kMemShader);
}

ShaderPassContext* GetGlobalShaderPassContext() { return s_GlobalShaderPassContext; }
} // namespace morix
