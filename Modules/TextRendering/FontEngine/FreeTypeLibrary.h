#pragma once
// The font engine's one door to FreeType. FreeTypeLibrary.cpp is the only file that includes
// FreeType's headers; everything else holds FreeType's objects as the opaque handles below and
// calls the functions of this header. The library runs on the engine's memory: every block
// FreeType asks for comes from the memory system under the label "Font", alignment 16.
//
// Main thread only, like the rest of the font engine: the library, its faces and the
// conversion bitmap are shared state without locks.

#include <cstdint>

namespace morix
{
// FreeType's library and face records, never looked into outside FreeTypeLibrary.cpp.
struct FreeTypeLibraryRecord;
using FreeTypeLibraryHandle = FreeTypeLibraryRecord*;
struct FreeTypeFaceRecord;
using FreeTypeFaceHandle = FreeTypeFaceRecord*;

// FreeType's error code for an unimplemented feature, returned when the engine's copy of the
// memory record cannot be had.
inline constexpr int32_t kFreeTypeErrorUnimplementedFeature = 7;

// Fills a memory record of the engine's three hooks on the stack and creates a library on it
// (InitFreeTypeLibrary). Returns FreeType's error code, 0 on success with the handle in slot.
int32_t StartFreeTypeLibrary(FreeTypeLibraryHandle& slot);
// Destroys the library (closing every face still open in it) and frees the engine's copy of
// its memory record; does nothing for a null handle. Returns 0.
int32_t DoneFreeTypeLibrary(FreeTypeLibraryHandle library);

// Closes a face (FT_Done_Face); nothing for null.
void DoneFreeTypeFace(FreeTypeFaceHandle face);

// Releases the conversion bitmap's buffer on the library (FT_Bitmap_Done).
void ReleaseConversionBitmap(FreeTypeLibraryHandle library);

// For tests: the next copies of the memory record fail as an exhausted allocation would.
void SetFreeTypeRecordAllocationFailsForTesting(bool fails);
// For tests: how many times the conversion bitmap was released in this process.
int32_t GetConversionBitmapReleaseCountForTesting();
} // namespace morix
