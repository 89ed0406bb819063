#include "Runtime/GfxDevice/Programs/GpuProgram.h"

namespace morix
{
// Out of line: the program's type record lives in this library.
GpuProgram::~GpuProgram() = default;

void GpuProgram::SetChannelMap(const int32_t (&channels)[kGpuProgramChannelCount])
{
    for (int i = 0; i < kGpuProgramChannelCount; ++i)
        m_ChannelMap[i] = channels[i];
}
} // namespace morix
