/*
 * Keeps linked GL programs as files and reads them back, so that a program can be had without
 * compiling its texts. Initialisation settles the folder once, keeps its contents when the version
 * record matches and otherwise wipes it and writes a new record. The key is a hash over the stage
 * texts and the driver's own texts. Saving puts the binary format word in front of the driver's
 * bytes; loading splits them again and lets the driver accept or refuse the result. Failures
 * surface as false or an empty key, never as a log line.
 */
#include "Runtime/GfxBackends/opengles/Programs/ProgramBinaryCache.h"

#include <xxhash.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PlayerFolders.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Programs/GLSLSourcePatch.h"
#include "Runtime/GfxBackends/opengles/Programs/GpuProgramGLSL.h"

namespace morix
{
namespace
{
constexpr size_t kVersionRecordSize = 20;
constexpr uint8_t kExpectedVersion[kVersionRecordSize] = {};
constexpr GLenum kNumProgramBinaryFormats = 0x87FE, kProgramBinaryFormats = 0x87FF, kLinkStatus = 0x8B82, kProgramBinaryLength = 0x8741;

// Doubles as the set-up flag: null until initialisation, afterwards the address of the storage
// string below.
String* s_CacheFolder = nullptr;
String s_CacheFolderStorage{kMemGfxDevice};

String FolderFile(const String& folder, const char* name)
{
    String path(folder);
    path += name;
    return path;
}

// fread may deliver less than asked, so the loop goes on from the offset reached and retries an
// interrupted read. End of file or another error ends it early; callers must compare the result
// with size.
size_t ReadWhole(std::FILE* file, void* data, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        const size_t got = std::fread(static_cast<uint8_t*>(data) + done, 1, size - done, file);
        if (got == 0)
        {
            if (std::ferror(file) && errno == EINTR)
            {
                std::clearerr(file);
                continue;
            }
            break;
        }
        done += got;
    }
    return done;
}
} // namespace

void InitProgramBinaryCache()
{
    if (s_CacheFolder == nullptr)
        InitProgramBinaryCache(GetTemporaryCachePath());
}

void InitProgramBinaryCache(const String& root)
{
    // The first root wins: a later call with another root changes nothing until
    // ForgetProgramBinaryCacheFolder has run.
    if (s_CacheFolder != nullptr)
        return;
    s_CacheFolderStorage = root;
    // The trailing slash matters, because FolderFile appends names without adding a separator.
    s_CacheFolderStorage += "/MorixShaderCache/";
    s_CacheFolder = &s_CacheFolderStorage;
    const String& folder = *s_CacheFolder;
    if (DirectoryExists(folder))
    {
        // A missing or short record does not match: only 20 bytes read back count.
        uint8_t record[kVersionRecordSize] = {};
        size_t read = 0;
        if (std::FILE* file = std::fopen(FolderFile(folder, "version").c_str(), "rb"))
        {
            read = ReadWhole(file, record, sizeof(record));
            std::fclose(file);
        }
        if (read == sizeof(record) && std::memcmp(record, kExpectedVersion, sizeof(record)) == 0)
            return;
        // A mismatch discards the whole folder, not just the record, so binaries stored under
        // another record cannot be picked up later.
        DeletePathRecursive(folder);
    }
    CreateDirectory(folder);
    if (std::FILE* file = std::fopen(FolderFile(folder, "version").c_str(), "wb"))
    {
        std::fwrite(kExpectedVersion, sizeof(kExpectedVersion), 1, file);
        std::fclose(file);
    }
}

void ResetProgramBinaryCache()
{
    if (s_CacheFolder == nullptr)
        return;
    DeletePathRecursive(*s_CacheFolder);
    CreateDirectory(*s_CacheFolder);
}

const String* ProgramBinaryCacheFolder() { return s_CacheFolder; }

void ForgetProgramBinaryCacheFolder()
{
    s_CacheFolder = nullptr;
    s_CacheFolderStorage.clear();
}

void ComputeProgramCacheKey(const GLSLStageTexts& texts, const char* renderer, const char* version, char (&key)[kProgramCacheKeySize])
{
    XXH3_state_t* state = XXH3_createState();
    if (state == nullptr)
    {
        // Without a hash state the key becomes an empty string, which callers can tell from a real
        // key of 32 digits.
        key[0] = 0;
        return;
    }
    XXH3_128bits_reset(state);
    // The length goes in before the text, so moving a boundary changes the hash: "ab" then "c"
    // feeds 2, ab, 1, c, while "a" then "bc" feeds 1, a, 2, bc.
    const auto add = [state](const char* text, size_t length) {
        const uint64_t size = length;
        XXH3_128bits_update(state, &size, sizeof(size));
        XXH3_128bits_update(state, text, length);
    };
    for (const String& text : texts.texts)
        add(text.c_str(), text.length());
    // A program binary is tied to the driver that produced it, so another renderer or driver
    // version must give another key.
    add(renderer != nullptr ? renderer : "", renderer != nullptr ? std::strlen(renderer) : 0);
    add(version != nullptr ? version : "", version != nullptr ? std::strlen(version) : 0);
    const XXH128_hash_t hash = XXH3_128bits_digest(state);
    XXH3_freeState(state);
    std::snprintf(key, sizeof(key), "%016llx%016llx", static_cast<unsigned long long>(hash.high64), static_cast<unsigned long long>(hash.low64));
}

bool ParseProgramBinaryFile(const uint8_t* data, size_t size, uint32_t& format, const uint8_t*& binary, size_t& binarySize)
{
    if (data == nullptr || size <= 3 || size < 4)
        return false;
    // The bytes carry no alignment promise, hence the copy. The binary pointer refers into data
    // and is valid only as long as that buffer; a 1000-byte file yields 996 binary bytes.
    std::memcpy(&format, data, 4);
    binary = data + 4;
    binarySize = size - 4;
    return true;
}

bool LoadProgramBinary(GLApi& api, GLuint& program, const String& vertexText, uint32_t& vertexChannelMask, const String& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    // Also catches the -1 left by a failed seek or tell. Failures up to the parsing step leave the
    // caller's program untouched.
    if (size <= 3 || uint64_t(size) > kMaxProgramBinaryFileSize || std::fseek(file, 0, SEEK_SET) != 0)
    {
        std::fclose(file);
        return false;
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size_t(size));
    const size_t read = ReadWhole(file, bytes.data(), bytes.size());
    std::fclose(file);
    uint32_t format = 0;
    const uint8_t* binary = nullptr;
    size_t binarySize = 0;
    if (read != bytes.size() || !ParseProgramBinaryFile(bytes.data(), bytes.size(), format, binary, binarySize))
        return false;
    program = api.gl.glCreateProgram();
    if (program == 0)
        return false;
    bool loaded = false;
    // The file does not store the vertex channel mask; this call derives it from the vertex text,
    // which is therefore needed for a cached program too.
    if (BindAttributeLocations(api, vertexText, program, vertexChannelMask))
    {
        GLint formatCount = 0;
        api.gl.glGetIntegerv(kNumProgramBinaryFormats, &formatCount);
        bool listed = false;
        if (formatCount > 0 && formatCount < 4096)
        {
            dynamic_array<GLint> formats(kMemTempAlloc);
            formats.resize_initialized(size_t(formatCount), 0);
            api.gl.glGetIntegerv(kProgramBinaryFormats, formats.data());
            for (GLint listedFormat : formats)
                listed = listed || uint32_t(listedFormat) == format;
        }
        // glProgramBinary raises a GL error for a format the driver does not list. A listed format
        // can still be refused, so the link status decides.
        if (listed)
        {
            api.gl.glProgramBinary(program, format, binary, GLsizei(binarySize));
            GLint status = 0;
            api.gl.glGetProgramiv(program, kLinkStatus, &status);
            loaded = status != 0;
        }
    }
    if (!loaded)
    {
        // The caller gets 0 instead of a dead name, though vertexChannelMask may already have been
        // written.
        api.DeleteProgram(program);
        program = 0;
    }
    return loaded;
}

bool SaveProgramBinary(GLApi& api, GLuint program, const String& path)
{
    if (program == 0)
        return false;
    GLint length = 0;
    api.gl.glGetProgramiv(program, kProgramBinaryLength, &length);
    // The limit counts the 4-byte format word as well, matching the file size that loading checks.
    if (length <= 0 || uint64_t(length) + 4 > kMaxProgramBinaryFileSize)
        return false;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_initialized(size_t(length) + 4, uint8_t(0));
    GLenum format = 0;
    api.gl.glGetProgramBinary(program, length, nullptr, &format, bytes.data() + 4);
    const uint32_t formatWord = format;
    std::memcpy(bytes.data(), &formatWord, 4);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    size_t written = 0;
    do
    {
        errno = 0;
        written = std::fwrite(bytes.data(), bytes.size(), 1, file);
    } while (written == 0 && errno == EINTR);
    std::fclose(file);
    return written == 1;
}
} // namespace morix
