// JPEG files into the five layouts the reader writes, and one it refuses. The seeds are
// Pillow's baseline, subsampled, progressive, grey and CMYK files (checked in).

#include "Runtime/Files/FilesLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/ImageCodecs/JpegImageReader.h"
#include "Runtime/ImageCodecs/Tests/Fuzz/ImageReaderFuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFilesLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    static constexpr fuzz::FuzzedFormat kFormats[] = {{kTexFormatRGB24, 3},  {kTexFormatBGR24, 3},  {kTexFormatRGBA32, 4},
                                                      {kTexFormatARGB32, 4}, {kTexFormatBGRA32, 4}, {kTexFormatAlpha8, 1}};
    return fuzz::FuzzImageReader<JpegImageReader>(data, size, kFormats);
}
