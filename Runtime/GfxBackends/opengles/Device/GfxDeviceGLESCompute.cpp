// GfxDeviceGLES's compute operations: compute-buffer data, random-write targets, programs,
// kernel constant buffers, resources and dispatches, all handed to its ComputeGLES.
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"

#include "Foundation/Strings/String.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"

namespace morix
{
namespace
{
// Forwards the device's compute calls to m_Compute, which does the work and holds the state. The
// methods turn the generic buffer pointers and program handles into the backend's own types, and
// several filter their input first: null buffers, negative group counts and trailing NULs in
// program text stop here. A program handle carries the address of its ComputeProgramGLES record
// from CreateComputeProgram until DestroyComputeProgram empties it.
BufferGLES* AsBuffer(GfxBuffer* buffer) { return static_cast<BufferGLES*>(buffer); }
// Reverses the cast made in CreateComputeProgram; a handle whose object is zero becomes a null
// record, which callers here pass on.
ComputeProgramGLES* AsProgram(ComputeProgramHandle handle) { return reinterpret_cast<ComputeProgramGLES*>(handle.object); }
} // namespace

// A null buffer makes the call do nothing; size and offset are handed on as given.
void GfxDeviceGLES::SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset)
{
    if (buffer != nullptr)
        m_Compute.SetBufferData(*AsBuffer(buffer), data, size, offset);
}

void GfxDeviceGLES::GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset)
{
    if (buffer != nullptr)
        m_Compute.GetBufferData(*AsBuffer(buffer), destination, size, offset);
}

void GfxDeviceGLES::SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value)
{
    if (buffer != nullptr)
        m_Compute.SetBufferCounterValue(*AsBuffer(buffer), value);
}

// Does nothing unless both buffers are given, because each is dereferenced for the call.
void GfxDeviceGLES::CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset)
{
    if (source != nullptr && destination != nullptr)
        m_Compute.CopyBufferCount(*AsBuffer(source), *AsBuffer(destination), offset);
}

void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture) { m_Compute.SetRandomWriteTargetTexture(index, texture); }

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, GfxBuffer* buffer)
{
    // The table keeps the buffer's id: a buffer destroyed meanwhile is no longer found.
    m_Compute.SetRandomWriteTargetBuffer(index, buffer != nullptr ? uint32_t(buffer->desc.reserved) : 0u);
}

void GfxDeviceGLES::ClearRandomWriteTargets() { m_Compute.ClearRandomWriteTargets(); }
bool GfxDeviceGLES::HasRandomWriteTargets() { return m_Compute.HasRandomWriteTargets(); }

// Null code yields an empty handle, for which PrepareComputeProgram answers false.
ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t size)
{
    if (code == nullptr)
        return {};
    // The code is the program text, with or without its terminating NUL.
    while (size > 0 && code[size - 1] == 0)
        --size;
    // Needed because the code may lack a terminator, while CreateProgram takes a C string: five
    // bytes holding three characters and two NULs become a text of length 3. The text is freed on
    // return, so CreateProgram must not keep the pointer.
    const String text(reinterpret_cast<const char*>(code), size, kMemTempAlloc);
    return ComputeProgramHandle{reinterpret_cast<uintptr_t>(m_Compute.CreateProgram(text.c_str()))};
}

void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle& program)
{
    ComputeProgramGLES* record = AsProgram(program);
    m_Compute.DestroyProgram(record);
    // The handle is the caller's own, taken by reference; emptying it keeps a later call from
    // reaching the destroyed record through it. Copies of the handle held elsewhere are not
    // emptied.
    program = ComputeProgramHandle{};
}

void GfxDeviceGLES::ApplyComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel,
                                                 dynamic_array<ComputeShaderCB>& constantBuffers,
                                                 dynamic_array<ComputeShaderParam>& looseParams, bool resourcesResolved)
{
    m_Compute.ResolveProgramResources(AsProgram(program), kernel, constantBuffers, looseParams, resourcesResolved);
}

void GfxDeviceGLES::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* outputs)
{
    m_Compute.CreateConstantBuffers(count, sizes, outputs);
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(int count, ConstantBufferHandle* buffers)
{
    m_Compute.DestroyConstantBuffers(count, buffers);
}

void GfxDeviceGLES::SetComputeUniform(ComputeProgramHandle program, const ComputeShaderParam& parameter, size_t size, const void* data)
{
    m_Compute.SetUniform(AsProgram(program), parameter, size, data);
}

void GfxDeviceGLES::UpdateComputeConstantBuffers(int count, ConstantBufferHandle* buffers, uint32_t dirtyMask, const uint8_t* data,
                                                 const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints)
{
    m_Compute.UpdateConstantBuffers(count, buffers, dirtyMask, data, sizes, offsets, bindPoints);
}

void GfxDeviceGLES::UpdateComputeResources(const ComputeResources& resources) { m_Compute.UpdateResources(resources); }

// Binds nothing: the answer only tells whether the handle holds a record.
bool GfxDeviceGLES::PrepareComputeProgram(ComputeProgramHandle program) { return AsProgram(program) != nullptr; }

// A count of -1 would convert to 4294967295 groups. Zero is not filtered and goes on to Dispatch.
void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle program, int groupsX, int groupsY, int groupsZ)
{
    // Negative counts would reach GL as enormous ones.
    if (groupsX < 0 || groupsY < 0 || groupsZ < 0)
        return;
    m_Compute.Dispatch(AsProgram(program), uint32_t(groupsX), uint32_t(groupsY), uint32_t(groupsZ));
}

// The group counts lie in the arguments buffer at the given offset, so the sign test of the direct
// dispatch has no counterpart here.
void GfxDeviceGLES::DispatchComputeProgramIndirect(ComputeProgramHandle program, GfxBuffer* arguments, uint32_t offset)
{
    m_Compute.DispatchIndirect(AsProgram(program), AsBuffer(arguments), offset);
}
} // namespace morix
