/*
 * Creates, installs and destroys the device program of one shader variant. CreateGpuProgram copies
 * its inputs under the read lock, calls the device with no lock held, then installs the result
 * under the write lock if no other thread got there first. The program pointer is atomic, so
 * EnsureGpuProgram's fast path reads it without the lock.
 */
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Plugins/RenderingExtensionRegistry.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"

namespace morix
{
namespace
{
// Create-info flag: some rendering extension covers the program's type.
constexpr uint8_t kCreateInfoExtensionCoversType = 1;

// A program with an instancing constant buffer can be drawn instanced: the back end sizes its
// per-instance arrays for that (the instancing patch; OpenGL keeps what it needs to relink).
bool HasInstancingBuffer(const GpuProgramParameters& layout)
{
    for (const ConstantBufferInfo& buffer : layout.constantBuffers)
        if (buffer.kind == kConstantBufferInstancing)
            return true;
    return false;
}
} // namespace

// The layout starts out empty, for the builder to fill through GetParameters before the program is
// made. sharedIds is borrowed and is not freed here.
RuntimeSubProgram::RuntimeSubProgram(const char* name, GpuProgramType programType, const uint8_t* code, size_t codeSize,
                                     UsedPropertyNames* sharedIds, const ShaderKeywordSet& keywords)
    : m_Parameters(MORIX_NEW(GpuProgramParameters, kMemShader)), m_Keywords(keywords), m_ProgramType(programType), m_SharedIds(sharedIds)
{
    if (code != nullptr && codeSize != 0)
        m_Code.assign(code, code + codeSize);
    m_Name = name != nullptr ? name : "";
}

RuntimeSubProgram::~RuntimeSubProgram() { Release(); }

void RuntimeSubProgram::CreateGpuProgram()
{
    GpuProgramCreateInfo createInfo;
    // Declared outside the locked block because the device call uses these copies after the lock
    // is gone. By then another thread may have emptied m_Code and m_Name.
    dynamic_array<uint8_t> code(kMemTempAlloc);
    String name(kMemTempAlloc);
    {
        ReadSpinLockScope read(m_CreationLock);
        if (GetGpuProgram() != nullptr)
            return;
        code = m_Code;
        name = m_Name;
        createInfo.embeddedLayout = *m_Parameters;
        if (HasInstancingBuffer(*m_Parameters))
            createInfo.flags |= kGpuProgramCreateInstancingPatch;
        createInfo.keywords = m_Keywords;
        for (int channel = 0; channel < kGpuProgramChannelCount; ++channel)
            createInfo.channelMap[channel] = m_VertexInputs[channel];
    }
    UsedPropertyNames reportedIds;
    createInfo.usedNames = &reportedIds;
    createInfo.shaderName = &name;
    if (RenderingExtensionRegistry::CoversProgramType(m_ProgramType))
        createInfo.flags |= kCreateInfoExtensionCoversType;

    // The lock is not held during this call, so other threads do not spin while the device builds
    // the program.
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr)
        return;
    GpuProgram* program = device->CreateGpuProgram(m_ProgramType, code.data(), code.size(), createInfo);
    if (program != nullptr)
        program->SetChannelMap(m_VertexInputs);
    if (program != nullptr && program->IsSupported())
        device->SetGpuProgramName(program, name.c_str());

    bool installed = false;
    {
        WriteSpinLockScope write(m_CreationLock);
        // Checked again because another thread may have installed its program since the read lock
        // was dropped. The loser changes nothing in the variant, and its reported ids and layout
        // are discarded.
        if (GetGpuProgram() == nullptr)
        {
            if (m_SharedIds != nullptr && !reportedIds.names.empty())
                m_SharedIds->Merge(reportedIds);
            createInfo.AdoptLayout(*m_Parameters);
            // A resultValue of -1 leaves the mask as it was.
            if (createInfo.resultValue != -1)
                m_VertexInputMask = createInfo.resultValue;
            m_Code = dynamic_array<uint8_t>(kMemShader);
            m_Name = String(kMemShader);
            // Stored after the layout and the mask. The release order pairs with the acquire load
            // in GetGpuProgram, so a thread that sees the program also sees both.
            m_GpuProgram.store(program, std::memory_order_release);
            installed = true;
        }
    }
    if (!installed && program != nullptr)
        device->DestroyGpuProgram(program);
}

void RuntimeSubProgram::DestroyGpuProgram()
{
    // The exchange hands the pointer to one caller only, so two calls cannot destroy the same
    // program twice.
    GpuProgram* program = m_GpuProgram.exchange(nullptr, std::memory_order_acq_rel);
    if (program == nullptr)
        return;
    if (GfxDevice* device = CurrentOrMainGfxDevice())
        device->DestroyGpuProgram(program);
}

void RuntimeSubProgram::Release()
{
    DestroyGpuProgram();
    if (m_Parameters != nullptr)
    {
        MORIX_DELETE(m_Parameters, kMemShader);
        // Set to null so that the destructor can run Release again after an explicit call.
        // GetParameters dereferences this pointer and must not be used from here on.
        m_Parameters = nullptr;
    }
    m_Code = dynamic_array<uint8_t>(kMemShader);
    m_Name = String(kMemShader);
}
} // namespace morix
