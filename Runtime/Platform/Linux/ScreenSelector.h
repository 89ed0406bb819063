#pragma once
// The screen-selector window: a configuration dialog shown before the player window opens,
// in which the user picks resolution, windowed or full-screen mode, monitor and quality and
// rebinds the project's input axes. The dialog lives in "ScreenSelector.so" in the data
// folder's "Plugins/x86_64"; the player hands it eleven callbacks (SetupMorixCallbacks) and
// runs it (LoadScreenSelectorWindow). Choices are written to the player preferences
// ("Screenmanager Resolution Width" ...) and bindings to "__Input Key Pos" + axis name and
// the like, which LoadStoredInputOverrides applies to the InputManager's axes.
//
// The player settings' displayResolutionDialog decides: 0 never, 1 always, 2 only with the
// command-line option "show-screen-selector". A missing library or entry point is logged
// ("Error loading %s: %s\n", "Error looking up %s: %s\n") and start-up goes on.
//
// Main thread, before the player window exists; the library calls back on it.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"

namespace morix
{
struct Resolution;
class InputAxis;

// Always true. (The player's entry reaches it through its engine services record.)
bool ShowScreenSelectorWindow();
void LoadStoredInputOverrides();

// The lists the library reads: {first, one past the last, end of storage} over an array.
template<class Element>
struct ScreenSelectorList
{
    Element* first;
    Element* last;
    Element* storageEnd;
};
struct ScreenSelectorResolution
{
    int32_t width;
    int32_t height;
};
using ScreenSelectorTextList = ScreenSelectorList<char*>;
using ScreenSelectorResolutionList = ScreenSelectorList<ScreenSelectorResolution>;

// The rebinding rows: one per key or joystick axis, a second right after for an axis with a
// negative button. False past the last row.
bool ScreenSelectorRowToAxis(int32_t row, InputAxis*& axis, bool& negativeSide);
// The entry of smallest |width difference| + |height difference|, the first on ties; -1 for
// an empty list.
int FindClosestResolutionIndex(const dynamic_array<Resolution>& resolutions, int width, int height);

// The callbacks, in the order SetupMorixCallbacks takes them.
void ScreenSelectorGetRowText(int32_t row, char* name, char* primary, char* alternate);
int32_t ScreenSelectorCaptureBinding(int32_t row, bool alternate);
const ScreenSelectorResolutionList* ScreenSelectorGetResolutions(int32_t display);
void ScreenSelectorGetResolution(int32_t* width, int32_t* height, bool* windowed);
void ScreenSelectorSetResolution(int32_t width, int32_t height, bool windowed);
const ScreenSelectorTextList* ScreenSelectorGetQualityNames();
int32_t ScreenSelectorGetQuality();
void ScreenSelectorSetQuality(int32_t level);
const ScreenSelectorTextList* ScreenSelectorGetDisplayNames();
int32_t ScreenSelectorGetMonitor();
void ScreenSelectorSetMonitor(int32_t display);

// The texts' buffers hold 8,192 bytes.
constexpr size_t kScreenSelectorTextSize = 8192;
} // namespace morix
