#pragma once
// RuntimeSubProgram: one compiled variant of one program stage of a pass, as drawing uses it:
// the keyword set it was compiled for, its program bytes until its device program exists, that
// program, and the parameter layout the device reported for it.
//
// The device program is made on first use (EnsureGpuProgram). Two threads may make it at once:
// both ask the device, the first to finish installs its program and the other's is destroyed,
// so every caller sees the one installed program. Once it exists the bytes and the name are
// freed; the program never changes until the variant is released.
//
// Variants are deleted through the device (GfxDevice::DestroySubProgram), whose virtual
// destructor call runs Release.
//
// Threads: any thread that records draws may call EnsureGpuProgram and the readers; the
// creation lock guards the program pointer's installation, the shared id list has its own.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Threads/ReadWriteSpinLock.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Records/SubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywordSet.h"

namespace morix
{
class GpuProgram;
class GpuProgramParameters;
struct UsedPropertyNames;

class RuntimeSubProgram final : public SubProgram
{
public:
    // Allocated under "Shader". sharedIds (the shader's sorted id list; may be null) receives
    // the ids the device reports when the program is made.
    RuntimeSubProgram(const char* name, GpuProgramType programType, const uint8_t* code, size_t codeSize, UsedPropertyNames* sharedIds,
                      const ShaderKeywordSet& keywords);
    ~RuntimeSubProgram() override;

    // Makes the device program when there is none yet (see above).
    void CreateGpuProgram();
    GpuProgram* EnsureGpuProgram()
    {
        GpuProgram* program = GetGpuProgram();
        if (program == nullptr)
        {
            CreateGpuProgram();
            program = GetGpuProgram();
        }
        return program;
    }
    // Hands the program to the calling thread's device (the main device when it has none).
    void DestroyGpuProgram();
    // DestroyGpuProgram, then the layout, the name and the bytes.
    void Release();

    GpuProgram* GetGpuProgram() const { return m_GpuProgram.load(std::memory_order_acquire); }
    const ShaderKeywordSet& GetKeywords() const { return m_Keywords; }
    GpuProgramType GetProgramType() const { return m_ProgramType; }
    // The layout the program was made with; filled by the builder before creation and replaced
    // by the device's own when it reports one.
    GpuProgramParameters& GetParameters() { return *m_Parameters; }
    const GpuProgramParameters& GetParameters() const { return *m_Parameters; }
    int32_t GetVertexInputChannelMask() const { return m_VertexInputMask; }
    // Per vertex source channel (0 to 7), the texture-coordinate index (0 to 15) it feeds, or -1;
    // handed to the device with the program. Set before the program is made.
    const int32_t* GetVertexInputs() const { return m_VertexInputs; }
    void SetVertexInput(int source, int32_t texCoord)
    {
        if (source >= 0 && source < kGpuProgramChannelCount)
            m_VertexInputs[source] = texCoord;
    }
    // The vertex source channels the variant reads, one bit each.
    int32_t GetSourceMap() const { return m_SourceMap; }
    void SetSourceMap(int32_t sourceMap) { m_SourceMap = sourceMap; }
    bool HasProgramBytes() const { return !m_Code.empty(); }

private:
    GpuProgramParameters* m_Parameters = nullptr;
    int32_t m_VertexInputMask = 0;
    int32_t m_VertexInputs[kGpuProgramChannelCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t m_SourceMap = 0;
    std::atomic<GpuProgram*> m_GpuProgram{nullptr};
    ShaderKeywordSet m_Keywords;
    GpuProgramType m_ProgramType;
    dynamic_array<uint8_t> m_Code{kMemShader};
    String m_Name{kMemShader};
    UsedPropertyNames* m_SharedIds = nullptr;
    ReadWriteSpinLock m_CreationLock;
};
} // namespace morix
