#include "Runtime/GfxDevice/GpuProgram.h"

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const GpuProgramCreationHooks*> s_GpuProgramCreationHooks;
} // namespace

// Out of line: the program's type record lives in this library.
GpuProgram::~GpuProgram() = default;

void GpuProgram::SetChannelMap(const int32_t (&channels)[kGpuProgramChannelCount])
{
    for (int i = 0; i < kGpuProgramChannelCount; ++i)
        m_ChannelMap[i] = channels[i];
}

void SetGpuProgramCreationHooks(const GpuProgramCreationHooks* hooks) { s_GpuProgramCreationHooks.Set(hooks); }
const GpuProgramCreationHooks* GetGpuProgramCreationHooks() { return s_GpuProgramCreationHooks.Get(); }
} // namespace morix
