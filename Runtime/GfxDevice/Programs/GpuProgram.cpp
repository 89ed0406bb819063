#include "Runtime/GfxDevice/Programs/GpuProgram.h"

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
// Out of line: the program's type record lives in this library.
GpuProgram::~GpuProgram() = default;

void GpuProgram::SetChannelMap(const int32_t (&channels)[kGpuProgramChannelCount])
{
    for (int i = 0; i < kGpuProgramChannelCount; ++i)
        m_ChannelMap[i] = channels[i];
}

void GraphicsJobContext::Release()
{
    if (referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        MORIX_DELETE(this, label);
}
} // namespace morix
