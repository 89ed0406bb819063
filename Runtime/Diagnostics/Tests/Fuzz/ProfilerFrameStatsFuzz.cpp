// Frame statistics as a receiver of another process's profile stream reads them: integers of
// any values, cut anywhere. A read must stay inside the integers it is given and keep the class
// table within the type table; a record read whole writes back to integers that read to the
// same record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Diagnostics/DiagnosticsLayer.h"
#include "Runtime/Diagnostics/Profiler/ProfilerFrameStats.h"

namespace
{
using namespace morix;

void InitializeLayers(int argc, const char* const* argv) { InitializeDiagnosticsLayer(argc, argv); }
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &InitializeLayers);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dynamic_array<int32_t> values(kMemTempAlloc);
    values.resize_uninitialized(size / 4);
    if (!values.empty())
        std::memcpy(values.data(), data, values.size() * 4);

    ProfilerFrameStats stats(kMemTempAlloc);
    size_t position = 0;
    const bool whole = stats.Read(values, position);
    if (position > values.size() || stats.objectCountsByType.size() > TypeRegistry::kMaxTypeIndices)
        std::abort();
    ProfilerValueTriple triple;
    size_t triplePosition = 0;
    triple.Read(values, triplePosition);
    if (!whole)
        return 0;

    dynamic_array<int32_t> written(kMemTempAlloc);
    stats.Write(written);
    ProfilerFrameStats again(kMemTempAlloc);
    size_t againPosition = 0;
    if (!again.Read(written, againPosition) || againPosition != written.size())
        std::abort();
    dynamic_array<int32_t> rewritten(kMemTempAlloc);
    again.Write(rewritten);
    if (rewritten.size() != written.size() || std::memcmp(rewritten.data(), written.data(), written.size() * 4) != 0)
        std::abort();
    return 0;
}
