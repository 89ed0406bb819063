// A SMOL-V stage as a damaged or hostile program blob could carry it. A stream that decodes
// must encode again, and the new stream must decode to the same words.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Foundation/Startup/FoundationLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/ShaderPrograms/Programs/SmolV.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFoundationLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    const size_t decodedSize = SmolDecodedSize(data, size);
    // A byte of input yields at most four words (a compact shuffle); a larger announcement
    // cannot decode, and is not worth the buffer.
    if (decodedSize == 0 || decodedSize > 16 * size + 64)
        return 0;
    dynamic_array<uint32_t> words(kMemTempAlloc);
    words.resize_initialized(decodedSize / 4 + 1, 0xCDCDCDCDu);
    if (!SmolDecode(data, size, words.data(), decodedSize))
        return 0;
    if (decodedSize % 4 != 0 || words[decodedSize / 4] != 0xCDCDCDCDu)
        std::abort();
    dynamic_array<uint8_t> encoded(kMemTempAlloc);
    if (!SmolEncode(words.data(), decodedSize, encoded))
        std::abort();
    dynamic_array<uint32_t> again(kMemTempAlloc);
    again.resize_initialized(decodedSize / 4, 0);
    if (SmolDecodedSize(encoded.data(), encoded.size()) != decodedSize || !SmolDecode(encoded.data(), encoded.size(), again.data(), decodedSize))
        std::abort();
    if (std::memcmp(again.data(), words.data(), decodedSize) != 0)
        std::abort();
    return 0;
}
