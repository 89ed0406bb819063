/*
 * Lets the device layer run skinning without knowing ComputeShader: it gets a table of four
 * functions and an opaque shader pointer, which these functions turn back into the ComputeShader
 * it came from. The shader is loaded first; values and buffers are then set on it before a kernel
 * is dispatched.
 */
#include "Runtime/GraphicsAssets/Compute/ComputeSkinningHooks.h"

#include "Foundation/Strings/String.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/GfxDevice/Geometry/ComputeSkinning.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GraphicsAssets/Compute/ComputeShader.h"

namespace morix
{
namespace
{
constexpr const char kSkinningShaderResourceName[] = "internalskinning.compute";

// Valid only for pointers that LoadSkinningShader returned, as it undoes the cast made there.
ComputeShader* AsShader(ComputeSkinningShader* shader) { return reinterpret_cast<ComputeShader*>(shader); }

ComputeSkinningShader* LoadSkinningShader()
{
    BuiltinResourceTable* table = GetBuiltinResourceTable();
    if (table == nullptr)
        return nullptr;
    Object* object = table->GetResource(ComputeShader::GetStaticTypeRecord(), String(kSkinningShaderResourceName, kMemTempAlloc));
    // The static_cast comes first because it adjusts the base pointer to the ComputeShader that
    // AsShader expects; null stays null.
    return reinterpret_cast<ComputeSkinningShader*>(static_cast<ComputeShader*>(object));
}

void SetSkinningValue(ComputeSkinningShader* shader, int32_t nameId, size_t byteCount, const void* data)
{
    AsShader(shader)->SetValueParam(nameId, byteCount, data);
}

void SetSkinningBuffer(ComputeSkinningShader* shader, int kernel, int32_t nameId, GfxBuffer* buffer)
{
    // Compute resources are bound by the id the buffer was made with (0 binds nothing).
    AsShader(shader)->SetBufferParam(uint32_t(kernel), nameId, buffer != nullptr ? uint32_t(buffer->desc.reserved) : 0u);
}

void DispatchSkinningKernel(ComputeSkinningShader* shader, int kernel, int groupsX, int groupsY, int groupsZ)
{
    // A kernel of -1 becomes 4294967295 and is refused as out of range.
    AsShader(shader)->DispatchKernel(uint32_t(kernel), uint32_t(groupsX), uint32_t(groupsY), uint32_t(groupsZ));
}

const GfxComputeSkinningHooks s_Hooks{&LoadSkinningShader, &SetSkinningValue, &SetSkinningBuffer, &DispatchSkinningKernel};
} // namespace

void InstallComputeSkinningHooks() { SetGfxComputeSkinningHooks(&s_Hooks); }

void RemoveComputeSkinningHooks()
{
    // Leaves a table installed by somebody else in place.
    if (GetGfxComputeSkinningHooks() == &s_Hooks)
        SetGfxComputeSkinningHooks(nullptr);
}
} // namespace morix
