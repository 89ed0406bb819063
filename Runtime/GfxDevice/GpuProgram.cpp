#include "Runtime/GfxDevice/GpuProgram.h"

namespace morix
{
// Out of line: the program's type record lives in this library.
GpuProgram::~GpuProgram() = default;
} // namespace morix
