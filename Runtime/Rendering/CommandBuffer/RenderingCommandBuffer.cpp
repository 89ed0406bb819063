/*
 * Records rendering work as a stream of bytes that can be played later, any number of times until
 * it is cleared. The recording methods first store object IDs, property sheets, fences or
 * callbacks in side lists where the command needs them, then reserve a zeroed record through
 * AppendCommand and fill it at fixed byte offsets. Records refer to most side-list entries by
 * index, so the stream and the lists must be copied and cleared together. Property sheets and
 * fences are reference counted, and the buffer drops its references on Clear and on destruction.
 * Temporary textures belong to a run instead: they are looked up by name ID while it lasts and go
 * back to the pool in ReleaseTemporaries.
 */
#include "Runtime/Rendering/CommandBuffer/RenderingCommandBuffer.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Frames/GpuFences.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"

namespace morix
{
namespace
{
// Stores one 32-bit field; the record's fields sit at multiples of their own width.
template<class T>
void Put(uint8_t* record, size_t offset, T value)
{
    static_assert(sizeof(T) <= 8);
    // Copying bytes, rather than writing through a cast pointer, keeps the store valid whatever
    // type the stream memory is seen as. The width written is that of T, so the argument's type
    // decides how many bytes of the record change.
    std::memcpy(record + offset, &value, sizeof(T));
}

// Zero or negative bits give 0, 1 to 16 give 1 and anything larger gives 2, so a request for 24
// bits and one for 32 end up with the same format.
int32_t DepthFormatFromBits(int32_t depthBits)
{
    if (depthBits < 1)
        return 0;
    return depthBits <= 16 ? 1 : 2;
}

// The parameter forms' descriptor; memoryless mode and slices are the caller's.
RenderTextureDesc DescriptorFromParameters(int32_t width, int32_t height, int32_t depthBits, int32_t colorFormat, int32_t readWrite,
                                           int32_t antiAliasing, bool randomWrite, bool dynamicScale)
{
    // One slice and a plain 2D dimension are the defaults here; AddGetTemporaryRTArray overwrites
    // both afterwards. The memoryless mode is not assigned in this function, so each caller sets
    // it before recording.
    RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.antiAliasing = antiAliasing;
    desc.volumeDepth = 1;
    desc.bindTextureMS = 0;
    desc.colorFormat = colorFormat;
    desc.depthFormat = DepthFormatFromBits(depthBits);
    desc.dimension = kTexDim2D;
    desc.shadowSamplingMode = 2;
    // Replaced at the run from the device's stereo mode.
    desc.vrUsage = 0;
    // 0x82 is always present and the arguments add to it: readWrite 0 with random write and no
    // dynamic scale gives 0x82 + 0x04 + 0x10 = 0x96, while readWrite 1 with neither option stays
    // at 0x82.
    desc.flags = 0x82u | (readWrite != 1 ? 0x04u : 0u) | (randomWrite ? 0x10u : 0u) | (dynamicScale ? 0x400u : 0u);
    return desc;
}
} // namespace

// The padding between a code and its payload is not stored in the stream, so a reader has to work
// it out from the same alignment AppendCommand used. A new record that holds a pointer must be
// listed here, or its pointer can land on an offset that is only a multiple of 4.
size_t GetCommandPayloadAlignment(int32_t code)
{
    switch (code)
    {
        case kRenderCommandCopyCounterValue:
        case kRenderCommandSetRandomWriteBuffer:
        case kRenderCommandIssuePluginEvent:
        case kRenderCommandBeginSample:
        case kRenderCommandEndSample:
        case kRenderCommandCreateGPUFence:
        case kRenderCommandWaitOnGPUFence:
        case kRenderCommandIssuePluginEventAndData:
        case kRenderCommandIssuePluginCustomBlit:
        case kRenderCommandIssuePluginCustomTextureUpdate: return 8;
        default: return 4;
    }
}

// Multiplied by the count in the payload, this gives the length of the data that follows the
// record. The values must match the element sizes the recording methods pass to AppendGlobalArray;
// SetComputeParam counts plain bytes, hence 1. Zero means the command has no tail.
size_t GetCommandTailElementSize(int32_t code)
{
    switch (code)
    {
        case kRenderCommandSetComputeParam: return 1;
        case kRenderCommandSetGlobalFloatArray: return 4;
        case kRenderCommandSetGlobalVectorArray: return 16;
        case kRenderCommandSetGlobalMatrixArray: return 64;
        default: return 0;
    }
}

// The stream gets no storage here. Create and Copy set it up and can report failure, which a
// constructor cannot do without exceptions, so buffers are made through those two.
RenderingCommandBuffer::RenderingCommandBuffer(MemoryLabel label)
    : m_Label(label)
    , m_OwnTempRTs(kMemDynamicArray)
    , m_TextureRefs(label)
    , m_TargetRefs(label)
    , m_MaterialRefs(label)
    , m_DrawItems(label)
    , m_PropertySheets(label)
    , m_Fences(label)
    , m_PluginCallbacks(label)
    , m_Name("Unnamed command buffer")
{
}

RenderingCommandBuffer::~RenderingCommandBuffer()
{
    // A buffer destroyed between a run and its release step still owes the pool its textures.
    m_ActiveTempRTs = nullptr;
    ReleaseTemporaries();
    ReleaseSharedResources();
}

// Gives back one reference per list entry, so an entry may only be added together with a reference
// the buffer owns. Both lists are emptied, which lets Clear and the destructor call this one after
// the other without releasing anything twice. AddPropertySheet keeps null sheets out, so the loop
// needs no check.
void RenderingCommandBuffer::ReleaseSharedResources()
{
    for (ShaderPropertyStore* sheet : m_PropertySheets)
        sheet->Release();
    m_PropertySheets.clear();
    for (GpuFenceRecord* fence : m_Fences)
        ReleaseGpuFenceReference(fence);
    m_Fences.clear();
}

// Returns either a buffer with a working stream or null. When the stream cannot be set up, the
// half-made object is deleted here and the caller has nothing to free.
RenderingCommandBuffer* RenderingCommandBuffer::Create(MemoryLabel label)
{
    RenderingCommandBuffer* buffer = MORIX_NEW(RenderingCommandBuffer, label, label);
    if (buffer == nullptr)
        return nullptr;
    if (!buffer->m_Stream.Init(label, kInitialCapacity, kGrowthStep))
    {
        MORIX_DELETE(buffer, label);
        return nullptr;
    }
    return buffer;
}

// Makes an independent buffer with the same commands. The stream is copied byte for byte, indices
// included, so every side list has to keep its order and length. The list of temporary textures is
// left out on purpose of ownership: the textures of a run are returned to the pool by the buffer
// that holds them, and sharing them would return them twice.
RenderingCommandBuffer* RenderingCommandBuffer::Copy() const
{
    RenderingCommandBuffer* copy = MORIX_NEW(RenderingCommandBuffer, m_Label, m_Label);
    if (copy == nullptr)
        return nullptr;
    // The stream goes first because it can fail. At this point the copy's sheet and fence lists
    // are still empty, so deleting it releases no reference it never took.
    if (!copy->m_Stream.CopyFrom(m_Stream))
    {
        MORIX_DELETE(copy, m_Label);
        return nullptr;
    }
    copy->m_TextureRefs = m_TextureRefs;
    copy->m_TargetRefs = m_TargetRefs;
    copy->m_MaterialRefs = m_MaterialRefs;
    copy->m_DrawItems = m_DrawItems;
    // The assignment copies bare pointers, and the destructor of each buffer will release them
    // all. The Retain loop has to follow before anything can destroy the copy.
    copy->m_PropertySheets = m_PropertySheets;
    for (ShaderPropertyStore* sheet : copy->m_PropertySheets)
        sheet->Retain();
    copy->m_Name = m_Name;
    // The copy shares the fences and records the same callbacks: one more reference each.
    copy->m_PluginCallbacks = m_PluginCallbacks;
    copy->m_Fences = m_Fences;
    for (GpuFenceRecord* fence : copy->m_Fences)
        AddGpuFenceReference(fence);
    return copy;
}

void RenderingCommandBuffer::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this call dropped the last
    // reference. The acquire-release order makes what other threads wrote before their own Release
    // visible to the destructor.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Read into a local first, because m_Label is destroyed with the object and the label is
        // still needed to free its memory.
        const MemoryLabel label = m_Label;
        RenderingCommandBuffer* self = this;
        MORIX_DELETE(self, label);
    }
}

// Empties the recording so that indices start again from 0. The stream and the lists must go
// together: a record left behind would point into an emptied list. The name stays, and so do
// temporary textures from a run, which only ReleaseTemporaries gives back.
void RenderingCommandBuffer::Clear()
{
    // The capacity stays, so a buffer cleared and recorded again each frame does not regrow.
    const size_t capacity = m_Stream.capacity();
    m_Stream.Init(m_Label, capacity, kGrowthStep);
    m_TextureRefs.clear();
    m_TargetRefs.clear();
    m_MaterialRefs.clear();
    m_DrawItems.clear();
    m_PluginCallbacks.clear();
    ReleaseSharedResources();
}

// Gives null for any index outside the list. That includes the -1 which AddPropertySheet returns
// for a draw without properties, so a draw's stored index can be passed in unchecked.
ShaderPropertyStore* RenderingCommandBuffer::GetPropertySheet(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_PropertySheets.size() ? m_PropertySheets[static_cast<size_t>(index)] : nullptr;
}

// Takes over the caller's reference: nothing is retained here, yet ReleaseSharedResources releases
// the entry later. The caller must not release the sheet after this call. Null is not stored and
// gives -1.
int32_t RenderingCommandBuffer::AddPropertySheet(ShaderPropertyStore* sheet)
{
    if (sheet == nullptr)
        return -1;
    m_PropertySheets.push_back(sheet);
    return static_cast<int32_t>(m_PropertySheets.size() - 1);
}

int32_t RenderingCommandBuffer::AddPropertySheet(const ShaderPropertyStore* block)
{
    // A copy: later changes to the script's block do not reach what was recorded.
    return block != nullptr ? AddPropertySheet(ShaderPropertyStore::CopyConstruct(m_Label, *block)) : -1;
}

// Describes what a draw uses, outside the stream. The ID that does not apply is passed as 0: mesh
// draws give no renderer and renderer draws give no mesh. The returned index goes into the draw's
// record.
uint32_t RenderingCommandBuffer::AddDrawItem(InstanceID renderer, InstanceID mesh, uint32_t materialRef, CommandBufferDrawItemFlags flags)
{
    m_DrawItems.push_back(CommandBufferDrawItem{renderer, mesh, materialRef, flags});
    return static_cast<uint32_t>(m_DrawItems.size() - 1);
}

// Reserves one record and returns its payload, or null when memory runs out. A code starts on a
// multiple of 4 and the payload on its own alignment. With 16 bytes in the stream and alignment 8,
// the code sits at 16, 4 bytes of padding follow and the payload starts at 24; with alignment 4 it
// would start at 20. The tail follows the payload directly. Use the pointer before the next
// append, since growth can move the storage.
uint8_t* RenderingCommandBuffer::AppendCommand(RenderingCommandType code, size_t tailBytes)
{
    const size_t alignment = GetCommandPayloadAlignment(code);
    const size_t codeOffset = (m_Stream.size() + 3) & ~size_t(3);
    const size_t payloadOffset = (codeOffset + 4 + alignment - 1) & ~(alignment - 1);
    const size_t end = payloadOffset + kCommandPayloadSizes[code] + tailBytes;
    // Room for the whole record is made before the code is written, so a failed growth leaves the
    // stream ending after the last complete command.
    if (end > m_Stream.capacity() && !m_Stream.Grow(m_Stream.size(), end))
        return nullptr;
    // ReserveBytes rounds to 4: the code, then the padding and payload as one reservation.
    uint8_t* codeBytes = m_Stream.ReserveBytes(4);
    if (codeBytes == nullptr)
        return nullptr;
    const int32_t codeValue = code;
    std::memcpy(codeBytes, &codeValue, 4);
    uint8_t* rest = m_Stream.ReserveBytes(end - codeOffset - 4);
    if (rest == nullptr)
        return nullptr;
    // Callers rely on the zeros: they skip fields that do not apply, such as the group counts of
    // an indirect dispatch, and flag bytes leave gaps behind them. Without the fill, those bytes
    // would hold whatever the memory held before.
    std::memset(rest, 0, end - codeOffset - 4);
    return m_Stream.data() + payloadOffset;
}

// Returns the position of the new entry, which is what a record stores in place of the ID.
// Repeated IDs are not merged, so using one texture twice takes two entries. If the append that
// follows fails, the entry stays without a record and later indices are still right.
uint32_t RenderingCommandBuffer::AddTextureRef(InstanceID instanceID)
{
    m_TextureRefs.push_back(instanceID);
    return static_cast<uint32_t>(m_TextureRefs.size() - 1);
}

// A list separate from the texture references: index 0 here and index 0 there are different
// objects. A reader has to know for each field which list it belongs to.
uint32_t RenderingCommandBuffer::AddTargetRef(InstanceID instanceID)
{
    m_TargetRefs.push_back(instanceID);
    return static_cast<uint32_t>(m_TargetRefs.size() - 1);
}

uint32_t RenderingCommandBuffer::AddMaterialRef(InstanceID instanceID)
{
    m_MaterialRefs.push_back(instanceID);
    return static_cast<uint32_t>(m_MaterialRefs.size() - 1);
}

void RenderingCommandBuffer::AddSetRenderTarget(const RenderTargetIdentifier& target, int32_t mipLevel, int32_t cubeFace,
                                                int32_t depthSlice)
{
    const uint32_t ref = AddTargetRef(target.instanceID);
    if (uint8_t* p = AppendCommand(kRenderCommandSetRenderTarget))
    {
        Put(p, 0, ref);
        Put(p, 4, target.kind);
        Put(p, 8, target.nameId);
        Put(p, 12, mipLevel);
        Put(p, 16, cubeFace);
        Put(p, 20, depthSlice);
    }
}

void RenderingCommandBuffer::AddSetRenderTargets(const RenderTargetIdentifier* colors, int32_t count, const RenderTargetIdentifier& depth,
                                                 int32_t mipLevel, int32_t cubeFace, int32_t depthSlice)
{
    // The whole command is dropped for an unusable count or a null array, before any reference is
    // added.
    if (count < 1 || count > kCommandBufferMaxColorTargets || colors == nullptr)
        return;
    RenderTargetIdentifier slots[kCommandBufferMaxColorTargets];
    uint32_t refs[kCommandBufferMaxColorTargets];
    for (int32_t i = 0; i < kCommandBufferMaxColorTargets; ++i)
    {
        // Slots past count keep a default identifier and still get a reference, so each call adds
        // the same number of target references and no slot in the record holds a stray index.
        if (i < count)
            slots[i] = colors[i];
        refs[i] = AddTargetRef(slots[i].instanceID);
    }
    const uint32_t depthRef = AddTargetRef(depth.instanceID);
    if (uint8_t* p = AppendCommand(kRenderCommandSetRenderTargets))
    {
        Put(p, 0, count);
        for (int32_t i = 0; i < kCommandBufferMaxColorTargets; ++i)
        {
            // References, kinds and name IDs are three arrays side by side, each with room for
            // eight slots. Slot 2 therefore has its reference at 12, its kind at 44 and its name
            // ID at 76. A higher target limit would make the arrays overlap unless every later
            // offset moved too.
            Put(p, 4 + 4 * size_t(i), refs[i]);
            Put(p, 36 + 4 * size_t(i), slots[i].kind);
            Put(p, 68 + 4 * size_t(i), slots[i].nameId);
        }
        Put(p, 100, depthRef);
        Put(p, 104, depth.kind);
        Put(p, 108, depth.nameId);
        Put(p, 112, mipLevel);
        Put(p, 116, cubeFace);
        Put(p, 120, depthSlice);
    }
}

void RenderingCommandBuffer::AddSetViewport(const Rectf& rect)
{
    // Rounding happens while recording, so the stream holds whole pixels only.
    const RectInt rounded = RectRoundToInt(rect);
    if (uint8_t* p = AppendCommand(kRenderCommandSetViewport))
    {
        Put(p, 0, rounded.x);
        Put(p, 4, rounded.y);
        Put(p, 8, rounded.width);
        Put(p, 12, rounded.height);
    }
}

// Shared by both blit forms. The source is indexed in the texture list and the destination in the
// target list, so the two references cannot be swapped without changing lists as well.
void RenderingCommandBuffer::AppendBlit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
                                        uint32_t materialRef, int32_t pass, const Vector2f& scale, const Vector2f& offset)
{
    const uint32_t sourceRef = AddTextureRef(source.instanceID);
    const uint32_t destinationRef = AddTargetRef(destination.instanceID);
    if (uint8_t* p = AppendCommand(kRenderCommandBlit))
    {
        Put(p, 0, sourceRef);
        Put(p, 4, source.kind);
        Put(p, 8, source.nameId);
        Put(p, 12, destinationRef);
        Put(p, 16, destination.kind);
        Put(p, 20, destination.nameId);
        Put(p, 24, materialRef);
        // Stored 32-bit; execution reads the low 16 bits as the signed pass.
        Put(p, 28, pass);
        Put(p, 32, scale.x);
        Put(p, 36, scale.y);
        Put(p, 40, offset.x);
        Put(p, 44, offset.y);
    }
}

void RenderingCommandBuffer::AddBlit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination, const Vector2f& scale,
                                     const Vector2f& offset)
{
    // No material: the reference names none and the pass is all passes.
    AppendBlit(source, destination, kCommandBufferNoMaterial, -1, scale, offset);
}

void RenderingCommandBuffer::AddBlitWithMaterial(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
                                                 InstanceID material, int32_t pass)
{
    const uint32_t materialRef = AddMaterialRef(material);
    // Scale 1 and offset 0 leave the source coordinates as they are; this form has no parameters
    // for them.
    AppendBlit(source, destination, materialRef, pass, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

// The mesh ID is kept in the draw item only, while the material reference is in both the draw item
// and the payload. The block is copied, so the caller may change or free it once this returns.
void RenderingCommandBuffer::AddDrawMesh(InstanceID mesh, const Matrix4x4f& matrix, InstanceID material, int32_t subMeshIndex,
                                         int32_t shaderPass, const ShaderPropertyStore* block)
{
    const int32_t sheet = AddPropertySheet(block);
    const uint32_t materialRef = AddMaterialRef(material);
    const uint32_t drawItem = AddDrawItem(0, mesh, materialRef, kCommandBufferDrawItemNone);
    if (uint8_t* p = AppendCommand(kRenderCommandDrawMesh))
    {
        for (int i = 0; i < 16; ++i)
            Put(p, 4 * size_t(i), matrix[i]);
        Put(p, 64, materialRef);
        // Submesh and pass share one 32-bit word as two signed halves. Negative values such as -1
        // survive, but both arguments must fit in 16 bits.
        Put(p, 68, static_cast<int16_t>(subMeshIndex));
        Put(p, 70, static_cast<int16_t>(shaderPass));
        Put(p, 72, sheet);
        Put(p, 76, drawItem);
    }
}

void RenderingCommandBuffer::AddDrawRenderer(InstanceID renderer, InstanceID material, int32_t subMeshIndex, int32_t shaderPass)
{
    const uint32_t materialRef = AddMaterialRef(material);
    const uint32_t drawItem = AddDrawItem(renderer, 0, materialRef, kCommandBufferDrawItemNone);
    if (uint8_t* p = AppendCommand(kRenderCommandDrawRenderer))
    {
        Put(p, 0, materialRef);
        Put(p, 4, static_cast<int16_t>(subMeshIndex));
        Put(p, 6, static_cast<int16_t>(shaderPass));
        Put(p, 8, drawItem);
    }
}

// One layout serves both procedural draws, and the code decides how offsets 76 and 80 are read:
// vertex and instance count for the direct draw, arguments buffer and byte offset for the indirect
// one. The pass takes a full 32 bits here, unlike in the mesh draws. No draw item is added, as
// there is neither a mesh nor a renderer to name.
void RenderingCommandBuffer::AppendProcedural(RenderingCommandType code, const Matrix4x4f& matrix, InstanceID material, int32_t shaderPass,
                                              GfxPrimitiveType topology, uint32_t countsOrBuffer, uint32_t instancesOrOffset,
                                              const ShaderPropertyStore* block)
{
    const int32_t sheet = AddPropertySheet(block);
    const uint32_t materialRef = AddMaterialRef(material);
    if (uint8_t* p = AppendCommand(code))
    {
        for (int i = 0; i < 16; ++i)
            Put(p, 4 * size_t(i), matrix[i]);
        Put(p, 64, materialRef);
        Put(p, 68, shaderPass);
        Put(p, 72, static_cast<int32_t>(topology));
        Put(p, 76, countsOrBuffer);
        Put(p, 80, instancesOrOffset);
        Put(p, 84, sheet);
    }
}

void RenderingCommandBuffer::AddDrawProcedural(const Matrix4x4f& matrix, InstanceID material, int32_t shaderPass, GfxPrimitiveType topology,
                                               int32_t vertexCount, int32_t instanceCount, const ShaderPropertyStore* block)
{
    AppendProcedural(kRenderCommandDrawProcedural, matrix, material, shaderPass, topology, static_cast<uint32_t>(vertexCount),
                     static_cast<uint32_t>(instanceCount), block);
}

void RenderingCommandBuffer::AddDrawProceduralIndirect(const Matrix4x4f& matrix, InstanceID material, int32_t shaderPass,
                                                       GfxPrimitiveType topology, uint32_t argumentsBufferId, uint32_t argumentsOffset,
                                                       const ShaderPropertyStore* block)
{
    AppendProcedural(kRenderCommandDrawProceduralIndirect, matrix, material, shaderPass, topology, argumentsBufferId, argumentsOffset,
                     block);
}

void RenderingCommandBuffer::AddDrawMeshInstanced(InstanceID mesh, int32_t subMeshIndex, InstanceID material, int32_t shaderPass,
                                                  const Matrix4x4f* matrices, int32_t count, const ShaderPropertyStore* block)
{
    if (matrices == nullptr || count < 1)
        return;
    // The block's values and the matrices as "morix_ObjectToWorldArray", one element each.
    ShaderPropertyStore* instances = ShaderPropertyStore::Create(m_Label);
    if (instances == nullptr)
        return;
    instances->SetInstanceMatrices(matrices, count, block);
    // The store was made for this draw and is not const, so the overload that takes ownership is
    // chosen and no second copy is made. The matrices travel in this sheet, which keeps the record
    // at 16 bytes however many instances there are.
    const int32_t sheet = AddPropertySheet(instances);
    const uint32_t materialRef = AddMaterialRef(material);
    const uint32_t drawItem = AddDrawItem(0, mesh, materialRef, kCommandBufferDrawItemInstanced);
    if (uint8_t* p = AppendCommand(kRenderCommandDrawMeshInstanced))
    {
        Put(p, 0, materialRef);
        Put(p, 4, static_cast<int16_t>(subMeshIndex));
        Put(p, 6, static_cast<int16_t>(shaderPass));
        Put(p, 8, sheet);
        Put(p, 12, drawItem);
    }
}

// No matrices or instance count are passed in: the record names an arguments buffer and an offset
// into it instead. Its sheet is a plain copy of the block, and its draw item does not carry the
// instanced flag.
void RenderingCommandBuffer::AddDrawMeshInstancedIndirect(InstanceID mesh, int32_t subMeshIndex, InstanceID material, int32_t shaderPass,
                                                          uint32_t argumentsBufferId, uint32_t argumentsOffset,
                                                          const ShaderPropertyStore* block)
{
    const int32_t sheet = AddPropertySheet(block);
    const uint32_t materialRef = AddMaterialRef(material);
    const uint32_t drawItem = AddDrawItem(0, mesh, materialRef, kCommandBufferDrawItemNone);
    if (uint8_t* p = AppendCommand(kRenderCommandDrawMeshInstancedIndirect))
    {
        Put(p, 0, materialRef);
        Put(p, 4, static_cast<int16_t>(subMeshIndex));
        Put(p, 6, static_cast<int16_t>(shaderPass));
        Put(p, 8, argumentsBufferId);
        Put(p, 12, argumentsOffset);
        Put(p, 16, sheet);
        Put(p, 20, drawItem);
    }
}

void RenderingCommandBuffer::AddClearRenderTarget(bool clearDepth, bool clearColor, const ColorRGBA& color, float depth)
{
    // Depth also clears stencil.
    const uint32_t flags = (clearColor ? 1u : 0u) | (clearDepth ? 6u : 0u);
    if (uint8_t* p = AppendCommand(kRenderCommandClearRenderTarget))
    {
        Put(p, 0, color.r);
        Put(p, 4, color.g);
        Put(p, 8, color.b);
        Put(p, 12, color.a);
        Put(p, 16, flags);
        Put(p, 20, depth);
        Put(p, 24, uint32_t(0));
    }
}

// Only records the request; no texture is made here. Later commands refer to the texture by
// nameId, which is also the key FindTempRTPair searches for during a run.
void RenderingCommandBuffer::AddGetTemporaryRT(int32_t nameId, int32_t width, int32_t height, int32_t depthBits,
                                               TextureFilterMode filterMode, int32_t colorFormat, int32_t readWrite, int32_t antiAliasing,
                                               bool randomWrite, RenderTextureMemoryless memorylessMode, bool dynamicScale)
{
    RenderTextureDesc desc = DescriptorFromParameters(width, height, depthBits, colorFormat, readWrite, antiAliasing, randomWrite, dynamicScale);
    desc.memorylessMode = memorylessMode;
    AppendGetTemporaryRT(nameId, desc, filterMode, true);
}

void RenderingCommandBuffer::AddGetTemporaryRTArray(int32_t nameId, int32_t width, int32_t height, int32_t slices, int32_t depthBits,
                                                    TextureFilterMode filterMode, int32_t colorFormat, int32_t readWrite,
                                                    int32_t antiAliasing, bool randomWrite, bool dynamicScale)
{
    RenderTextureDesc desc = DescriptorFromParameters(width, height, depthBits, colorFormat, readWrite, antiAliasing, randomWrite, dynamicScale);
    // Slice count and dimension have to change together, since the shared descriptor describes a
    // single 2D slice.
    desc.volumeDepth = slices;
    desc.dimension = kTexDim2DArray;
    desc.memorylessMode = kRTMemorylessNone;
    AppendGetTemporaryRT(nameId, desc, filterMode, true);
}

void RenderingCommandBuffer::AppendGetTemporaryRT(int32_t nameId, const RenderTextureDesc& desc, TextureFilterMode filterMode,
                                                  bool fromParameters)
{
    if (uint8_t* p = AppendCommand(kRenderCommandGetTemporaryRT))
    {
        Put(p, 0, nameId);
        // The descriptor is copied whole into bytes 4 to 51, so it must stay exactly 48 bytes: a
        // larger one would run into the filter mode at 52. Adding a field to it means moving the
        // two fields below and the payload size.
        std::memcpy(p + 4, &desc, sizeof(desc));
        Put(p, 52, static_cast<int32_t>(filterMode));
        // Remembers which form recorded the request: 1 for the two parameter forms, 0 for a
        // descriptor the caller supplied.
        p[56] = fromParameters ? 1 : 0;
    }
}

void RenderingCommandBuffer::AddGetTemporaryRTWithDescriptor(int32_t nameId, const RenderTextureDesc& desc, TextureFilterMode filterMode)
{
    AppendGetTemporaryRT(nameId, desc, filterMode, false);
}

void RenderingCommandBuffer::AddReleaseTemporaryRT(int32_t nameId)
{
    if (uint8_t* p = AppendCommand(kRenderCommandReleaseTemporaryRT))
        Put(p, 0, nameId);
}

void RenderingCommandBuffer::AddSetGlobalFloat(int32_t nameId, float value)
{
    if (uint8_t* p = AppendCommand(kRenderCommandSetGlobalFloat))
    {
        Put(p, 0, nameId);
        Put(p, 4, value);
    }
}

void RenderingCommandBuffer::AddSetGlobalVector(int32_t nameId, const Vector4f& value)
{
    if (uint8_t* p = AppendCommand(kRenderCommandSetGlobalVector))
    {
        Put(p, 0, nameId);
        std::memcpy(p + 4, &value, 16);
    }
}

void RenderingCommandBuffer::AddSetGlobalMatrix(int32_t nameId, const Matrix4x4f& value)
{
    if (uint8_t* p = AppendCommand(kRenderCommandSetGlobalMatrix))
    {
        Put(p, 0, nameId);
        for (int i = 0; i < 16; ++i)
            Put(p, 4 + 4 * size_t(i), value[i]);
    }
}

void RenderingCommandBuffer::AddSetShaderKeyword(int32_t keywordIndex, bool enable)
{
    if (uint8_t* p = AppendCommand(kRenderCommandSetShaderKeyword))
    {
        Put(p, 0, keywordIndex);
        p[4] = enable ? 1 : 0;
    }
}

void RenderingCommandBuffer::AddSetGlobalDepthBias(float bias, float slopeBias)
{
    if (uint8_t* p = AppendCommand(kRenderCommandSetGlobalDepthBias))
    {
        Put(p, 0, bias);
        Put(p, 4, slopeBias);
    }
}

void RenderingCommandBuffer::AddSetGlobalTexture(int32_t nameId, const RenderTargetIdentifier& texture)
{
    const uint32_t ref = AddTextureRef(texture.instanceID);
    if (uint8_t* p = AppendCommand(kRenderCommandSetGlobalTexture))
    {
        Put(p, 0, nameId);
        Put(p, 4, ref);
        Put(p, 8, texture.kind);
        Put(p, 12, texture.nameId);
    }
}

// Writes the name and element count, then the values as a tail straight after the payload. Three
// vectors, for example, store count 3 and a tail of 48 bytes. A null pointer with a non-zero count
// leaves the tail zeroed, and a count of 0 still records the command.
void RenderingCommandBuffer::AppendGlobalArray(RenderingCommandType code, int32_t nameId, const void* values, uint32_t count,
                                               size_t elementBytes)
{
    const size_t tailBytes = size_t(count) * elementBytes;
    if (uint8_t* p = AppendCommand(code, tailBytes))
    {
        Put(p, 0, nameId);
        Put(p, 4, count);
        if (tailBytes != 0 && values != nullptr)
            std::memcpy(p + kCommandPayloadSizes[code], values, tailBytes);
    }
}

void RenderingCommandBuffer::AddSetGlobalFloatArray(int32_t nameId, const float* values, uint32_t count)
{
    AppendGlobalArray(kRenderCommandSetGlobalFloatArray, nameId, values, count, 4);
}

void RenderingCommandBuffer::AddSetGlobalVectorArray(int32_t nameId, const Vector4f* values, uint32_t count)
{
    AppendGlobalArray(kRenderCommandSetGlobalVectorArray, nameId, values, count, 16);
}

void RenderingCommandBuffer::AddSetGlobalMatrixArray(int32_t nameId, const Matrix4x4f* values, uint32_t count)
{
    AppendGlobalArray(kRenderCommandSetGlobalMatrixArray, nameId, values, count, 64);
}

// Either matrix may be null. The record then holds the identity with its flag byte at 0, so a
// reader can tell a matrix that was not given from an identity that was. Projection comes first in
// the record, although view is the first argument.
void RenderingCommandBuffer::AddSetViewProjection(const Matrix4x4f* view, const Matrix4x4f* projection)
{
    const Matrix4x4f identity = Matrix4x4f::identity;
    const Matrix4x4f& storedProjection = projection != nullptr ? *projection : identity;
    const Matrix4x4f& storedView = view != nullptr ? *view : identity;
    if (uint8_t* p = AppendCommand(kRenderCommandSetViewProjection))
    {
        for (int i = 0; i < 16; ++i)
        {
            Put(p, 4 * size_t(i), storedProjection[i]);
            Put(p, 64 + 4 * size_t(i), storedView[i]);
        }
        p[128] = projection != nullptr ? 1 : 0;
        p[129] = view != nullptr ? 1 : 0;
    }
}

// The tail is raw bytes, so byteCount is both its length and its element count. The shader's ID is
// written into the payload itself and enters no reference list, which also holds for the other
// compute commands that take a shader.
void RenderingCommandBuffer::AddSetComputeParam(InstanceID shader, int32_t nameId, const void* bytes, uint32_t byteCount)
{
    if (uint8_t* p = AppendCommand(kRenderCommandSetComputeParam, byteCount))
    {
        Put(p, 0, shader);
        Put(p, 4, nameId);
        Put(p, 8, byteCount);
        if (byteCount != 0 && bytes != nullptr)
            std::memcpy(p + kCommandPayloadSizes[kRenderCommandSetComputeParam], bytes, byteCount);
    }
}

void RenderingCommandBuffer::AddSetComputeTextureParam(InstanceID shader, int32_t kernel, int32_t nameId, const RenderTargetIdentifier& texture)
{
    if (uint8_t* p = AppendCommand(kRenderCommandSetComputeTextureParam))
    {
        Put(p, 0, shader);
        Put(p, 4, kernel);
        Put(p, 8, nameId);
        Put(p, 12, texture.instanceID);
        Put(p, 16, texture.kind);
        Put(p, 20, texture.nameId);
    }
}

void RenderingCommandBuffer::AddSetComputeBufferParam(InstanceID shader, int32_t kernel, int32_t nameId, uint32_t bufferHandle)
{
    if (uint8_t* p = AppendCommand(kRenderCommandSetComputeBufferParam))
    {
        Put(p, 0, shader);
        Put(p, 4, kernel);
        Put(p, 8, nameId);
        Put(p, 12, bufferHandle);
    }
}

void RenderingCommandBuffer::AddDispatchCompute(InstanceID shader, int32_t kernel, uint32_t x, uint32_t y, uint32_t z)
{
    if (uint8_t* p = AppendCommand(kRenderCommandDispatchCompute))
    {
        Put(p, 0, shader);
        Put(p, 4, kernel);
        Put(p, 8, x);
        Put(p, 12, y);
        Put(p, 16, z);
    }
}

// Uses the same code as the direct dispatch. Here the group counts at 8 to 19 stay zero, and there
// the arguments handle and offset at 20 and 24 do. Those zeroed fields are the only trace in the
// record of which form was used.
void RenderingCommandBuffer::AddDispatchComputeIndirect(InstanceID shader, int32_t kernel, uint32_t argumentsHandle, uint32_t argumentsOffset)
{
    if (uint8_t* p = AppendCommand(kRenderCommandDispatchCompute))
    {
        Put(p, 0, shader);
        Put(p, 4, kernel);
        Put(p, 20, argumentsHandle);
        Put(p, 24, argumentsOffset);
    }
}

void RenderingCommandBuffer::AddCopyCounterValue(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset)
{
    if (uint8_t* p = AppendCommand(kRenderCommandCopyCounterValue))
    {
        // The addresses themselves are recorded and no reference is taken, so nothing in this
        // buffer keeps the two compute buffers alive. Each pointer takes 8 bytes, which puts the
        // offset at 16.
        std::memcpy(p, &source, sizeof(source));
        std::memcpy(p + 8, &destination, sizeof(destination));
        Put(p, 16, destinationOffset);
    }
}

void RenderingCommandBuffer::AddSetRandomWriteTexture(int32_t index, const RenderTargetIdentifier& texture)
{
    const uint32_t ref = AddTargetRef(texture.instanceID);
    if (uint8_t* p = AppendCommand(kRenderCommandSetRandomWriteTexture))
    {
        Put(p, 0, index);
        Put(p, 4, ref);
    }
}

void RenderingCommandBuffer::AddSetRandomWriteBuffer(int32_t index, ComputeBuffer* buffer, bool keepCounter)
{
    if (uint8_t* p = AppendCommand(kRenderCommandSetRandomWriteBuffer))
    {
        Put(p, 0, index);
        // A single byte; 5 to 7 stay zero so that the pointer starts at 8, a multiple of its own
        // width.
        p[4] = keepCounter ? 1 : 0;
        std::memcpy(p + 8, &buffer, sizeof(buffer));
    }
}

void RenderingCommandBuffer::AddCopyTexture(const RenderTargetIdentifier& source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX,
                                            int32_t sourceY, int32_t width, int32_t height, const RenderTargetIdentifier& destination,
                                            int32_t destinationElement, int32_t destinationMip, int32_t destinationX, int32_t destinationY,
                                            CommandBufferCopyMode mode)
{
    // Both sides go into the texture list, unlike a blit, whose destination is a target reference.
    const uint32_t sourceRef = AddTextureRef(source.instanceID);
    const uint32_t destinationRef = AddTextureRef(destination.instanceID);
    if (uint8_t* p = AppendCommand(kRenderCommandCopyTexture))
    {
        // The order of these arrays is the record's layout: source fields fill 4 to 35 and
        // destination fields 40 to 67, each block behind its reference. Inserting a value shifts
        // everything after it. Width and height appear once, because the region has the same size
        // on both sides.
        const int32_t fields[] = {source.kind, source.nameId, sourceElement, sourceMip, sourceX, sourceY, width, height};
        Put(p, 0, sourceRef);
        for (size_t i = 0; i < 8; ++i)
            Put(p, 4 + 4 * i, fields[i]);
        Put(p, 36, destinationRef);
        const int32_t rest[] = {destination.kind, destination.nameId, destinationElement, destinationMip, destinationX, destinationY,
                                static_cast<int32_t>(mode)};
        for (size_t i = 0; i < 7; ++i)
            Put(p, 40 + 4 * i, rest[i]);
    }
}

void RenderingCommandBuffer::AddClearRandomWriteTargets() { AppendCommand(kRenderCommandClearRandomWriteTargets); }

void RenderingCommandBuffer::AddSetGlobalBuffer(int32_t nameId, uint32_t bufferHandle)
{
    if (uint8_t* p = AppendCommand(kRenderCommandSetGlobalBuffer))
    {
        Put(p, 0, nameId);
        Put(p, 4, bufferHandle);
    }
}

void RenderingCommandBuffer::AddIssuePluginEvent(void* callback, int32_t eventId)
{
    // The callback is listed before the record is written, so a callback that reaches the stream
    // through these methods is also known to IsRecordedPluginCallback. The other plugin commands
    // follow the same order.
    m_PluginCallbacks.push_back(callback);
    if (uint8_t* p = AppendCommand(kRenderCommandIssuePluginEvent))
    {
        std::memcpy(p, &callback, sizeof(callback));
        Put(p, 8, eventId);
    }
}

void RenderingCommandBuffer::AddIssuePluginEventAndData(void* callback, int32_t eventId, void* data)
{
    m_PluginCallbacks.push_back(callback);
    if (uint8_t* p = AppendCommand(kRenderCommandIssuePluginEventAndData))
    {
        std::memcpy(p, &callback, sizeof(callback));
        Put(p, 8, eventId);
        // The data pointer is stored as it is; what it points to is neither copied nor owned. It
        // sits at 16 because the 4-byte event ID at 8 leaves a gap before the next multiple of 8.
        std::memcpy(p + 16, &data, sizeof(data));
    }
}

void RenderingCommandBuffer::AddIssuePluginCustomBlit(void* callback, uint32_t command, const RenderTargetIdentifier& source,
                                                      const RenderTargetIdentifier& destination, uint32_t commandParam,
                                                      uint32_t commandFlags)
{
    m_PluginCallbacks.push_back(callback);
    if (uint8_t* p = AppendCommand(kRenderCommandIssuePluginCustomBlit))
    {
        std::memcpy(p, &callback, sizeof(callback));
        Put(p, 8, command);
        // Both identifiers are written out in full, instance IDs included, so this command adds
        // nothing to the texture or target lists.
        Put(p, 12, source.kind);
        Put(p, 16, source.nameId);
        Put(p, 20, source.instanceID);
        Put(p, 24, destination.kind);
        Put(p, 28, destination.nameId);
        Put(p, 32, destination.instanceID);
        Put(p, 36, commandParam);
        Put(p, 40, commandFlags);
    }
}

void RenderingCommandBuffer::AddIssuePluginCustomTextureUpdate(void* callback, uint32_t textureId, uint32_t userData)
{
    m_PluginCallbacks.push_back(callback);
    if (uint8_t* p = AppendCommand(kRenderCommandIssuePluginCustomTextureUpdate))
    {
        std::memcpy(p, &callback, sizeof(callback));
        Put(p, 8, textureId);
        Put(p, 12, userData);
    }
}

// Lets a callback address read back from the stream be compared with those passed to the recording
// methods. A copied buffer answers the same way because Copy duplicates the list, and after Clear
// no earlier callback is recognised. The search is linear in the number of plugin commands
// recorded.
bool RenderingCommandBuffer::IsRecordedPluginCallback(const void* callback) const
{
    for (const void* recorded : m_PluginCallbacks)
        if (recorded == callback)
            return true;
    return false;
}

void RenderingCommandBuffer::AddSetShadowSamplingMode(const RenderTargetIdentifier& shadowmap, CommandBufferShadowSamplingMode mode)
{
    const uint32_t ref = AddTextureRef(shadowmap.instanceID);
    if (uint8_t* p = AppendCommand(kRenderCommandSetShadowSamplingMode))
    {
        Put(p, 0, ref);
        Put(p, 4, shadowmap.kind);
        Put(p, 8, shadowmap.nameId);
        Put(p, 12, static_cast<int32_t>(mode));
    }
}

void RenderingCommandBuffer::AddGenerateMips(InstanceID renderTexture)
{
    if (uint8_t* p = AppendCommand(kRenderCommandGenerateMips))
        Put(p, 0, renderTexture);
}

// The list entry owns one reference, which the caller must have secured beforehand. The fence is
// listed even if the append fails, so that reference is still given back once by
// ReleaseSharedResources.
void RenderingCommandBuffer::AppendFence(RenderingCommandType code, GpuFenceRecord* fence, int32_t stage)
{
    m_Fences.push_back(fence);
    if (uint8_t* p = AppendCommand(code))
    {
        std::memcpy(p, &fence, sizeof(fence));
        Put(p, 8, stage);
    }
}

// No reference is added: the buffer takes over the one the caller holds. A null fence records
// nothing.
void RenderingCommandBuffer::AddCreateGPUFence(GpuFenceRecord* fence, int32_t stage)
{
    if (fence != nullptr)
        AppendFence(kRenderCommandCreateGPUFence, fence, stage);
}

void RenderingCommandBuffer::AddWaitOnGPUFence(GpuFenceRecord* fence, int32_t stage)
{
    if (fence == nullptr)
        return;
    // The waiting side does not own the fence it is given, so the list entry needs a reference of
    // its own. A buffer that both creates and waits on one fence therefore holds two, one for each
    // entry.
    AddGpuFenceReference(fence);
    AppendFence(kRenderCommandWaitOnGPUFence, fence, stage);
}

// Works only while a run has set the active list; outside one it logs an error and returns null. A
// name that is missing from the list also gives null, but without a message. The first match wins
// if a name occurs twice. The result points into the list, so it must not be kept across changes
// to that list.
TempRTPair* RenderingCommandBuffer::FindTempRTPair(int32_t nameId)
{
    if (m_ActiveTempRTs == nullptr)
    {
        MORIX_LOG_ERROR(
            "CommandBuffer %s FindTempRTPair %s called while command buffer is not setup for execution (m_ActiveTempRTs is NULL)",
            m_Name.c_str(), FastPropertyName::FromId(nameId).GetName());
        return nullptr;
    }
    for (TempRTPair& pair : *m_ActiveTempRTs)
        if (pair.nameId == nameId)
            return &pair;
    return nullptr;
}

// Returns the textures in the buffer's own list to the pool. A list supplied from outside for a
// run is not touched, only forgotten, so its textures remain with whoever supplied it. A second
// call finds the list empty and does nothing more.
void RenderingCommandBuffer::ReleaseTemporaries()
{
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    for (const TempRTPair& pair : m_OwnTempRTs)
        if (pool != nullptr && pair.texture != nullptr)
            pool->Release(pair.texture);
    m_OwnTempRTs.clear();
    // Ends the lookup phase: from here until the next run, FindTempRTPair reports an error instead
    // of searching a list that may no longer exist.
    m_ActiveTempRTs = nullptr;
}
} // namespace morix
