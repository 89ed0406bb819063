// Writes the seed corpus of ProfilerFrameStatsFuzz: the integers of an empty record and of one
// with every field set and a few classes counted. Usage: morix_diagnostics_fuzz_seeds <corpus root>.

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Diagnostics/DiagnosticsLayer.h"
#include "Runtime/Diagnostics/Profiler/ProfilerFrameStats.h"

namespace morix
{
namespace
{
bool WriteStats(const String& root, const char* name, const ProfilerFrameStats& stats)
{
    dynamic_array<int32_t> values(kMemTempAlloc);
    stats.Write(values);
    return fuzz::SaveSeed(root, "ProfilerFrameStatsFuzz", name, values.data(), values.size() * 4);
}

bool WriteSeeds(const String& root)
{
    ProfilerFrameStats stats(kMemTempAlloc);
    bool ok = WriteStats(root, "empty", stats);
    for (int64_t& bytes : stats.memoryBytes)
        bytes = 1 << 20;
    for (int32_t& count : stats.frameCounts)
        count = 7;
    stats.frameFlag = true;
    for (int32_t& counter : stats.counters)
        counter = -3;
    stats.objectCountsByType.resize_initialized(GetTypeRegistry().GetTypeIndexCount(), 0);
    for (size_t index = 0; index < stats.objectCountsByType.size(); ++index)
        stats.objectCountsByType[index] = static_cast<int32_t>(index + 1);
    ok = WriteStats(root, "filled", stats) && ok;
    return ok;
}

void InitializeLayers(int argc, const char* const* argv) { InitializeDiagnosticsLayer(argc, argv); }
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeLayers, &morix::CleanupDiagnosticsLayer, &morix::WriteSeeds);
}
