// The crunched-texture wrapper over damaged input: with the default kit over bytes the fuzzer
// chooses (the project's container or anything else), and over a kit whose information record,
// level answers and level writes the fuzzer chooses. The kit writes exactly the bytes it is
// told it may, so ASan stops on a destination size that reaches past the buffer; every result
// is freed (LeakSanitizer), and a failure must give null.
//
// Input: a header of 12 bytes (kit choice; mip count; width and height as 16-bit values, taken
// modulo 1024 plus 1; face count; level that fails; end answer; code), then either the file
// (default kit) or a 40-byte information record (scripted kit).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/FoundationLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GraphicsFormats/Formats/CrunchDecoding.h"
#include "Runtime/GraphicsFormats/Formats/CrunchKit.h"

namespace
{
using namespace morix;

struct ScriptedKitState
{
    morix::CrunchTextureInfo info;
    int failLevel;
    bool endAnswer;
    int context;
    bool open;
};
ScriptedKitState gScripted;

void* ScriptedBegin(const void*, uint32_t)
{
    gScripted.open = true;
    return &gScripted.context;
}
bool ScriptedInfo(const void*, uint32_t, CrunchTextureInfo* info)
{
    *info = gScripted.info;
    return gScripted.failLevel != 255;
}
bool ScriptedValid(const void* context) { return context == &gScripted.context && gScripted.open; }
bool ScriptedUnpack(void*, void* const* faces, uint32_t faceCount, uint64_t destinationBytes, uint32_t, uint32_t level)
{
    if (static_cast<int>(level) == gScripted.failLevel)
        return false;
    // Writes all it is allowed: a size past the face's chain shows as an overflow.
    for (uint32_t face = 0; face < faceCount; ++face)
        std::memset(faces[face], static_cast<int>(level), destinationBytes);
    return true;
}
bool ScriptedEnd(void* context)
{
    if (!ScriptedValid(context))
        return false;
    gScripted.open = false;
    return gScripted.endAnswer;
}
constexpr CrunchKit kScriptedKit = {&ScriptedBegin, &ScriptedInfo, &ScriptedValid, &ScriptedUnpack, &ScriptedEnd};
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFoundationLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t header[12] = {};
    std::memcpy(header, data, size < sizeof(header) ? size : sizeof(header));
    const uint8_t* rest = data + (size < sizeof(header) ? size : sizeof(header));
    const size_t restSize = size - static_cast<size_t>(rest - data);

    const bool scripted = (header[0] & 1) != 0;
    const int32_t mipCount = header[1] % 20;
    const int32_t width = ((header[2] | header[3] << 8) % 1024) + 1;
    const int32_t height = ((header[4] | header[5] << 8) % 1024) + 1;
    const int32_t faces = header[6] % 8;
    TextureFormat format = static_cast<TextureFormat>(header[9]);

    uint64_t outSize = restSize;
    void* buffer = nullptr;
    if (scripted)
    {
        std::memset(&gScripted, 0, sizeof(gScripted));
        std::memcpy(&gScripted.info, rest, restSize < sizeof(CrunchTextureInfo) ? restSize : sizeof(CrunchTextureInfo));
        gScripted.failLevel = header[7];
        gScripted.endAnswer = (header[8] & 1) == 0;
        SetCrunchKit(&kScriptedKit);
        outSize = header[10] + 1;
        buffer = UnpackCrunchTexture(rest, outSize, format, mipCount, width, height, faces, kMemTexture);
        SetCrunchKit(nullptr);
        if (gScripted.open)
            std::abort(); // a context left open
    }
    else
    {
        buffer = UnpackCrunchTexture(rest, outSize, format, mipCount, width, height, faces, kMemTexture);
    }
    if (buffer != nullptr)
    {
        // The reported size is the buffer's: touch its last byte.
        volatile uint8_t last = static_cast<uint8_t*>(buffer)[outSize - 1];
        (void)last;
        MORIX_FREE(kMemTexture, buffer);
    }
    return 0;
}
