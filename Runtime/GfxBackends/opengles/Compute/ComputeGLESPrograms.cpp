// ComputeGLES's programs: compile and link, reflection into the kernel tables, loose uniforms
// and the dispatches.
#include "Runtime/GfxBackends/opengles/Compute/ComputeGLES.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Api/DeviceStateGLES.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/GfxBackends/opengles/Programs/GLSLReflection.h"
#include "Runtime/GfxBackends/opengles/Targets/ContextSetGLES.h"
#include "Runtime/GfxDevice/Programs/ComputeShaderKernel.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"

namespace morix
{
namespace
{
// Names are already ids here, so no string is looked up. The reflected index lands in offset,
// which SetUniform later hands to GL as the uniform location of a loose parameter.
ComputeShaderParam ParamOf(const ValueParameterInfo& value)
{
    ComputeShaderParam param;
    param.name = FastPropertyName::FromId(value.name);
    param.type = value.valueType;
    param.offset = value.index;
    param.arraySize = value.arraySize;
    param.rowCount = value.rows;
    param.colCount = value.columns;
    return param;
}

// Textures and images pass -1 as the counter binding, which marks an entry without a counter.
ComputeShaderResource ResourceOf(int32_t name, int32_t bindPoint, int32_t counterBinding, int32_t counterOffset)
{
    ComputeShaderResource resource;
    resource.name = FastPropertyName::FromId(name);
    resource.generatedName = FastPropertyName();
    resource.bindPoint = bindPoint;
    resource.counter = ComputeBufferCounter{counterBinding, counterOffset};
    return resource;
}

// The first match wins. The pointer points into the list, so it goes stale as soon as an entry is
// added or erased.
ComputeShaderResource* FindByName(dynamic_array<ComputeShaderResource>& list, int32_t name)
{
    for (ComputeShaderResource& resource : list)
        if (resource.name.GetId() == name)
            return &resource;
    return nullptr;
}

// Null means the linked program has no buffer of this name; on a rebind that is what drops a
// stored input.
const BufferParameterInfo* FindBufferByName(const GpuProgramParameters& params, int32_t name)
{
    for (const BufferParameterInfo& buffer : params.buffers)
        if (buffer.name == name)
            return &buffer;
    return nullptr;
}

// A reflected buffer's bind point: storage blocks their binding, buffers read through a texture
// unit the unit with bit 31 (as reflection gives them), counters without a block no binding.
int32_t BufferBindPoint(const BufferParameterInfo& buffer) { return buffer.index == -1 ? int32_t(kComputeBindNothing) : buffer.index; }
// Unit indices carry bit 31 and so are negative as int32_t, like the -1 of a counter without a
// block: binding 2 passes the test, 0x80000002 (unit 2) does not.
bool IsStorageBlock(const BufferParameterInfo& buffer) { return buffer.index >= 0; }
// Reflection writes -1 for the offset of a buffer without counter.
ComputeBufferCounter CounterOf(const BufferParameterInfo& buffer)
{
    return buffer.counterBinding >= 0 ? ComputeBufferCounter{buffer.counterBinding, buffer.counterOffset} : ComputeBufferCounter{-1, 0};
}
} // namespace

// Returns null when compute is unsupported, the source is null, or the compile or link fails.
// Otherwise the caller owns the record and gives it back through DestroyProgram.
ComputeProgramGLES* ComputeGLES::CreateProgram(const char* source)
{
    if (!IsSupported() || source == nullptr)
        return nullptr;
    GLuint shader = m_Api.CompileShader(kGLStageCompute, source);
    // A failed compile writes its log and deletes the shader.
    if (!m_Api.CheckShader(shader))
        return nullptr;
    GLuint program = m_Api.CreateComputeProgram(shader);
    // The shader object is needed only up to the link. GL keeps a deleted shader alive while a
    // program still has it attached, so it can go before the link result is checked.
    m_Api.DeleteShader(shader);
    // A failed link writes its log and deletes the program, unbinding it first when current.
    if (!m_Api.CheckProgram(program))
    {
        MORIX_LOG_ERROR("ERROR: Unable to link compute shader!");
        return nullptr;
    }
    // The record is made only after the link succeeded, so no failure path has to free it. The
    // memory label has to match the one in DestroyProgram.
    ComputeProgramGLES* record = MORIX_NEW(ComputeProgramGLES, kMemGfxDevice);
    record->program = program;
    return record;
}

// Takes the pointer by reference and nulls it, so a second call with the same variable does
// nothing.
void ComputeGLES::DestroyProgram(ComputeProgramGLES*& program)
{
    if (program == nullptr)
        return;
    m_Api.DeleteProgram(program->program);
    MORIX_DELETE(program, kMemGfxDevice);
    program = nullptr;
}

// Works in two modes. Without rebind the kernel's tables are built anew from reflection. With
// rebind the names already in the tables are kept and only their bind points and counters are
// brought in line with the linked program, matched by name. The constant-buffer list is rebuilt in
// both modes. A null program leaves everything untouched.
void ComputeGLES::ResolveProgramResources(ComputeProgramGLES* program, ComputeShaderKernel& kernel,
                                          dynamic_array<ComputeShaderCB>& constantBuffers, dynamic_array<ComputeShaderParam>& looseParams,
                                          bool rebind)
{
    if (program == nullptr)
        return;
    if (!rebind)
    {
        kernel.inBuffers.clear();
        kernel.outBuffers.clear();
        kernel.textures.clear();
    }
    kernel.cbs.clear();

    BindProgramState(m_State, program->program, false, 0, 0);
    GpuProgramParameters params;
    ReflectProgramParameters(m_Api, program->program, params, nullptr, nullptr, 0);

    GLint groupSize[3] = {0, 0, 0};
    m_Api.gl.glGetProgramiv(program->program, GL_COMPUTE_WORK_GROUP_SIZE, groupSize);
    for (int i = 0; i < 3; ++i)
        kernel.threadGroupSize[i] = uint32_t(groupSize[i]);

    // Appended without clearing in either mode: a caller that reuses the array for another call
    // gets the earlier entries as well.
    for (const ValueParameterInfo& value : params.values)
        looseParams.push_back(ParamOf(value));

    // constantBuffers is merged by name, so one array can serve several calls. A block found there
    // keeps the size it was first added with.
    for (const ConstantBufferInfo& reflected : params.constantBuffers)
    {
        ComputeShaderCB* entry = nullptr;
        for (ComputeShaderCB& buffer : constantBuffers)
            if (buffer.name.GetId() == reflected.name)
            {
                entry = &buffer;
                break;
            }
        if (entry == nullptr)
        {
            ComputeShaderCB added;
            added.name = FastPropertyName::FromId(reflected.name);
            added.byteSize = reflected.size;
            constantBuffers.push_back(added);
            // Taken after the push_back, which may move the array's storage and leave earlier
            // pointers into it dangling.
            entry = &constantBuffers.back();
        }
        // Filled only once: if two kernels share a block of three values, the second call finds
        // three parameters and adds none.
        if (entry->params.empty())
            for (const ValueParameterInfo& value : reflected.values)
                entry->params.push_back(ParamOf(value));
        kernel.cbs.push_back(ResourceOf(reflected.name, reflected.bindPoint, 0, 0));
    }

    for (const TextureParameterInfo& texture : params.textures)
    {
        if (!rebind)
        {
            kernel.textures.push_back(ResourceOf(texture.name, texture.index, -1, 0));
            continue;
        }
        // A stored table may list the name among the outputs instead, so those are tried second. A
        // name in neither list is ignored, since a rebind adds no texture entries.
        if (ComputeShaderResource* entry = FindByName(kernel.textures, texture.name))
            entry->bindPoint = texture.index;
        else if (ComputeShaderResource* image = FindByName(kernel.outBuffers, texture.name))
            image->bindPoint = texture.index;
    }

    if (rebind)
    {
        // From the end, so that removing an entry leaves the ones still to visit in place.
        for (size_t i = kernel.inBuffers.size(); i-- > 0;)
        {
            ComputeShaderResource& entry = kernel.inBuffers[i];
            const BufferParameterInfo* reflected = FindBufferByName(params, entry.name.GetId());
            if (reflected == nullptr)
            {
                // The program no longer has this input, so its stored bind point would refer to
                // nothing.
                kernel.inBuffers.erase(kernel.inBuffers.begin() + i);
                continue;
            }
            // The low 16 bits come from reflection while the high bits keep the stored way of
            // binding: a stored 0x80000005 with a reflected index of 2 becomes 0x80000002, still a
            // texture unit but now unit 2.
            entry.bindPoint = int32_t((uint32_t(entry.bindPoint) & ~0xFFFFu) | (uint32_t(BufferBindPoint(*reflected)) & 0xFFFFu));
            entry.counter = CounterOf(*reflected);
        }
        // Storage blocks a stored table lists as outputs follow their reflected bindings too.
        for (ComputeShaderResource& entry : kernel.outBuffers)
            if (const BufferParameterInfo* reflected = FindBufferByName(params, entry.name.GetId());
                reflected != nullptr && IsStorageBlock(*reflected))
            {
                // Here the whole value is replaced, not just the low bits, because a storage
                // block's index is a plain binding. Outputs that are not blocks keep their value
                // for the image loop below.
                entry.bindPoint = reflected->index;
                entry.counter = CounterOf(*reflected);
            }
    }
    else
    {
        // GL cannot tell a storage block the kernel only reads from one it writes: every block is
        // an output, so that what a dispatch may have written is stamped and a later reader
        // waits for it. Buffers read through a texture unit, and counters without a block, are
        // inputs.
        for (const BufferParameterInfo& buffer : params.buffers)
        {
            // Entries are matched by name, so a buffer without one gets none.
            if (buffer.name == -1)
                continue;
            const ComputeBufferCounter counter = CounterOf(buffer);
            // A counter without a block gets kComputeBindNothing here, which makes
            // BindComputeBuffer skip the buffer itself and bind only the counter.
            ComputeShaderResource resource = ResourceOf(buffer.name, BufferBindPoint(buffer), counter.bindpoint, counter.offset);
            if (IsStorageBlock(buffer))
                kernel.outBuffers.push_back(resource);
            else
                kernel.inBuffers.push_back(resource);
        }
    }

    for (const ImageParameterInfo& image : params.images)
    {
        if (!rebind)
        {
            kernel.outBuffers.push_back(ResourceOf(image.name, image.unit, -1, 0));
            continue;
        }
        // Runs after the texture loop, so when a name turns up in both reflected lists the image
        // unit is the one that stays.
        if (ComputeShaderResource* entry = FindByName(kernel.outBuffers, image.name))
            entry->bindPoint = image.unit;
    }
}

// Sets a loose uniform through the glProgramUniform calls, which name the program, so the current
// program is neither needed nor changed. The data is counted in 4-byte elements: an array of two
// 1x3 vectors expects 1 * 3 * 2 = 6 elements, or 24 bytes.
void ComputeGLES::SetUniform(ComputeProgramGLES* program, const ComputeShaderParam& parameter, size_t byteSize, const void* values)
{
    if (program == nullptr || values == nullptr)
        return;
    const int rows = parameter.rowCount, columns = parameter.colCount;
    // A single value is an array of one.
    const int arraySize = parameter.arraySize > 0 ? parameter.arraySize : 1;
    const int64_t expected = int64_t(rows) * columns * arraySize;
    const int64_t given = int64_t(byteSize / 4);
    // Rows and columns index the setter tables below, so shapes outside 1 to 4 must leave before
    // that.
    if (rows < 1 || columns < 1 || rows > 4 || columns > 4)
        return;
    // Too much data only warns, because the setters read arraySize items and never reach the
    // excess. Too little must return, or GL would read past the end of values.
    if (given > expected)
        MORIX_LOG_WARNING(
            "ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The excess data is being discarded.",
            int(given), int(expected));
    else if (given < expected)
    {
        MORIX_LOG_ERROR("ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not set uniform.",
                        int(given), int(expected));
        return;
    }
    const GLFunctions& gl = m_Api.gl;
    const GLuint name = program->program;
    const GLint location = parameter.offset;
    // Vectors come as one row of n columns or one column of n rows; only both above one is a
    // matrix.
    if (rows >= 2 && columns >= 2)
    {
        using MatrixSetter = void (*)(GLuint, GLint, GLsizei, GLboolean, const GLfloat*);
        const MatrixSetter matrices[3][3] = {
            {gl.glProgramUniformMatrix2fv, gl.glProgramUniformMatrix2x3fv, gl.glProgramUniformMatrix2x4fv},
            {gl.glProgramUniformMatrix3x2fv, gl.glProgramUniformMatrix3fv, gl.glProgramUniformMatrix3x4fv},
            {gl.glProgramUniformMatrix4x2fv, gl.glProgramUniformMatrix4x3fv, gl.glProgramUniformMatrix4fv},
        };
        // GL names these setters columns first, hence the index order: 3 rows and 4 columns pick
        // matrices[2][1], the 4x3 setter. With GL_FALSE the values are taken column by column.
        // Matrices are set as floats whatever the parameter's type says.
        matrices[columns - 2][rows - 2](name, location, arraySize, GL_FALSE, static_cast<const GLfloat*>(values));
        return;
    }
    // One of the two is 1, so the larger is the vector length: 1 row and 3 columns give 3, the
    // setter at index 2.
    const int components = rows > columns ? rows : columns;
    // Type 0 selects the float setters and 1 the int ones; every other value takes the unsigned
    // ones.
    if (parameter.type == 0)
    {
        using FloatSetter = void (*)(GLuint, GLint, GLsizei, const GLfloat*);
        const FloatSetter setters[4] = {gl.glProgramUniform1fv, gl.glProgramUniform2fv, gl.glProgramUniform3fv, gl.glProgramUniform4fv};
        setters[components - 1](name, location, arraySize, static_cast<const GLfloat*>(values));
    }
    else if (parameter.type == 1)
    {
        using IntSetter = void (*)(GLuint, GLint, GLsizei, const GLint*);
        const IntSetter setters[4] = {gl.glProgramUniform1iv, gl.glProgramUniform2iv, gl.glProgramUniform3iv, gl.glProgramUniform4iv};
        setters[components - 1](name, location, arraySize, static_cast<const GLint*>(values));
    }
    else
    {
        using UIntSetter = void (*)(GLuint, GLint, GLsizei, const GLuint*);
        const UIntSetter setters[4] = {gl.glProgramUniform1uiv, gl.glProgramUniform2uiv, gl.glProgramUniform3uiv, gl.glProgramUniform4uiv};
        setters[components - 1](name, location, arraySize, static_cast<const GLuint*>(values));
    }
}

// Resources have to be bound before this call, since binding them is what makes barriers pending.
void ComputeGLES::Dispatch(ComputeProgramGLES* program, uint32_t x, uint32_t y, uint32_t z)
{
    if (program == nullptr)
        return;
    BindProgramState(m_State, program->program, false, 0, 0);
    // The mask comes first because IssuePendingBarriers uses it and then resets it to the default.
    // Pending kinds outside the mask stay pending for a later operation. The issue also advances
    // the counter, so writes stamped while binding for this dispatch are owed a barrier
    // afterwards.
    m_Barriers.SetBarrierMask(kBarrierMaskDispatch);
    m_Barriers.IssuePendingBarriers();
    m_Api.DispatchCompute(x, y, z);
}

// The group counts come from the arguments buffer at the given byte offset. A missing program,
// buffer, compute record or GL buffer skips the dispatch.
void ComputeGLES::DispatchIndirect(ComputeProgramGLES* program, BufferGLES* arguments, uint32_t offset)
{
    if (program == nullptr || arguments == nullptr || arguments->compute == nullptr || arguments->buffer == nullptr)
        return;
    BindProgramState(m_State, program->program, false, 0, 0);
    // The group counts are read by the command itself: arguments a kernel wrote need the command
    // barrier before it.
    m_Barriers.RequireBarrier(arguments->compute->writeStamp, kBarrierCommand);
    // The dispatch mask alone lacks the command bit: 0x382C | 0x40 gives 0x386C. Without it the
    // barrier required above would stay pending past the very command that reads the counts.
    m_Barriers.SetBarrierMask(kBarrierMaskDispatch | kMemoryBarrierBits[kBarrierCommand]);
    m_Barriers.IssuePendingBarriers();
    m_Api.DispatchComputeIndirect(arguments->buffer->GetName(), offset);
    // The GPU reads the arguments when the command runs, so the buffer counts as in use from here.
    arguments->buffer->MarkUsed();
}
} // namespace morix
