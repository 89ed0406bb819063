// The OpenGL device's program binding and draws: the active GLSL program and its per-draw
// matrices, the work before every draw, vertex attributes from a declaration and its streams,
// and the indexed, instanced, procedural and indirect draws.

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/VertexDeclarationGLES.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/ShaderPropertyBlockHooks.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"

namespace morix
{
namespace
{
// Binds the active GLSL program and issues the device's draws. SetShaders chooses the program and
// marks its per-draw matrices as stale; a draw then binds its vertex inputs, registers the buffers
// it reads with m_Compute, and calls BeforeDraw, which applies render targets, program variant,
// matrices, constant buffers and barriers in that order. DrawBuffers also keeps a record of its
// last complete draw in m_LastDrawInputs and skips the binding and program work when nothing in it
// changed. After drawing, the buffers used are marked with MarkUsed.
constexpr int kVertexStageSlot = 1;

// Null for a null buffer and also for a record without GL storage, so callers need one test for
// both.
DataBufferGLES* MainBufferOf(GfxBuffer* buffer) { return buffer != nullptr ? static_cast<BufferGLES*>(buffer)->buffer : nullptr; }

// Only a stride of 4 means 32-bit indices; any other stride, or no buffer, counts as 16-bit.
int IndexSizeOf(GfxBuffer* buffer) { return buffer != nullptr && buffer->desc.stride == 4 ? 4 : 2; }

// The primitives a range of n vertices or indices draws.
int64_t PrimitiveCount(GfxPrimitiveType topology, int64_t n)
{
    // Incomplete primitives are dropped: 7 indices make 2 triangles, and a strip of 5 makes 3. A
    // strip too short for one primitive gives 0, not a negative count. Quads count as two
    // triangles each, so 8 vertices give 4.
    switch (topology)
    {
    case kPrimitiveTriangles: return n / 3;
    case kPrimitiveTriangleStrip: return std::max<int64_t>(n - 2, 0);
    case kPrimitiveQuads: return (n / 4) * 2;
    case kPrimitiveLines: return n / 2;
    case kPrimitiveLineStrip: return std::max<int64_t>(n - 1, 0);
    case kPrimitivePoints: return n;
    default: return 0;
    }
}
} // namespace

// The linked program for all stages is taken from the vertex slot alone. When that slot holds no
// linked program or no parameters, the device is left without an active program, and
// ApplyProgramStateForDraw refuses draws until a later call sets one.
void GfxDeviceGLES::SetShaders(GpuProgram* const programs[6], const GpuProgramParameters* const parameters[6], const uint8_t* const values[6],
                               const uint32_t valueSizes[6])
{
    GpuProgram* program = programs != nullptr ? programs[kVertexStageSlot] : nullptr;
    const bool isGLSL = program != nullptr && program->GetStageKind() == kGpuProgramStageKindLinked && parameters != nullptr &&
                        parameters[kVertexStageSlot] != nullptr;
    m_ActiveProgram = isGLSL ? static_cast<GpuProgramGLSL*>(program) : nullptr;
    m_ActiveParameters = isGLSL ? parameters[kVertexStageSlot] : nullptr;
    // Cleared before the early return, so no binding of the previous program survives a failed
    // switch.
    for (BuiltinMatrixBinding& binding : m_BuiltinBindings)
        binding = BuiltinMatrixBinding{};
    if (m_ActiveProgram == nullptr)
        return;
    // Comes before ApplyParameters, so bindings from the previous program are gone before this
    // one's parameters are applied.
    m_ConstantBuffers.ResetBindings();
    m_ActiveProgram->ApplyParameters(m_ProgramApplyCounter, *m_ActiveParameters, values != nullptr ? values[kVertexStageSlot] : nullptr,
                                     valueSizes != nullptr ? valueSizes[kVertexStageSlot] : 0, true);
    ++m_ProgramApplyCounter;
    for (int slot = 0; slot < kBuiltinMatrixParamCount; ++slot)
    {
        const BuiltinMatrixSlot& record = m_ActiveParameters->builtinMatrices[slot];
        // A negative index means the program does not use this matrix; UploadBuiltinMatrix then
        // returns at once for the slot.
        m_BuiltinBindings[slot].used = record.index >= 0;
        m_BuiltinBindings[slot].vectorized = record.vectorized;
    }
    // A newly bound program has none of the per-draw matrices yet.
    m_WorldMatrixChanged = true;
    // Forces the view and projection matrices out as well, even if their changed bits were already
    // cleared by a draw with another program.
    m_BuiltinsNeedUpload = true;
}

// The property block is ignored here; the values come ready-made in the bindings.
void GfxDeviceGLES::SetShadersThreadable(const GpuProgramBindings& bindings, const ShaderPropertyBlock*)
{
    SetShaders(bindings.programs, bindings.layouts, bindings.values, bindings.valueSizes);
}

// Gives the already active program new values. The last argument is false, where SetShaders passes
// true for a fresh bind, and the matrix flags stay untouched because the program is the same.
void GfxDeviceGLES::ApplyShaderValues(const uint8_t* values, size_t size)
{
    if (m_ActiveProgram == nullptr || m_ActiveParameters == nullptr || values == nullptr)
        return;
    m_ActiveProgram->ApplyParameters(m_ProgramApplyCounter, *m_ActiveParameters, values, size, false);
    ++m_ProgramApplyCounter;
}

// Lays the properties out as the active program's parameters expect and applies them like any
// other value block. The scratch array is a member shared between calls, so it has to be emptied
// first or old values would precede the new ones.
void GfxDeviceGLES::SetShaderPropertiesCopied(const ShaderPropertyBlock& properties)
{
    if (!ShaderPropertyBlockHasProperties(properties) || m_ActiveProgram == nullptr || m_ActiveParameters == nullptr)
        return;
    m_ValueScratch.clear();
    m_ActiveParameters->WriteValues(properties, m_ValueScratch);
    ApplyShaderValues(m_ValueScratch.data(), m_ValueScratch.size());
}

GpuProgram* GfxDeviceGLES::CreateBackendGpuProgram(GpuProgramType type, const uint8_t* code, size_t codeSize,
                                                   GpuProgramCreateInfo& createInfo)
{
    return CreateGpuProgramGLSL(type, code, codeSize, createInfo);
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    // The active pointers are dropped before the delete; otherwise the next draw would use a freed
    // program. Draws after this are skipped until SetShaders runs again.
    if (program == m_ActiveProgram)
    {
        m_ActiveProgram = nullptr;
        m_ActiveParameters = nullptr;
    }
    MORIX_DELETE(program, kMemGfxDevice);
    GetObjectCounts().NoteReleased(GfxDeviceObjectKind::Program);
}

// Only linked programs are GpuProgramGLSL objects, so the stage kind has to be tested before the
// cast.
void GfxDeviceGLES::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (program != nullptr && program->GetStageKind() == kGpuProgramStageKindLinked)
        static_cast<GpuProgramGLSL*>(program)->SetDebugName(name);
}

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    // The world matrix has a flag of its own, tested apart from the changed bits that cover view
    // and projection.
    m_WorldMatrixChanged = true;
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexDeclarationKey& key)
{
    // The cache is created on first use, which also covers a device whose cache
    // ReleaseProgramsAndBuffers deleted.
    if (m_Declarations == nullptr)
        m_Declarations = MORIX_NEW(VertexDeclarationCacheGLES, kMemGfxDevice);
    return m_Declarations->Get(key);
}

void GfxDeviceGLES::FlushVertexDeclarationCache()
{
    if (m_Declarations != nullptr)
        m_Declarations->MergePending();
}

// Sends one matrix to the current program variant, or does nothing if the program does not use it,
// the variant has no location for it, or the stored value is the same. The location belongs to the
// variant, so ApplyInstancingVariant must have run before.
void GfxDeviceGLES::UploadBuiltinMatrix(int slot, const Matrix4x4f& matrix)
{
    if (!m_BuiltinBindings[slot].used || m_ActiveProgram == nullptr || !m_ActiveProgram->HasVariants())
        return;
    const GLint location = m_ActiveProgram->GetCurrentVariant().locations.builtins[slot];
    if (location < 0)
        return;
    // Every pass and variant change asks for all of them again; a program's uniforms keep what
    // they were given, so an unchanged matrix stays where it is.
    if (!m_ActiveProgram->StoreBuiltinMatrix(slot, matrix.GetPtr()))
        return;
    // Vectorized programs declare the matrix as four vec4s, so the same 16 floats go out as 4
    // vectors; a matrix uniform needs the other GL call.
    if (m_BuiltinBindings[slot].vectorized)
        m_Api.gl.glUniform4fv(location, 4, matrix.GetPtr());
    else
        m_Api.gl.glUniformMatrix4fv(location, 1, 0, matrix.GetPtr());
}

void GfxDeviceGLES::BeforeDrawCall() { BeforeDraw(); }

bool GfxDeviceGLES::IsShaderActive(ShaderStage stage)
{
    return m_ActiveProgram != nullptr && (static_cast<int32_t>(stage) == 1 || static_cast<int32_t>(stage) == 2);
}

// Returns false when the draw must be skipped. The caller passes programStateCurrent as true only
// if GL still holds the program and its values from the last draw; targets, random-write bindings
// and barriers are handled either way.
bool GfxDeviceGLES::BeforeDraw(bool programStateCurrent)
{
    // 1.
    FramebufferManagerGLES* manager = GetFramebufferManager();
    if (manager != nullptr && manager->HasPendingTargets())
        manager->ApplyPendingTargets();
    if (!programStateCurrent && !ApplyProgramStateForDraw())
        return false;
    // 7. Devices without random-write targets bind none and owe no barrier.
    if (!m_Compute.HasRandomWriteTargetSupport())
        return true;
    // 8, 9: also after unchanged draws, since a kernel may have written what this one reads.
    m_Compute.BindRandomWriteTargets(m_ActiveParameters);
    // Issued last, once the draw's inputs and random-write targets are known. Callers therefore
    // register index, vertex and indirect buffers before BeforeDraw; one registered later would
    // miss this draw's barrier.
    m_Compute.Barriers().IssuePendingBarriers();
    return true;
}

// Brings program, matrices and constant buffers up to date for one draw. On the early return the
// upload flags and changed bits stay set, so the next draw that has a program still sends
// everything.
bool GfxDeviceGLES::ApplyProgramStateForDraw()
{
    // 3. Without a program there is nothing to draw with: skip rather than draw with whatever
    // GL has bound.
    if (m_ActiveProgram == nullptr || m_ActiveParameters == nullptr || !m_ActiveProgram->HasVariants())
    {
        // Logged once per device rather than per draw, since the flag is not reset here.
        if (!m_LoggedNoProgram)
            MORIX_LOG_ERROR("OpenGL: a draw was issued without an active shader program; skipped draw call");
        m_LoggedNoProgram = true;
        return false;
    }
    // Remembered to detect a variant switch: the variant depends on the instancing array size,
    // which can change without a new SetShaders call.
    const GLuint before = m_ActiveProgram->GetCurrentProgram();
    m_ActiveProgram->ApplyInstancingVariant(m_ProgramApplyCounter, *m_ActiveParameters, m_InstancingArraySize);
    // Another variant has its own uniforms: every per-draw matrix goes again.
    if (m_ActiveProgram->GetCurrentProgram() != before)
        m_BuiltinsNeedUpload = true;
    // 4, 5.
    const uint32_t changed = GetMatrixChangedBits();
    if (m_WorldMatrixChanged || m_BuiltinsNeedUpload)
    {
        const Matrix4x4f& world = GetWorldMatrix();
        UploadBuiltinMatrix(kBuiltinMatrixObjectToWorld, world);
        // The inverse is costly and often not needed, so it is computed only for programs that use
        // it.
        if (m_BuiltinBindings[kBuiltinMatrixWorldToObject].used)
        {
            Matrix4x4f inverse;
            world.InvertFull(inverse);
            UploadBuiltinMatrix(kBuiltinMatrixWorldToObject, inverse);
        }
    }
    const BuiltinShaderParamValues& builtins = GetBuiltinParamValues();
    if ((changed & kGfxViewMatrixChanged) != 0 || m_BuiltinsNeedUpload)
    {
        UploadBuiltinMatrix(kBuiltinMatrixView, builtins.GetMatrix(kShaderMatView));
        UploadBuiltinMatrix(kBuiltinMatrixInvView, builtins.GetMatrix(kShaderMatInvView));
    }
    if ((changed & kGfxProjectionMatrixChanged) != 0 || m_BuiltinsNeedUpload)
        UploadBuiltinMatrix(kBuiltinMatrixProjection, builtins.GetMatrix(kShaderMatProj));
    // The combined matrix depends on both view and projection, so any changed bit sends it again.
    if (changed != 0 || m_BuiltinsNeedUpload)
        UploadBuiltinMatrix(kBuiltinMatrixViewProj, builtins.GetMatrix(kShaderMatViewProj));
    ClearMatrixChangedBits();
    // 6.
    m_WorldMatrixChanged = false;
    m_BuiltinsNeedUpload = false;
    // Runs after the program and its variant are settled, so the constant buffers are flushed for
    // the program that will draw.
    m_ConstantBuffers.Flush(m_Api);
    return true;
}

// Announces the buffers this draw reads so that BeforeDraw can issue barriers for earlier compute
// writes to them. A null stream array is allowed and registers the index buffer alone.
void GfxDeviceGLES::RequireDrawInputs(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, int streamCount)
{
    m_Compute.RequireIndexInput(indexBuffer);
    for (int i = 0; vertexBuffers != nullptr && i < streamCount; ++i)
        m_Compute.RequireVertexInput(vertexBuffers[i]);
}

// Tells whether GL still holds everything the last recorded draw set up. The index buffer is left
// out on purpose of the comparison, because DrawRanges binds it for each range anyway.
bool GfxDeviceGLES::DrawInputsUnchanged(const VertexDeclaration* declaration, GfxBuffer* const* vertexBuffers, const int* strides,
                                        int streamCount) const
{
    const DrawInputs& last = m_LastDrawInputs;
    // The null test on the program also protects the next condition, which reads the program's
    // uniform cache.
    if (last.streamCount != streamCount || last.declaration != declaration || last.program != m_ActiveProgram ||
        last.parameters != m_ActiveParameters || m_ActiveProgram == nullptr)
        return false;
    // Counters stand in for comparing values: a uniform, constant buffer or GL state changed since
    // the record was made moves its counter, and one difference is enough to bind again.
    if (!m_Api.cacheValid || last.apiGeneration != m_Api.drawStateGeneration || last.instancingArraySize != m_InstancingArraySize ||
        last.constantBufferChanges != m_ConstantBuffers.GetChangeCount() ||
        last.uniformChanges != m_ActiveProgram->GetUniformCache().GetChangeCount() || last.variantProgram != m_ActiveProgram->GetCurrentProgram())
        return false;
    // Per-draw matrices waiting for their upload.
    if (m_WorldMatrixChanged || m_BuiltinsNeedUpload || GetMatrixChangedBits() != 0)
        return false;
    for (int i = 0; i < streamCount; ++i)
    {
        // Compares GL names instead of record pointers, because a BufferGLES can receive other
        // storage from the pool while its address stays the same.
        const DataBufferGLES* buffer = vertexBuffers != nullptr ? MainBufferOf(vertexBuffers[i]) : nullptr;
        if (last.streamNames[i] != (buffer != nullptr ? buffer->GetName() : 0) || last.strides[i] != (strides != nullptr ? strides[i] : 0))
            return false;
    }
    return true;
}

// Called after the draw, so the counters stored include the changes the draw itself made and the
// next identical draw compares equal.
void GfxDeviceGLES::RememberDrawInputs(const VertexDeclaration* declaration, GfxBuffer* const* vertexBuffers, const int* strides,
                                       int streamCount)
{
    DrawInputs& last = m_LastDrawInputs;
    // Marks the record invalid first. Every early return leaves it so, since no real stream count
    // is -1, and the true count is written last, once the other fields match it.
    last.streamCount = -1;
    // Without base-vertex draws the ranges bind their own attributes; more streams than the
    // record holds are simply always bound.
    if (streamCount < 0 || streamCount > DrawInputs::kMaxStreams || m_ActiveProgram == nullptr || !m_Api.GetGLCapabilities().hasDrawBaseVertex)
        return;
    for (int i = 0; i < streamCount; ++i)
    {
        const DataBufferGLES* buffer = vertexBuffers != nullptr ? MainBufferOf(vertexBuffers[i]) : nullptr;
        last.streamNames[i] = buffer != nullptr ? buffer->GetName() : 0;
        last.strides[i] = strides != nullptr ? strides[i] : 0;
    }
    last.declaration = declaration;
    last.program = m_ActiveProgram;
    last.parameters = m_ActiveParameters;
    last.variantProgram = m_ActiveProgram->GetCurrentProgram();
    last.instancingArraySize = m_InstancingArraySize;
    last.uniformChanges = m_ActiveProgram->GetUniformCache().GetChangeCount();
    last.constantBufferChanges = m_ConstantBuffers.GetChangeCount();
    last.apiGeneration = m_Api.drawStateGeneration;
    last.streamCount = streamCount;
}

// Binds streams to attributes on the default array. Attributes are numbered densely over the set
// bits of the mask: mask 0xB has channels 0, 1 and 3, which become attributes 0, 1 and 2. This
// numbering has to match DescribeVertexArray, which repeats it for array objects.
void GfxDeviceGLES::BindVertexAttributes(uint32_t channelMask, const VertexDeclaration* declaration, GfxBuffer* const* vertexBuffers,
                                         const int* strides, int streamCount, uint32_t baseVertex)
{
    const auto& channels = static_cast<const VertexDeclarationGLES*>(declaration)->channels;
    const int maxAttributes = std::min(m_Api.GetGLCapabilities().maxVertexAttributes, int(kGLVertexAttributeRecords));
    uint32_t bound = 0;
    int attribute = 0;
    // The second condition ends the loop past the highest set bit; an empty mask runs no pass.
    for (int channel = 0; channel < kVertexChannelCountGLES && (1u << channel) <= channelMask; ++channel)
    {
        if ((channelMask & (1u << channel)) == 0)
            continue;
        const VertexChannelGLES& record = channels[channel];
        // Advances even if the channel is skipped below, so that a missing stream does not shift
        // the later channels onto wrong attributes.
        const int index = attribute++;
        // The stream count itself names the device's default stream, which this device has none of.
        if (record.dimension == 0 || record.stream >= streamCount || vertexBuffers == nullptr)
            continue;
        DataBufferGLES* buffer = MainBufferOf(vertexBuffers[record.stream]);
        if (buffer == nullptr)
            continue;
        if (index >= maxAttributes)
        {
            LogPrintf("OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n", index, maxAttributes);
            continue;
        }
        const uint32_t stride = strides != nullptr ? uint32_t(strides[record.stream]) : 0;
        // The base vertex is folded into the byte offset: vertex 100 with stride 32 and channel
        // offset 12 starts at byte 3212. The 64-bit operands keep large products from wrapping.
        m_Api.SetVertexAttribute(index, buffer->GetName(), record.format, record.dimension, stride,
                                 uint64_t(record.offset) + uint64_t(baseVertex) * stride);
        bound |= 1u << index;
    }
    // Attribute 0 stays enabled whatever the program reads.
    const uint32_t attributes = maxAttributes >= 32 ? 0xFFFFFFFFu : maxAttributes > 0 ? (1u << maxAttributes) - 1u : 0u;
    m_Api.DisableVertexAttributes(attributes & ~bound & ~1u);
}

namespace
{
// Carries the arguments of BindVertexArrayFor through the callback's untyped pointer. The pointers
// are borrowed from the caller and hold only while that call runs.
struct VertexArrayDescription
{
    const VertexDeclarationGLES* declaration;
    uint32_t channelMask;
    GfxBuffer* const* vertexBuffers;
    const int* strides;
    int streamCount;
    int maxAttributes;
};

// The attributes BindVertexAttributes would set with base vertex 0, for a vertex array object;
// -1 when attribute 0 would stay unbound (the default array keeps it enabled) or one is past
// the limit.
int DescribeVertexArray(void* userData, GLVertexArrayAttribute* attributes, int capacity)
{
    const VertexArrayDescription& d = *static_cast<const VertexArrayDescription*>(userData);
    int count = 0;
    int attribute = 0;
    bool first = false;
    for (int channel = 0; channel < kVertexChannelCountGLES && (1u << channel) <= d.channelMask; ++channel)
    {
        if ((d.channelMask & (1u << channel)) == 0)
            continue;
        const VertexChannelGLES& record = d.declaration->channels[channel];
        // Same dense numbering as in BindVertexAttributes, counted before any skip.
        const int index = attribute++;
        if (record.dimension == 0 || record.stream >= d.streamCount)
            continue;
        // The stream array is not tested here because BindVertexArrayFor turns a null one away
        // beforehand.
        DataBufferGLES* buffer = MainBufferOf(d.vertexBuffers[record.stream]);
        if (buffer == nullptr)
            continue;
        if (index >= d.maxAttributes || count >= capacity)
            return -1;
        const uint32_t stride = d.strides != nullptr ? uint32_t(d.strides[record.stream]) : 0;
        attributes[count++] = GLVertexArrayAttribute{index, buffer->GetName(), record.format, record.dimension, stride, record.offset};
        first = first || index == 0;
    }
    // An empty description has no attribute 0 either, so it also gives -1.
    return first ? count : -1;
}
} // namespace

// Binds an array object for this layout and set of buffers. False means the caller has to bind the
// attributes itself, as DrawBuffers does with BindVertexAttributes.
bool GfxDeviceGLES::BindVertexArrayFor(uint32_t channelMask, const VertexDeclaration* declaration, GfxBuffer* const* vertexBuffers,
                                       const int* strides, int streamCount)
{
    if (!m_Api.GetGLCapabilities().hasVertexArrayObject || vertexBuffers == nullptr || streamCount <= 0 ||
        streamCount > kGLVertexArrayStreams)
        return false;
    GLVertexArrayKey key;
    // Array objects are not shared between GL contexts, so the context is part of the key.
    key.context = m_Api.GetCurrentContext();
    key.layout = declaration;
    key.channelMask = channelMask;
    key.streamCount = streamCount;
    for (int i = 0; i < streamCount; ++i)
    {
        const DataBufferGLES* buffer = MainBufferOf(vertexBuffers[i]);
        // The key holds GL names, so a buffer that received other storage leads to a different
        // array object instead of one pointing at the old storage.
        key.buffers[i] = buffer != nullptr ? buffer->GetName() : 0;
        key.strides[i] = strides != nullptr ? uint32_t(strides[i]) : 0;
    }
    VertexArrayDescription description{static_cast<const VertexDeclarationGLES*>(declaration), channelMask, vertexBuffers, strides,
                                       streamCount,
                                       std::min(m_Api.GetGLCapabilities().maxVertexAttributes, int(kGLVertexAttributeRecords))};
    return m_Api.BindCachedVertexArray(key, &DescribeVertexArray, &description);
}

// Returns false only for quads. A mismatch with the geometry shader's input is logged once and the
// draw still goes ahead.
bool GfxDeviceGLES::CheckTopology(GfxPrimitiveType topology)
{
    if (topology == kPrimitiveQuads)
    {
        // GL has no quads: the translation would draw points.
        if (!m_LoggedQuads)
            MORIX_LOG_ERROR("OpenGL: quad topology cannot be drawn by this device; skipped draw call");
        m_LoggedQuads = true;
        return false;
    }
    if (m_ActiveProgram != nullptr && m_ActiveProgram->HasStage(kGLSLStageGeometry) && m_ActiveProgram->GetGeometryInput() != topology &&
        !m_LoggedGeometryTopology)
    {
        MORIX_LOG_ERROR("The given primitive topology does not match with the topology expected by the geometry shader");
        m_LoggedGeometryTopology = true;
    }
    return true;
}

// Also marks the constant buffers, so draws with streams need no separate call for them. Streams
// without GL storage are skipped.
void GfxDeviceGLES::MarkStreamsUsed(GfxBuffer* const* vertexBuffers, int streamCount)
{
    m_ConstantBuffers.MarkUsed();
    for (int i = 0; vertexBuffers != nullptr && i < streamCount; ++i)
        if (DataBufferGLES* buffer = MainBufferOf(vertexBuffers[i]))
            buffer->MarkUsed();
}

inline void GfxDeviceGLES::DrawRanges(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int streamCount,
                               const DrawBuffersRange* ranges, int rangeCount, const VertexDeclaration* declaration, uint32_t channelMask,
                               int instanceCount)
{
    const bool baseVertexDraws = m_Api.GetGLCapabilities().hasDrawBaseVertex;
    DataBufferGLES* indices = MainBufferOf(indexBuffer);
    const int indexSize = IndexSizeOf(indexBuffer);
    // With base-vertex draws the caller has already bound the attributes once for all ranges.
    // Without them this starts false, so the first range binds its own.
    bool haveBound = baseVertexDraws;
    uint32_t boundBaseVertex = 0;
    GfxDeviceStats& stats = GetFrameStats();
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        if (!CheckTopology(range.topology))
            continue;
        GLint baseVertex = GLint(range.baseVertex);
        if (!baseVertexDraws)
        {
            // Rebinds only when the base vertex differs from the last one bound: ranges with bases
            // 0, 0 and 500 bind twice.
            if (!haveBound || boundBaseVertex != range.baseVertex)
            {
                BindVertexAttributes(channelMask, declaration, vertexBuffers, strides, streamCount, range.baseVertex);
                boundBaseVertex = range.baseVertex;
                haveBound = true;
            }
            // The attribute offsets already contain the base; passing it on as well would apply it
            // twice.
            baseVertex = 0;
        }
        if (indexBuffer != nullptr)
        {
            // An index buffer without storage skips the range instead of falling back to a draw
            // without indices.
            if (indices == nullptr)
                continue;
            m_Api.BindElementArrayBuffer(indices->GetName());
            m_Api.DrawElements(range.topology, range.firstIndexByte, GLsizei(range.indexCount), baseVertex, instanceCount, indexSize);
        }
        else
            m_Api.DrawArrays(range.topology, GLint(range.firstVertex), GLsizei(range.vertexCount), instanceCount);
        // An instance count of 0 stands for a plain draw and counts as one. 36 triangle indices
        // with 10 instances add 12 * 10 = 120 primitives.
        const int64_t instances = std::max(instanceCount, 1);
        const int64_t primitives = PrimitiveCount(range.topology, indexBuffer != nullptr ? range.indexCount : range.vertexCount) * instances;
        ++stats.drawCalls;
        stats.triangles += primitives;
        stats.batchedPrimitives += primitives;
        stats.vertices += int64_t(range.vertexCount) * instances;
        if (r == 0)
            ++stats.batches;
    }
}

// The order matters: the check for unchanged inputs must precede the binding it may save, inputs
// are registered before BeforeDraw issues barriers, and the draw is recorded only after it was
// issued.
void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexBufferCount,
                                const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, int instanceCount)
{
    if (declaration == nullptr || ranges == nullptr || rangeCount <= 0)
        return;
    // The declaration's channels go to the attributes the active program's names were bound to.
    const uint32_t channelMask = m_ActiveProgram != nullptr ? m_ActiveProgram->GetVertexChannelMask() : 0;
    // The target first, so that nothing it binds can come after the check below.
    FramebufferManagerGLES* manager = GetFramebufferManager();
    if (manager != nullptr && manager->HasPendingTargets())
        manager->ApplyPendingTargets();
    // Nothing the attributes, the program or its values depend on changed since the last
    // complete draw: GL still holds all of it.
    const bool unchanged = DrawInputsUnchanged(declaration, vertexBuffers, strides, vertexBufferCount);
    // One vertex array object per layout and buffer set where the device has them; the
    // attributes on the default array otherwise.
    if (!unchanged && m_Api.GetGLCapabilities().hasDrawBaseVertex &&
        !BindVertexArrayFor(channelMask, declaration, vertexBuffers, strides, vertexBufferCount))
        BindVertexAttributes(channelMask, declaration, vertexBuffers, strides, vertexBufferCount, 0);
    RequireDrawInputs(indexBuffer, vertexBuffers, vertexBufferCount);
    if (!BeforeDraw(unchanged))
        return;
    DrawRanges(indexBuffer, vertexBuffers, strides, vertexBufferCount, ranges, rangeCount, declaration, channelMask, instanceCount);
    DataBufferGLES* indices = MainBufferOf(indexBuffer);
    // Buffers already marked in this frame by an unchanged draw need no second mark.
    const uint32_t frame = BufferManagerGLES::Instance().GetCurrentFrame();
    // The index buffer is tested separately since the unchanged check does not cover it; a draw
    // that differs only in its indices still has to mark them.
    if (unchanged && m_LastDrawInputs.markedFrame == frame && m_LastDrawInputs.markedIndices == indices)
        return;
    if (indices != nullptr)
        indices->MarkUsed();
    MarkStreamsUsed(vertexBuffers, vertexBufferCount);
    // After an unchanged draw the record already matches, so only the frame and index marks below
    // need renewing.
    if (!unchanged)
        RememberDrawInputs(declaration, vertexBuffers, strides, vertexBufferCount);
    m_LastDrawInputs.markedFrame = frame;
    m_LastDrawInputs.markedIndices = indices;
}

// The separate topology is ignored, because each range carries its own.
void GfxDeviceGLES::DrawBuffersWithTopology(GfxPrimitiveType, GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides,
                                            int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount,
                                            VertexDeclaration* declaration, int instanceCount)
{
    DrawBuffers(indexBuffer, vertexBuffers, strides, vertexBufferCount, ranges, rangeCount, declaration, instanceCount);
}

// Draws with counts the GPU reads from the arguments buffer. Unlike DrawBuffers it takes the
// channel mask from the caller and binds the attributes on every call, without the unchanged
// check.
void GfxDeviceGLES::DrawBuffersIndirect(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexBufferCount,
                                        VertexDeclaration* declaration, uint32_t channelMask, GfxPrimitiveType topology, GfxBuffer* arguments,
                                        uint32_t offset)
{
    DataBufferGLES* argumentBuffer = MainBufferOf(arguments);
    if (argumentBuffer == nullptr || declaration == nullptr || !m_Api.GetGLCapabilities().hasDrawIndirect)
        return;
    // Without base-vertex draws the attributes are bound here too (base vertex 0), so the
    // draw never reads the previous draw's streams.
    BindVertexAttributes(channelMask, declaration, vertexBuffers, strides, vertexBufferCount, 0);
    RequireDrawInputs(indexBuffer, vertexBuffers, vertexBufferCount);
    m_Compute.RequireIndirectArguments(arguments);
    // The arguments may have been written by a kernel, so the indirect-draw barrier is requested
    // before BeforeDraw issues the pending ones.
    m_Compute.Barriers().SetBarrierMask(kBarrierMaskIndirectDraw);
    if (!BeforeDraw() || !CheckTopology(topology))
        return;
    if (DataBufferGLES* indices = MainBufferOf(indexBuffer))
    {
        m_Api.BindElementArrayBuffer(indices->GetName());
        m_Api.DrawElementsIndirect(topology, argumentBuffer->GetName(), offset);
        indices->MarkUsed();
    }
    else
        m_Api.DrawArraysIndirect(topology, argumentBuffer->GetName(), offset);
    argumentBuffer->MarkUsed();
    MarkStreamsUsed(vertexBuffers, vertexBufferCount);
}

// Draws without vertex streams, so it registers no inputs and binds no attributes; the program has
// to produce its vertices from the vertex and instance numbers or from other resources.
void GfxDeviceGLES::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    if (!BeforeDraw() || !CheckTopology(topology))
        return;
    m_Api.DrawArrays(topology, 0, vertexCount, instanceCount);
    m_ConstantBuffers.MarkUsed();
}

void GfxDeviceGLES::DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int firstIndex)
{
    DataBufferGLES* indices = MainBufferOf(indexBuffer);
    if (indices == nullptr)
        return;
    // Only the index buffer is an input here, hence the null stream array and a count of 0.
    RequireDrawInputs(indexBuffer, nullptr, 0);
    if (!BeforeDraw() || !CheckTopology(topology))
        return;
    const int indexSize = IndexSizeOf(indexBuffer);
    m_Api.BindElementArrayBuffer(indices->GetName());
    // GL takes a byte offset: first index 6 with 2-byte indices starts at byte 12. A negative
    // first index is raised to 0, and widening before the multiplication avoids overflow.
    m_Api.DrawElements(topology, uintptr_t(std::max(firstIndex, 0)) * uintptr_t(indexSize), indexCount, 0, instanceCount, indexSize);
    indices->MarkUsed();
    m_ConstantBuffers.MarkUsed();
}

// The procedural form of the indirect draw: the arguments are the only buffer registered and need
// the same barrier request before BeforeDraw.
void GfxDeviceGLES::DrawNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t offset)
{
    DataBufferGLES* argumentBuffer = MainBufferOf(arguments);
    if (argumentBuffer == nullptr || !m_Api.GetGLCapabilities().hasDrawIndirect)
        return;
    m_Compute.RequireIndirectArguments(arguments);
    m_Compute.Barriers().SetBarrierMask(kBarrierMaskIndirectDraw);
    if (!BeforeDraw() || !CheckTopology(topology))
        return;
    m_Api.DrawArraysIndirect(topology, argumentBuffer->GetName(), offset);
    argumentBuffer->MarkUsed();
    m_ConstantBuffers.MarkUsed();
}

void GfxDeviceGLES::DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, GfxBuffer* arguments, uint32_t offset)
{
    DataBufferGLES* argumentBuffer = MainBufferOf(arguments);
    DataBufferGLES* indices = MainBufferOf(indexBuffer);
    // Both buffers need GL storage; without either one the call returns before it registers an
    // input or changes state.
    if (argumentBuffer == nullptr || indices == nullptr || !m_Api.GetGLCapabilities().hasDrawIndirect)
        return;
    RequireDrawInputs(indexBuffer, nullptr, 0);
    m_Compute.RequireIndirectArguments(arguments);
    m_Compute.Barriers().SetBarrierMask(kBarrierMaskIndirectDraw);
    if (!BeforeDraw() || !CheckTopology(topology))
        return;
    m_Api.BindElementArrayBuffer(indices->GetName());
    m_Api.DrawElementsIndirect(topology, argumentBuffer->GetName(), offset);
    // Marked only after the draw was issued; a draw refused by BeforeDraw or CheckTopology leaves
    // the marks as they were.
    argumentBuffer->MarkUsed();
    indices->MarkUsed();
    m_ConstantBuffers.MarkUsed();
}
} // namespace morix
