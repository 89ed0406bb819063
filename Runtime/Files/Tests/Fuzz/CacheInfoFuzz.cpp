// The download cache's "__info" files come from earlier runs and other processes, so any
// bytes may be there: the same bytes are put in place as the cache info file and as a version
// info file, and the readers and the index's entry step must answer without reading past
// them, allocating what a count asks or leaving the cache's accounts inconsistent.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Runtime/Files/Caching/Cache.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/FilesLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"

namespace
{
morix::String* g_Folder = nullptr;
morix::String* g_Version = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    using namespace morix;
    fuzz::StartEngine(*argc, *argv, true, &InitializeFilesLayer);
    static char folder[] = "/tmp/morix-cache-info-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        std::abort();
    g_Folder = new String(folder);
    g_Version = new String(JoinPaths(*g_Folder, String("b/00000000000000000000000000000001")));
    if (!CreateDirectoryRecursive(*g_Version))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    const String cacheInfo = JoinPaths(*g_Folder, String("__info"));
    const String versionInfo = JoinPaths(*g_Version, String("__info"));
    if (!WriteBytesToFile(data, size, cacheInfo) || !WriteBytesToFile(data, size, versionInfo))
        return 0;

    Cache* cache = MORIX_NEW(Cache, kMemCachingManager, kMemCachingManager);
    cache->SetPath(*g_Folder);
    cache->SetReadOnly(true);
    cache->ReadInfoFile();
    int64_t time = 0;
    dynamic_array<String> names(kMemTempAlloc);
    const bool valid = ReadVersionInfo(*g_Version, &time, &names);
    if (valid && names.size() > 65536)
        std::abort();
    // Accounting one entry of a known size: the used bytes hold exactly it or nothing (an
    // expired version is deleted instead).
    cache->AddEntry(*g_Version, 7);
    const int64_t used = cache->GetUsedBytes();
    if (used != 0 && used != 7)
        std::abort();
    if (used == 0 && !DirectoryExists(*g_Version) && !CreateDirectoryRecursive(*g_Version))
        std::abort();
    cache->Release();
    return 0;
}
