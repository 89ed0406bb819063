#pragma once
// GraphicsStateRecord: the render state a Vulkan device has been given since its last draw. The
// device's setters only store values here; a draw reads the record as a whole: the pipeline
// state becomes the pipeline key and the dynamic state, the constant buffers are written and
// bound, the resource bindings are flushed into descriptor sets. Nothing here talks to Vulkan.
//
// Viewport and scissor are kept twice: as the engine asked for them and, flipped for a target
// that is stored upside down like the back buffer, as the dynamic rectangles sent at the draw.
// While scissoring is off the dynamic scissor follows the dynamic viewport.
//
// Threads: only the thread recording for the owning device.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Rect.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ConstantBufferSet.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineProgram.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineState.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
class VKCommandBuffer;
class VKImageManager;

// Where the before-draw step writes one built-in matrix: its main place and up to four more.
struct BuiltinMatrixPlace
{
    // Byte offset in the constant buffer; -1 ends the further places.
    int32_t offset = -1;
    // Index in the program's constant-buffer list; -1 when no buffer matches.
    int32_t bufferIndex = -1;
};
struct BuiltinMatrixEntry
{
    bool used = false;
    const BuiltinMatrixSlot* slot = nullptr;
    int32_t bufferIndex = -1;
    BuiltinMatrixPlace further[kDisplacedBuiltinSlotsPerMatrix];
};

// A texture as SetTextures hands it over: the packed binding word and the engine texture id.
struct TextureBindingVK
{
    uint32_t bindingWord;
    TextureID textureId;
};

class GraphicsStateRecord
{
public:
    // uniformAlignment: the device's minUniformBufferOffsetAlignment; supportsNonSolidFill:
    // the device can draw wireframe. The constant buffers have no transient allocator yet.
    void Init(uint32_t uniformAlignment, bool supportsNonSolidFill);
    // A graphics job's record from the main device's snapshot: rectangles, the transient
    // allocator and the whole pipeline state; no current program or parameters.
    void CopyFrom(const RectInt& viewport, const RectInt& scissor, VKRingBuffer* uniformRing, const PipelineState& state);

    void SetBlendState(const DeviceBlendState* state) { m_State.key.blendState = state; }
    void SetRasterState(const DeviceRasterState* state) { m_State.key.rasterState = state; }
    void SetDepthState(const DeviceDepthState* state) { m_State.key.depthState = state; }
    void SetStencilState(const DeviceStencilState* state, int32_t reference)
    {
        m_State.key.stencilState = state;
        m_State.stencilReference = reference;
    }
    void SetSRGBWrite(bool enabled) { SetBit(m_State.stateFlags, kPipelineStateSRGBWrite, enabled); }
    bool GetSRGBWrite() const { return (m_State.stateFlags & kPipelineStateSRGBWrite) != 0; }
    void SetInvertCulling(bool invert) { SetKeyFlag(kPipelineInvertCulling, invert); }
    void SetSecondCullingInversion(bool invert) { SetKeyFlag(kPipelineSecondCullingInversion, invert); }
    void SetInvertProjection(bool invert) { SetKeyFlag(kPipelineInvertProjection, invert); }
    // Unforced: each raster state culls as it says.
    void SetForceCullMode(GfxCullMode cull) { m_State.key.cullOverride = int8_t(cull); }
    // Ignored on a device without non-solid fill.
    void SetWireframe(bool wireframe);
    bool GetWireframe() const { return (m_State.key.flags & kPipelineWireframe) != 0; }
    void SetGlobalDepthBias(float bias, float slopeBias)
    {
        m_State.key.depthBias = bias;
        m_State.key.slopeDepthBias = slopeBias;
    }

    void SetViewport(const RectInt& rect);
    const RectInt& GetViewport() const { return m_RequestedViewport; }
    void SetScissorRect(const RectInt& rect);
    void DisableScissor();
    bool IsScissorEnabled() const { return (m_State.stateFlags & kPipelineStateScissorEnabled) != 0; }
    const RectInt& GetScissorRect() const { return m_RequestedScissor; }
    // After the render targets changed: the dynamic rectangles flipped anew for the new target,
    // and the setup handed to the pipeline state.
    void RecomputeViewportAndScissor();

    // Entries whose id the image manager does not know are skipped.
    void SetTextures(int count, const TextureBindingVK* textures, VKImageManager& images, VKCommandBuffer& commandBuffer);
    // Engine stage index: 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain; others answer false.
    bool IsShaderActive(int32_t stage) const;

    void SetRandomWriteTexture(int index, VKTexture* texture);
    void SetRandomWriteBuffer(int index, GraphicsBuffer* buffer);
    void ClearRandomWriteTargets() { m_State.ClearRandomWriteTargets(); }
    bool HasRandomWriteTargets() const { return m_State.hasRandomWriteTargets; }

    // The program (null for none), its parameter layout (may be null), the value stream of its
    // parameters, the device's frame value and what the program's parameter binding is handed.
    void SetProgram(const PipelineProgram* program, const GpuProgramParameters* parameters, const uint8_t* values, size_t valuesSize,
                    uint64_t frameValue, void* bindContext);
    // Another value stream of the current program's layout written into its constant buffers
    // (the buffers stay; changed ones move to fresh memory) and the variant mask evaluated
    // again. Nothing without a program.
    void ApplyProgramValues(const uint8_t* values, size_t valuesSize, void* bindContext);
    // The draw path's vertex inputs: the count as given, the first min(count, 4) strides.
    void SetVertexStreams(const uint32_t* strides, int32_t streamCount, const VertexDeclaration* declaration);
    void SetTopology(GfxPrimitiveType topology) { m_State.key.topology = int8_t(topology); }

    const PipelineProgram* GetProgram() const { return m_Program; }
    const GpuProgramParameters* GetParameters() const { return m_Parameters; }
    const BuiltinMatrixEntry& GetBuiltinMatrix(int index) const { return m_BuiltinMatrices[index]; }
    ConstantBufferSet& GetConstantBuffers() { return m_ConstantBuffers; }
    PipelineState& GetPipelineState() { return m_State; }
    const PipelineState& GetPipelineState() const { return m_State; }

private:
    static void SetBit(uint32_t& word, uint32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }
    void SetKeyFlag(uint8_t bit, bool on) { m_State.key.flags = uint8_t(on ? (m_State.key.flags | bit) : (m_State.key.flags & ~bit)); }
    // The rectangle flipped for the current target when it is stored like the back buffer.
    RectInt FlipForTarget(const RectInt& rect) const;
    bool TargetIsFlipped() const;
    // The current subpass's first colour surface (the depth or first attachment without one).
    const RenderSurfaceBase* FlipDecidingSurface() const;
    void BuildBuiltinMatrixTable();
    int32_t FindConstantBuffer(int32_t nameId, int32_t size) const;

    RectInt m_RequestedViewport;
    RectInt m_RequestedScissor;
    const PipelineProgram* m_Program = nullptr;
    const GpuProgramParameters* m_Parameters = nullptr;
    BuiltinMatrixEntry m_BuiltinMatrices[kBuiltinMatrixParamCount];
    ConstantBufferSet m_ConstantBuffers;
    PipelineState m_State;
    bool m_SupportsNonSolidFill = false;
};
} // namespace morix
