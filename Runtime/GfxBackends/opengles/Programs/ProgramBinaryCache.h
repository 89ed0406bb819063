#pragma once
// ProgramBinaryCache: linked programs kept on disk as the driver's program binaries, in
// "<temporary cache>/MorixShaderCache/" with a 20-byte "version" record that must be all
// zeros. A program file is {32-bit binary format, binary}. It is used only while the
// capability flag hasProgramBinaryCache is set, which the capability set-up never sets (tests
// switch it on); InitProgramBinaryCache must then have run before the first program.
// Every failure is silent: the caller compiles from source.
//
// Threads: the thread that drives the OpenGL device, with its context current.

#include <cstddef>
#include <cstdint>

#include "Foundation/Strings/String.h"
#include "Runtime/GfxBackends/opengles/Api/GLTypes.h"

namespace morix
{
class GLApi;
struct GLSLStageTexts;

constexpr size_t kProgramCacheKeySize = 33;
// Program files above this are refused before they are read.
constexpr uint64_t kMaxProgramBinaryFileSize = 64ull << 20;

void InitProgramBinaryCache();
// The same under another root folder ("<root>/MorixShaderCache/").
void InitProgramBinaryCache(const String& root);
void ResetProgramBinaryCache();
// Null before InitProgramBinaryCache.
const String* ProgramBinaryCacheFolder();
// 32 hexadecimal digits of XXH3-128 over the five texts with their lengths and the driver's
// renderer and version texts.
void ComputeProgramCacheKey(const GLSLStageTexts& texts, const char* renderer, const char* version, char (&key)[kProgramCacheKeySize]);

// The format word and the binary of a program file's bytes; false for 3 bytes or fewer.
bool ParseProgramBinaryFile(const uint8_t* data, size_t size, uint32_t& format, const uint8_t*& binary, size_t& binarySize);
bool LoadProgramBinary(GLApi& api, GLuint& program, const String& vertexText, uint32_t& vertexChannelMask, const String& path);
bool SaveProgramBinary(GLApi& api, GLuint program, const String& path);
// The process's cache folder back to "not set up" (tests that change the cache root).
void ForgetProgramBinaryCacheFolder();
} // namespace morix
