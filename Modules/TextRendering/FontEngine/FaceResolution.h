#pragma once
// Which face renders a character of a font, and the metrics a dynamic font takes from its first
// usable face. Both search the font's face cache with its names in order (its own data's faces,
// its fallback fonts' faces and the installed fonts, FontFaceCache.h).
//
// Main thread only.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Modules/TextRendering/FontEngine/FontStyle.h"
#include "Modules/TextRendering/FontEngine/FreeTypeLibrary.h"

namespace morix
{
class FontFaceCache;

namespace FontEngine
{
// Folds style words of a family name into a style: the first " Bold" (byte-wise, case
// matters) of a name of 5 characters or more goes and sets bit 0; then the first " Italic" of
// what remains, when 7 characters or more are left, goes and sets bit 1.
void FoldStyleWords(String& name, FontStyle& style);

// Per name: the face of (name, style) or its family's regular face that holds the code; then
// the name with its first " Bold" (when it has 5 characters or more) and then its first
// " Italic" (when 7 or more remain) folded into the style, tried also when nothing folded; then
// the built-in fallback families in the requested style. Null when no face holds the code.
FreeTypeFaceHandle FindFaceForCharacter(FontFaceCache& cache, const dynamic_array<String>& names, const dynamic_array<InstanceID>& fallbackFonts,
                                        FontStyle style, uint32_t code);
// The ascent and line height of the first name (in style 0) whose face the cache, the fallback
// fonts or the installed fonts give, at the pixel size; a null entry of the font's own cache and
// a face without units per EM skip the name. False, outputs untouched, when no name gives one.
bool GetFontMetrics(FontFaceCache& cache, const dynamic_array<String>& names, int32_t pixelSize, const dynamic_array<InstanceID>& fallbackFonts,
                    float& ascent, float& lineHeight);
} // namespace FontEngine
} // namespace morix
