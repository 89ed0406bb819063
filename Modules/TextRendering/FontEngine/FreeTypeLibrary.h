#pragma once
// The font engine's one door to FreeType. FreeTypeLibrary.cpp is the only file that includes
// FreeType's headers; everything else holds FreeType's objects as the opaque handles below and
// calls the functions of this header. The library runs on the engine's memory: every block
// FreeType asks for comes from the memory system under the label "Font", alignment 16.
//
// Main thread only, like the rest of the font engine: the library, its faces and the
// conversion bitmap are shared state without locks.

#include <cstddef>
#include <cstdint>

#include "Modules/TextRendering/FontEngine/FontStyle.h"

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

// ---- Faces

// Face faceIndex of a font file (FT_New_Face) or of font bytes read in place, which must stay
// unchanged while the face is open (FT_New_Memory_Face); null when FreeType cannot open it.
FreeTypeFaceHandle OpenFreeTypeFace(FreeTypeLibraryHandle library, const char* path, int32_t faceIndex);
FreeTypeFaceHandle OpenFreeTypeMemoryFace(FreeTypeLibraryHandle library, const void* data, size_t size, int32_t faceIndex);
// Closes a face (FT_Done_Face); nothing for null.
void DoneFreeTypeFace(FreeTypeFaceHandle face);

// What a face tells about itself; the names live as long as the face (null when it has none).
struct FreeTypeFaceInfo
{
    int32_t faceCount = 0;
    const char* familyName = nullptr;
    const char* styleName = nullptr;
    FontStyle style = kFontStyleNormal;
    bool scalable = false;
    // The OS/2 table's weight class (400 regular, 700 bold); 0 for a face without the table.
    int32_t weight = 0;
};
FreeTypeFaceInfo GetFreeTypeFaceInfo(FreeTypeFaceHandle face);
// The style its style flags give: italic bit 1, bold bit 0.
FontStyle GetFreeTypeFaceStyle(FreeTypeFaceHandle face);
// Whether the face's current character map has a glyph for the code.
bool FreeTypeFaceHasGlyph(FreeTypeFaceHandle face, uint32_t code);
// Sets the face to pixelSize pixels per EM (FT_Set_Pixel_Sizes with the size as the width and
// 0 as the height) and gives, in float arithmetic, the ascender and the baseline-to-baseline
// height times the vertical pixels per EM over the units per EM. False, outputs untouched, for
// a face without units per EM (bitmap-only or damaged), which scales nothing.
bool GetFreeTypeFaceMetrics(FreeTypeFaceHandle face, int32_t pixelSize, float& ascent, float& lineHeight);

// ---- Glyphs

// A glyph bitmap as FreeType lays one out: rows top first, pitch bytes a row, pixelMode and
// greyLevels FreeType's (1 monochrome, 2 8-bit grey, 3 2-bit, 4 4-bit, ...).
struct GlyphBitmapView
{
    const uint8_t* buffer = nullptr;
    uint32_t width = 0;
    uint32_t rows = 0;
    int32_t pitch = 0;
    int32_t pixelMode = 0;
    int32_t greyLevels = 0;
};

// FreeType's 8-bit grey pixel mode.
inline constexpr int32_t kFreeTypePixelModeGrey = 2;

// A rendered glyph: its bitmap (8-bit grey, valid until the next glyph is loaded into the face
// or the next conversion), its left and top bearings in pixels and its untransformed advance
// in 26.6 units.
struct RenderedGlyph
{
    GlyphBitmapView bitmap;
    int32_t left = 0;
    int32_t top = 0;
    int64_t advance = 0;
};

// FreeType's load flags the font rendering modes choose.
enum FreeTypeLoadFlags : int32_t
{
    kFreeTypeLoadDefault = 0,
    kFreeTypeLoadNoHinting = 2,
    kFreeTypeLoadTargetMono = 0x20000,
};

// Sets the synthesis matrix (16.16: xx, xy, yx 0, yy 1.0) and the size (FT_Set_Char_Size with
// height charSize in 26.6 at 72 dpi), loads the code's glyph with the load flags, renders it
// when it is not a bitmap already (monochrome when the flags target it) and converts a bitmap
// that is not 8-bit grey into the conversion bitmap. False for glyph index 0 or a FreeType
// error.
bool RenderFreeTypeGlyph(FreeTypeFaceHandle face, int32_t matrixXX, int32_t matrixXY, int64_t charSize, uint32_t code, FreeTypeLoadFlags loadFlags,
                         RenderedGlyph& glyph);
// The conversion into the engine's one conversion bitmap (made on first use, rows aligned to 4
// bytes), one byte per pixel scaled to 0..255. False when FreeType cannot convert it.
bool ConvertGlyphBitmap(FreeTypeLibraryHandle library, const GlyphBitmapView& source, GlyphBitmapView& converted);
// Scales bytes of 0 .. levels - 1 to 0..255: byte times (255 / (levels - 1)) in float, truncated.
// Fewer than 2 levels (nothing to scale by) and 256 levels leave the bytes as they are.
void ScaleGreyLevels(uint8_t* bytes, size_t count, int32_t levels);

// Releases the conversion bitmap's buffer on the library (FT_Bitmap_Done).
void ReleaseConversionBitmap(FreeTypeLibraryHandle library);

// For tests: the next copies of the memory record fail as an exhausted allocation would.
void SetFreeTypeRecordAllocationFailsForTesting(bool fails);
// For tests: how many times the conversion bitmap was released in this process.
int32_t GetConversionBitmapReleaseCountForTesting();
} // namespace morix
