// PNG files into the three orders the reader writes, and one it refuses. The seeds are
// pypng's files of several colour types, depths, interlacing and gamma (checked in).

#include "Runtime/Files/FilesLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/ImageCodecs/PngImageReader.h"
#include "Runtime/ImageCodecs/Tests/Fuzz/ImageReaderFuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFilesLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    static constexpr fuzz::FuzzedFormat kFormats[] = {
        {kTexFormatRGBA32, 4}, {kTexFormatARGB32, 4}, {kTexFormatBGRA32, 4}, {kTexFormatRGB24, 3}};
    return fuzz::FuzzImageReader<PngImageReader>(data, size, kFormats);
}
