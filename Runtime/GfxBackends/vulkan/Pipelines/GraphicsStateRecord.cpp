/*
 * Gathers what the next draw needs into one pipeline state and resolves where the current
 * program's constant buffers and built-in matrices live. Setters write straight into the pipeline
 * key or the dynamic state, while rectangles first pass through the flip test, which looks at the
 * current render pass setup. SetProgram sets up the constant buffers, then lets the program write
 * its parameters into them, then rebuilds the matrix table. Init comes first, because CopyFrom
 * reuses the uniform alignment that it stored.
 */
#include "Runtime/GfxBackends/vulkan/Pipelines/GraphicsStateRecord.h"

#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ProgramResourceLayout.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImageManager.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanSampler.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanTexture.h"

namespace morix
{
namespace
{
// A missing surface counts as not flipped, so rectangles pass unchanged while no target is set.
bool IsStoredFlipped(const RenderSurfaceBase* surface)
{
    return surface != nullptr && (surface->backBuffer != 0 || (surface->flags & kSurfaceFlippedLikeBackBuffer) != 0);
}

// y becomes max(0, H - y - height) and height what is left of the rectangle above it.
RectInt FlipAgainstHeight(const RectInt& rect, int32_t surfaceHeight)
{
    RectInt flipped = rect;
    // With a surface height of 100, y 10 and height 30 give y 60 and height 30. With y 80 and
    // height 40 the result would be -20, so y becomes 0 and only 100 - 80 - 0 = 20 rows are kept.
    // A rectangle that starts above 100 ends with height 0.
    const int32_t y = surfaceHeight - rect.y - rect.height;
    flipped.y = y < 0 ? 0 : y;
    const int32_t kept = surfaceHeight - rect.y - flipped.y;
    flipped.height = kept < 0 ? 0 : kept;
    return flipped;
}
} // namespace

void GraphicsStateRecord::Init(uint32_t uniformAlignment, bool supportsNonSolidFill)
{
    m_RequestedViewport = RectInt();
    m_RequestedScissor = RectInt();
    m_Program = nullptr;
    m_Parameters = nullptr;
    for (BuiltinMatrixEntry& entry : m_BuiltinMatrices)
        entry = BuiltinMatrixEntry();
    // An alignment of 0 becomes 1, which means no alignment, so the buffer set is never handed a
    // zero.
    m_ConstantBuffers.Init(nullptr, uniformAlignment == 0 ? 1 : uniformAlignment);
    m_SupportsNonSolidFill = supportsNonSolidFill;
    m_State.Init();
}

void GraphicsStateRecord::CopyFrom(const RectInt& viewport, const RectInt& scissor, VKRingBuffer* uniformRing, const PipelineState& state)
{
    m_RequestedViewport = viewport;
    m_RequestedScissor = scissor;
    // Only the ring is new here; the alignment is the one this record received in Init.
    m_ConstantBuffers.Init(uniformRing, m_ConstantBuffers.GetAlignment());
    m_State.CopyFrom(state);
    m_Program = nullptr;
    m_Parameters = nullptr;
}

void GraphicsStateRecord::SetWireframe(bool wireframe)
{
    if (m_SupportsNonSolidFill)
        SetKeyFlag(kPipelineWireframe, wireframe);
}

const RenderSurfaceBase* GraphicsStateRecord::FlipDecidingSurface() const
{
    const RenderPassSetup& setup = m_State.setup;
    if (setup.attachments.empty() || setup.subPasses.empty())
        return nullptr;
    // A subpass index past the end falls back to the last subpass: index 3 in a setup of two
    // subpasses reads subpass 1.
    const uint32_t subpass = m_State.key.GetSubpass() < setup.subPasses.size() ? m_State.key.GetSubpass() : uint32_t(setup.subPasses.size() - 1);
    const RenderSubPass& pass = setup.subPasses[subpass];
    int32_t index = !pass.colors.empty() ? pass.colors[0] : (setup.depthAttachment >= 0 ? setup.depthAttachment : 0);
    // The index comes from the setup's own data, so a negative or too large one gives no surface,
    // and the target then counts as not flipped.
    if (index < 0 || size_t(index) >= setup.attachments.size())
        return nullptr;
    return setup.attachments[index].surface;
}

bool GraphicsStateRecord::TargetIsFlipped() const { return IsStoredFlipped(FlipDecidingSurface()); }

RectInt GraphicsStateRecord::FlipForTarget(const RectInt& rect) const
{
    if (!TargetIsFlipped())
        return rect;
    // Attachment 0 exists here, since a flipped target is reported only for a setup with
    // attachments. Its height is the one mirrored against, whichever attachment decided the flip.
    const RenderSurfaceBase* first = m_State.setup.attachments[0].surface;
    return first != nullptr ? FlipAgainstHeight(rect, first->height) : rect;
}

void GraphicsStateRecord::SetViewport(const RectInt& rect)
{
    m_RequestedViewport = rect;
    m_State.dynamicViewport = FlipForTarget(rect);
    if (!IsScissorEnabled())
        m_State.dynamicScissor = m_State.dynamicViewport;
}

// Setting a rectangle also turns scissoring on; there is no separate call to enable it.
void GraphicsStateRecord::SetScissorRect(const RectInt& rect)
{
    m_RequestedScissor = rect;
    m_State.stateFlags |= kPipelineStateScissorEnabled;
    m_State.dynamicScissor = FlipForTarget(rect);
}

// The requested scissor stays stored, so GetScissorRect still answers the last rectangle asked for
// while scissoring is off.
void GraphicsStateRecord::DisableScissor()
{
    m_State.stateFlags &= ~uint32_t(kPipelineStateScissorEnabled);
    m_State.dynamicScissor = m_State.dynamicViewport;
}

void GraphicsStateRecord::RecomputeViewportAndScissor()
{
    if (!TargetIsFlipped())
        return;
    // Both flips start from the requested rectangles. Starting from the dynamic ones would turn an
    // already flipped rectangle back on a second call.
    m_State.dynamicViewport = FlipForTarget(m_RequestedViewport);
    m_State.dynamicScissor = IsScissorEnabled() ? FlipForTarget(m_RequestedScissor) : m_State.dynamicViewport;
    m_State.SetRenderTargets(m_State.setup);
}

void GraphicsStateRecord::SetTextures(int count, const TextureBindingVK* textures, VKImageManager& images, VKCommandBuffer& commandBuffer)
{
    for (int i = 0; i < count; ++i)
    {
        // A texture that is gone (or has no image) leaves its slot unbound rather than holding
        // what another program bound there (another dimension, perhaps destroyed since).
        VKTexture* texture = images.FindTexture(textures[i].textureId);
        VKImage* image = texture != nullptr ? texture->GetImageForUse(commandBuffer) : nullptr;
        if (image == nullptr)
        {
            m_State.bindings.UnbindSlot(textures[i].bindingWord);
            continue;
        }
        // A texture without a sampler of its own takes the manager's default; without that one
        // either, the slot is bound with a null sampler handle.
        const VKSampler* sampler = texture->GetSampler() != nullptr ? texture->GetSampler() : images.GetDefaultSampler();
        m_State.bindings.BindTexture(textures[i].bindingWord, *image, sampler != nullptr ? sampler->GetSampler() : VK_NULL_HANDLE,
                                     commandBuffer);
    }
}

bool GraphicsStateRecord::IsShaderActive(int32_t stage) const
{
    // Engine stages 1..5 (vertex, fragment, geometry, hull, domain) by the program's module order.
    static constexpr PipelineProgramStage kModuleOfStage[] = {kPipelineStageVertex, kPipelineStageFragment, kPipelineStageGeometry,
                                                              kPipelineStageHull, kPipelineStageDomain};
    if (m_Program == nullptr || stage < 1 || stage > 5)
        return false;
    // Engine stages count from 1 and the table from 0, so stage 3 reads entry 2, the geometry
    // module.
    return m_Program->HasStage(kModuleOfStage[stage - 1]);
}

// A null texture leaves the state as it was; it does not clear the slot. The buffer variant below
// behaves the same way.
void GraphicsStateRecord::SetRandomWriteTexture(int index, VKTexture* texture)
{
    if (texture != nullptr)
        m_State.SetRandomWriteTexture(index, texture);
}

void GraphicsStateRecord::SetRandomWriteBuffer(int index, GraphicsBuffer* buffer)
{
    if (buffer != nullptr)
        m_State.SetRandomWriteBuffer(index, buffer);
}

// The parameter layout is kept by pointer, and the matrix entries point into it, so it has to
// outlive its time as the current layout. A null program leaves the constant buffers and resource
// bindings as they were.
void GraphicsStateRecord::SetProgram(const PipelineProgram* program, const GpuProgramParameters* parameters, const uint8_t* values,
                                     size_t valuesSize, uint64_t frameValue, void* bindContext)
{
    m_State.key.program = program;
    m_Program = program;
    m_Parameters = parameters;
    if (program != nullptr)
    {
        // This has to precede applyParameters, which writes the values into the buffers set up
        // here. That callback also receives the key's variant mask to write, so the key is not
        // ready for a pipeline lookup before it returns.
        m_ConstantBuffers.SetupForProgram(frameValue, program->constantBuffers, program->constantBufferCount, program->totalUniformSize);
        if (program->resourceLayout != nullptr)
            m_State.bindings.ApplyProgramLayout(*program->resourceLayout);
        if (program->applyParameters != nullptr)
            program->applyParameters(program->owner, m_ConstantBuffers, values, valuesSize, &m_State.key.variantMask, bindContext);
    }
    // Cleared even without new parameters, because the old entries point into the previous
    // program's layout.
    for (BuiltinMatrixEntry& entry : m_BuiltinMatrices)
        entry = BuiltinMatrixEntry();
    if (parameters == nullptr)
        return;
    for (int i = 0; i < kBuiltinMatrixParamCount; ++i)
    {
        m_BuiltinMatrices[i].slot = &parameters->builtinMatrices[i];
        // A negative index marks a matrix that the program does not use; its entry keeps buffer
        // index -1.
        m_BuiltinMatrices[i].used = parameters->builtinMatrices[i].index >= 0;
    }
    BuildBuiltinMatrixTable();
}

void GraphicsStateRecord::ApplyProgramValues(const uint8_t* values, size_t valuesSize, void* bindContext)
{
    if (m_Program != nullptr && m_Program->applyParameters != nullptr)
        m_Program->applyParameters(m_Program->owner, m_ConstantBuffers, values, valuesSize, &m_State.key.variantMask, bindContext);
}

int32_t GraphicsStateRecord::FindConstantBuffer(int32_t nameId, int32_t size) const
{
    if (m_Program == nullptr)
        return -1;
    // Name and size together identify a buffer, so one with the right name but another size does
    // not match. The first match wins.
    const uint64_t key = MakeConstantBufferKey(nameId, uint32_t(size));
    for (uint32_t i = 0; i < m_Program->constantBufferCount; ++i)
    {
        const ConstantBufferDesc& buffer = m_Program->constantBuffers[i];
        if (MakeConstantBufferKey(buffer.nameId, buffer.size) == key)
            return int32_t(i);
    }
    return -1;
}

void GraphicsStateRecord::BuildBuiltinMatrixTable()
{
    for (int i = 0; i < kBuiltinMatrixParamCount; ++i)
    {
        BuiltinMatrixEntry& entry = m_BuiltinMatrices[i];
        if (!entry.used)
            continue;
        entry.bufferIndex = FindConstantBuffer(entry.slot->constantBufferName, entry.slot->constantBufferSize);
        for (int k = 0; k < kDisplacedBuiltinSlotsPerMatrix; ++k)
        {
            const DisplacedBuiltinSlot& place = m_Parameters->displacedBuiltins[i][k];
            // The first negative index ends the list. With places at 64, 128 and -1, the first two
            // are resolved, the third becomes the end mark, and later ones keep the defaults from
            // SetProgram.
            if (place.index < 0)
            {
                entry.further[k] = BuiltinMatrixPlace();
                break;
            }
            entry.further[k] = BuiltinMatrixPlace{place.index, FindConstantBuffer(place.constantBufferName, place.constantBufferSize)};
        }
    }
}

// The count goes into the key unclamped, while strides are limited to the key's array: a count of
// 6 is stored as 6 with four strides. With a count of 2, strides 2 and 3 are written as zero,
// because the key is compared byte by byte and leftovers from an earlier draw would make equal
// states look different.
void GraphicsStateRecord::SetVertexStreams(const uint32_t* strides, int32_t streamCount, const VertexDeclaration* declaration)
{
    m_State.key.streamCount = streamCount;
    const int32_t taken = streamCount < 0 ? 0 : (streamCount < kPipelineMaxStreams ? streamCount : kPipelineMaxStreams);
    for (int32_t i = 0; i < kPipelineMaxStreams; ++i)
        m_State.key.strides[i] = i < taken && strides != nullptr ? uint16_t(strides[i]) : uint16_t(0);
    m_State.key.vertexDeclaration = declaration;
}
} // namespace morix
