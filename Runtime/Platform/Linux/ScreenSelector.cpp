/*
 * Runs the dialog that can precede the player window and answers the calls its library makes back
 * into the player. Stored input bindings go onto the live axes first, then the library gets its
 * function pointers, the resolution lists are built and the dialog takes control; its callbacks
 * read what those steps prepared. Choices go to the player preferences at once, and a rebinding
 * changes the InputManager's axis as well. The lists handed out belong to one shared state object,
 * and their pointers hold only until that list is rebuilt or cleared.
 */
#include "Runtime/Platform/Linux/ScreenSelector.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Files/PlayerFolders.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Platform/Linux/Displays.h"
#include "Runtime/Platform/Linux/ScreenManagerLinux.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"
#include "Runtime/Platform/Linux/WindowEventPump.h"
#include "Runtime/UserInput/InputAxis.h"
#include "Runtime/UserInput/InputManager.h"
#include "Runtime/UserInput/KeyCodes.h"

namespace morix
{
namespace
{
// Compared directly with the integer in the player settings, so the numbers must stay as they are.
enum DisplayResolutionDialog : int32_t
{
    kDialogDisabled = 0,
    kDialogEnabled = 1,
    kDialogHiddenByDefault = 2,
};

// The screen manager keeps its choice under the width, height, full-screen and monitor keys too,
// so a key changed here alone would cut the dialog off from it.
constexpr const char kWidthKey[] = "Screenmanager Resolution Width";
constexpr const char kHeightKey[] = "Screenmanager Resolution Height";
constexpr const char kFullscreenKey[] = "Screenmanager Is Fullscreen mode";
constexpr const char kMonitorKey[] = "MorixSelectMonitor";
constexpr const char kQualityKey[] = "MorixGraphicsQuality";
// The order is positive, negative, alternate positive, alternate negative.
// LoadStoredInputOverrides and StoreKeyNames index their button arrays in step with it, so a
// reordering must be made in all three places.
constexpr const char* kKeyPrefixes[4] = {"__Input Key Pos", "__Input Key Neg", "__Input Key Alt Pos", "__Input Key Alt Neg"};
// The joystick prefixes end in a space and the key prefixes do not. The axis name follows
// directly, so both spellings are part of the stored keys.
constexpr const char kJoystickNumberPrefix[] = "__Input Joystick Number ";
constexpr const char kJoystickAxisPrefix[] = "__Input Joystick Axis ";

constexpr int kPromptWidth = 640;
constexpr int kPromptHeight = 480;
// Half of a stick's travel either way settles an axis capture.
constexpr int16_t kAxisCaptureLow = -16384;
// Both bounds lie outside the capture: 16383 does not settle it, 16384 does.
constexpr int16_t kAxisCaptureHigh = 16383;
constexpr int kCapturePollMilliseconds = 10;

using SetupCallbacksFunction = void (*)(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*);
using LoadWindowFunction = int (*)(void* library, const char* title, const char* iconPath, const char* bannerPath);

// The lists handed out: texts copied to the C heap, resolution arrays kept for the run.
struct TextList
{
    dynamic_array<char*> texts{kMemDefault};
    ScreenSelectorTextList record{};

    // Frees the copies, which must therefore come from strdup or strndup. The record is reset in
    // place, so a list pointer handed out earlier then reads as an empty list, while text pointers
    // taken from it are dead.
    void Clear()
    {
        for (char* text : texts)
            std::free(text);
        texts.clear();
        record = ScreenSelectorTextList{};
    }
    // Call it after the last push_back: a growing array can move its storage, and the record would
    // keep the old addresses. The returned address is the same on every call; only the contents
    // change.
    const ScreenSelectorTextList* Publish()
    {
        record.first = texts.data();
        record.last = texts.data() + texts.size();
        record.storageEnd = texts.data() + texts.capacity();
        return &record;
    }
};

struct SelectorState
{
    // Scratch list for BuildDisplayLists, refilled for each display; ScreenSelectorGetResolution
    // also searches what it holds.
    dynamic_array<Resolution> workingList{kMemDefault};
    // Owns the entries that perDisplayRecords points into, so the two are cleared and rebuilt
    // together.
    dynamic_array<dynamic_array<ScreenSelectorResolution>> perDisplay{kMemDefault};
    dynamic_array<ScreenSelectorResolutionList> perDisplayRecords{kMemDefault};
    TextList qualityNames;
    TextList displayNames;
};

// Made on first use and never destroyed, so the records whose addresses the library receives stay
// in place for the whole run.
SelectorState& State()
{
    static SelectorState* state = MORIX_NEW(SelectorState, kMemDefault);
    return *state;
}

// Joins without a separator: "__Input Key Pos" and "Jump" give "__Input Key PosJump". Axes with
// the same name therefore share one stored binding.
String Key(const char* prefix, const String& name)
{
    String key(prefix);
    key.Append(name);
    return key;
}

// The buffer must hold kScreenSelectorTextSize bytes. Longer text is cut to 8,191 bytes, which
// leaves room for the terminator.
void WriteText(char* buffer, const String& text)
{
    const size_t length = text.length() < kScreenSelectorTextSize - 1 ? text.length() : kScreenSelectorTextSize - 1;
    std::memcpy(buffer, text.c_str(), length);
    buffer[length] = '\0';
}

// An optional sign, digits with at most one '.' or ',', and at least one digit.
bool IsSelectorNumberText(const String& text)
{
    const char* c = text.c_str();
    if (*c == '+' || *c == '-')
        ++c;
    int digits = 0;
    int separators = 0;
    for (; *c != '\0'; ++c)
    {
        if (*c >= '0' && *c <= '9')
            ++digits;
        else if ((*c == '.' || *c == ',') && separators++ == 0)
            continue;
        else
            return false;
    }
    return digits > 0;
}

// Returns a reference into the axis, so ScreenSelectorCaptureBinding can assign the new key
// through it.
int& ButtonOf(InputAxis& axis, bool negativeSide, bool alternate)
{
    if (negativeSide)
        return alternate ? axis.altNegativeButton : axis.negativeButton;
    return alternate ? axis.altPositiveButton : axis.positiveButton;
}

int32_t DefaultWidth()
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    return settings != nullptr ? settings->defaultScreenWidth : 0;
}
int32_t DefaultHeight()
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    return settings != nullptr ? settings->defaultScreenHeight : 0;
}
bool DefaultFullscreen()
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    return settings != nullptr && settings->defaultIsFullScreen;
}

// Every display gets a list, even an empty one, so the position in both arrays is the display
// index that ScreenSelectorGetResolutions is asked for. Running it again invalidates the pointers
// handed out before.
void BuildDisplayLists()
{
    SelectorState& state = State();
    state.perDisplay.clear();
    state.perDisplayRecords.clear();
    const int displays = SdlDisplayCount();
    for (int display = 0; display < displays; ++display)
    {
        state.workingList.clear();
        int width = 0, height = 0, refresh = 0;
        GetDesktopDisplayMode(display, width, height, refresh);
        BuildResolutionList(width, height, state.workingList);
        dynamic_array<ScreenSelectorResolution> list(kMemDefault);
        for (const Resolution& entry : state.workingList)
        {
            // Both sides must fit: on a 1920 x 1080 desktop an entry of 1920 x 1200 would be left
            // out for its height alone.
            if (entry.width <= width && entry.height <= height)
                list.push_back(ScreenSelectorResolution{entry.width, entry.height});
        }
        state.perDisplay.push_back(std::move(list));
    }
    // The records point into the lists, which no longer move.
    for (dynamic_array<ScreenSelectorResolution>& list : state.perDisplay)
        state.perDisplayRecords.push_back(
            ScreenSelectorResolutionList{list.data(), list.data() + list.size(), list.data() + list.capacity()});
}

// One capture's outcome.
struct Capture
{
    bool settled = false;
    bool cancelled = false;
    // A key or button capture fills keyCode; an axis capture fills joystick and axis. What the
    // mode does not use stays 0.
    int keyCode = 0;
    int joystick = 0;
    int axis = 0;
};

// Applies one event to the capture. An event sets at most one of settled and cancelled, and input
// of the wrong kind for the mode leaves the capture waiting.
void TakeCaptureEvent(const SdlEvent& event, bool axisMode, Capture& capture)
{
    switch (event.Type())
    {
        case kSdlQuit: capture.cancelled = true; break;
        // SDL reports buttons and axes only for opened controllers, so one plugged in while the
        // prompt is up has to be opened before it can be captured.
        case kSdlControllerDeviceAdded: OpenAddedController(event); break;
        case kSdlKeyDown:
            // The prompt of an axis capture offers Escape to give up; keys settle nothing else there.
            if (axisMode)
                capture.cancelled = event.KeyCode() == kKeyEscape;
            else
            {
                capture.keyCode = event.KeyCode();
                capture.settled = true;
            }
            break;
        case kSdlMouseButtonDown:
            if (!axisMode)
            {
                const int button = event.MouseButton();
                // SDL numbers the left button 1, the middle 2 and the right 3, while the key codes
                // here put right before middle: 3 becomes kKeyMouse0 + 1 and 2 becomes kKeyMouse0
                // + 2.
                capture.keyCode = button == 1 ? kKeyMouse0 : button == 3 ? kKeyMouse0 + 1 : kKeyMouse0 + button;
                capture.settled = true;
            }
            break;
        case kSdlControllerButtonDown:
        {
            const int button = event.ControllerButton();
            // The direction pad counts as an axis: it settles an axis capture and is ignored in a
            // button capture, the reverse of the other buttons.
            if (IsDirectionPadButton(button) && axisMode)
            {
                capture.axis = ControllerAxisToJoystickAxis(button);
                capture.joystick = event.Which() + 1;
                capture.settled = true;
            }
            else if (!IsDirectionPadButton(button) && !axisMode)
            {
                capture.keyCode = kKeyJoystickButton0 + ControllerButtonToJoystickButton(button);
                capture.settled = true;
            }
            break;
        }
        case kSdlControllerAxisMotion:
        {
            const int16_t value = event.ControllerAxisValue();
            if (axisMode && (value < kAxisCaptureLow || value > kAxisCaptureHigh))
            {
                capture.axis = ControllerAxisToJoystickAxis(event.ControllerAxis());
                // Joysticks are stored counting from one, so an event from number 0 is kept as 1.
                capture.joystick = event.Which() + 1;
                capture.settled = true;
            }
            break;
        }
        default: break;
    }
}

// Writes all four names even when one button changed, reading them from the axis, so the new key
// must already be in it.
void StoreKeyNames(const InputAxis& axis)
{
    const int buttons[4] = {axis.positiveButton, axis.negativeButton, axis.altPositiveButton, axis.altNegativeButton};
    for (int i = 0; i < 4; ++i)
        PlayerPrefs::SetString(Key(kKeyPrefixes[i], axis.GetName()), KeyToString(buttons[i]));
}
} // namespace

// With 1680 x 1050 and 1920 x 1080 listed, 1900 x 1000 is 220 + 50 = 270 from the first and 20 +
// 80 = 100 from the second, so index 1 is returned.
int FindClosestResolutionIndex(const dynamic_array<Resolution>& resolutions, int width, int height)
{
    int best = -1;
    int bestDistance = 0;
    for (size_t i = 0; i < resolutions.size(); ++i)
    {
        const int distance = std::abs(resolutions[i].width - width) + std::abs(resolutions[i].height - height);
        if (best < 0 || distance < bestDistance)
        {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

// Rows are counted afresh on each call, skipping axes of other types. If the first axis has a
// negative button and the second has none, rows 0 and 1 are the first axis's two sides and row 2
// is the second axis. A row number therefore holds only while the axes and the presence of their
// negative buttons stay the same. The axis returned is the InputManager's own, so writes to it
// take effect at once.
bool ScreenSelectorRowToAxis(int32_t row, InputAxis*& axis, bool& negativeSide)
{
    InputManager* input = InputManagerInstanceUnchecked();
    if (input == nullptr || row < 0)
        return false;
    int32_t next = 0;
    for (InputAxis& candidate : input->GetAxes())
    {
        if (candidate.type != kAxisKeyOrMouseButton && candidate.type != kAxisJoystickAxis)
            continue;
        if (next++ == row)
        {
            axis = &candidate;
            negativeSide = false;
            return true;
        }
        // The counter moves on only when a negative button exists, since the type of condition
        // used here skips the increment otherwise.
        if (candidate.negativeButton != kKeyNone && next++ == row)
        {
            axis = &candidate;
            negativeSide = true;
            return true;
        }
    }
    return false;
}

void LoadStoredInputOverrides()
{
    InputManager* input = InputManagerInstanceUnchecked();
    if (input == nullptr)
        return;
    for (InputAxis& axis : input->GetAxes())
    {
        if (axis.type == kAxisKeyOrMouseButton)
        {
            int* buttons[4] = {&axis.positiveButton, &axis.negativeButton, &axis.altPositiveButton, &axis.altNegativeButton};
            for (int i = 0; i < 4; ++i)
            {
                const int key = StringToKey(PlayerPrefs::GetString(Key(kKeyPrefixes[i], axis.GetName()), String()));
                // A missing or unrecognised name leaves the project's binding standing; a stored
                // preference can replace a button but not remove it.
                if (key != kKeyNone)
                    *buttons[i] = key;
            }
        }
        else if (axis.type == kAxisJoystickAxis)
        {
            const String number = PlayerPrefs::GetString(Key(kJoystickNumberPrefix, axis.GetName()), String());
            if (IsSelectorNumberText(number))
                axis.joyNum = std::atoi(number.c_str());
            const String axisText = PlayerPrefs::GetString(Key(kJoystickAxisPrefix, axis.GetName()), String());
            if (IsSelectorNumberText(axisText))
                axis.axis = std::atoi(axisText.c_str());
        }
    }
}

void ScreenSelectorGetRowText(int32_t row, char* name, char* primary, char* alternate)
{
    InputAxis* axis = nullptr;
    bool negativeSide = false;
    if (!ScreenSelectorRowToAxis(row, axis, negativeSide))
    {
        // An unknown row still gets three terminated strings, so the caller never reads unset
        // buffers.
        name[0] = primary[0] = alternate[0] = '\0';
        return;
    }
    WriteText(name, axis->GetDescriptiveName(negativeSide));
    if (axis->type == kAxisJoystickAxis)
        WriteText(primary, FormatJoystickAxisText(axis->joyNum, axis->axis));
    else
        WriteText(primary, BindingText(negativeSide ? axis->negativeButton : axis->positiveButton));
    WriteText(alternate, BindingText(negativeSide ? axis->altNegativeButton : axis->altPositiveButton));
}

// Returns 1 once a new binding is on the axis and in the preferences, 0 for an unknown row or a
// cancelled prompt, which change neither. It blocks until the user settles or cancels.
int32_t ScreenSelectorCaptureBinding(int32_t row, bool alternate)
{
    InputAxis* axis = nullptr;
    bool negativeSide = false;
    if (!ScreenSelectorRowToAxis(row, axis, negativeSide))
        return 0;
    const bool axisMode = axis->type == kAxisJoystickAxis;
    const String descriptive = axis->GetDescriptiveName(negativeSide);
    const String prompt = axisMode ? FormatString("Move the joystick axis for %s or press escape", descriptive.c_str())
                                   : FormatString("Press a button or key for %s", descriptive.c_str());

    SDL_Window* window = CreatePromptWindow(prompt.c_str(), kPromptWidth, kPromptHeight);
    SDL_Renderer* renderer = window != nullptr ? CreateWindowRenderer(window) : nullptr;
    if (renderer != nullptr)
    {
        SetRendererColor(renderer, 255, 0, 255, 255);
        ClearRenderer(renderer);
        PresentRenderer(renderer);
    }
    // Presses that were waiting before the prompt do not count.
    PumpSdlEvents();
    // The flush can only drop what the pump has already queued, so the pump comes first. These are
    // the four types that can settle a capture; a waiting quit is kept and still cancels.
    for (uint32_t type : {kSdlKeyDown, kSdlMouseButtonDown, kSdlControllerButtonDown, kSdlControllerAxisMotion})
        FlushEventType(type);

    // Waiting with a short timeout, not spinning: the rules are those of a plain poll.
    Capture capture;
    SdlEvent event;
    while (!capture.settled && !capture.cancelled)
    {
        if (WaitWindowEvent(event, kCapturePollMilliseconds))
            TakeCaptureEvent(event, axisMode, capture);
    }
    // The renderer goes before the window it draws to, and both go before the cancel check so that
    // giving up also closes the prompt.
    if (renderer != nullptr)
        DestroyWindowRenderer(renderer);
    if (window != nullptr)
        DestroyWindow(window);
    if (capture.cancelled)
        return 0;

    if (axisMode)
    {
        // A joystick axis has a single number and axis, so a capture from either of its rows,
        // alternate or not, replaces the same pair. They are saved as text because
        // LoadStoredInputOverrides reads them back as text.
        axis->joyNum = capture.joystick;
        axis->axis = capture.axis;
        PlayerPrefs::SetString(Key(kJoystickNumberPrefix, axis->GetName()), FormatString("%d", axis->joyNum));
        PlayerPrefs::SetString(Key(kJoystickAxisPrefix, axis->GetName()), FormatString("%d", axis->axis));
        return 1;
    }
    ButtonOf(*axis, negativeSide, alternate) = capture.keyCode;
    StoreKeyNames(*axis);
    return 1;
}

const ScreenSelectorResolutionList* ScreenSelectorGetResolutions(int32_t display)
{
    SelectorState& state = State();
    // Null for an index out of range, and for every index until BuildDisplayLists has run.
    return display >= 0 && static_cast<size_t>(display) < state.perDisplayRecords.size() ? &state.perDisplayRecords[display] : nullptr;
}

// Preferences win over the project's defaults, and the size is then moved to the closest entry of
// the working list; with an empty list it is returned as stored. The preference holds 1 for full
// screen, so windowed is its inverse.
void ScreenSelectorGetResolution(int32_t* width, int32_t* height, bool* windowed)
{
    *width = PlayerPrefs::GetInt(String(kWidthKey), DefaultWidth());
    *height = PlayerPrefs::GetInt(String(kHeightKey), DefaultHeight());
    *windowed = PlayerPrefs::GetInt(String(kFullscreenKey), DefaultFullscreen() ? 1 : 0) == 0;
    const dynamic_array<Resolution>& list = State().workingList;
    const int closest = FindClosestResolutionIndex(list, *width, *height);
    if (closest >= 0)
    {
        *width = list[closest].width;
        *height = list[closest].height;
    }
}

void ScreenSelectorSetResolution(int32_t width, int32_t height, bool windowed)
{
    PlayerPrefs::SetInt(String(kWidthKey), width);
    PlayerPrefs::SetInt(String(kHeightKey), height);
    PlayerPrefs::SetInt(String(kFullscreenKey), windowed ? 0 : 1);
}

// Copies the names anew on each call, which frees the texts of the call before. Without quality
// settings the list is empty.
const ScreenSelectorTextList* ScreenSelectorGetQualityNames()
{
    TextList& names = State().qualityNames;
    names.Clear();
    if (const QualitySettings* quality = GetQualitySettingsPtr())
    {
        for (const auto& level : quality->GetLevels())
            names.texts.push_back(strdup(level.name.c_str()));
    }
    return names.Publish();
}

int32_t ScreenSelectorGetQuality()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return PlayerPrefs::GetInt(String(kQualityKey), quality != nullptr ? quality->GetQualityLevel() : 0);
}

void ScreenSelectorSetQuality(int32_t level)
{
    PlayerPrefs::SetInt(String(kQualityKey), level);
    // Frees the names along with the choice, so the dialog has to fetch the list again before it
    // reads any name.
    State().qualityNames.Clear();
}

const ScreenSelectorTextList* ScreenSelectorGetDisplayNames()
{
    TextList& names = State().displayNames;
    names.Clear();
    for (int i = 0; i < DisplayCount(); ++i)
    {
        const DisplayRecord* record = DisplayRecordAt(i);
        // Reads at most kDisplayNameCapacity bytes of the name and always terminates the copy.
        names.texts.push_back(strndup(record->name, kDisplayNameCapacity));
    }
    return names.Publish();
}

int32_t ScreenSelectorGetMonitor() { return PlayerPrefs::GetInt(String(kMonitorKey), 0); }

void ScreenSelectorSetMonitor(int32_t display)
{
    PlayerPrefs::SetInt(String(kMonitorKey), display);
    State().displayNames.Clear();
}

bool ShowScreenSelectorWindow()
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    const int32_t dialog = settings != nullptr ? settings->displayResolutionDialog : kDialogDisabled;
    if (dialog == kDialogDisabled || (dialog == kDialogHiddenByDefault && !HasCommandLineOption(command_line::kShowScreenSelector)))
        return true;
    // The settings cannot be null here: without them the dialog counts as disabled and the
    // function has already returned.
    String title(settings->productName);
    title.AppendCString(" Configuration");

    // Done before the dialog opens so that its rows show the user's earlier bindings, not the
    // project's.
    LoadStoredInputOverrides();

    const String data = GetDataPath();
    const String plugins = FormatString("%s/%s%s", data.c_str(), "Plugins/x86", "_64");
    const String banner = FormatString("%s/ScreenSelector.png", data.c_str());
    const String icon = FormatString("%s/Resources/MorixPlayer.png", data.c_str());
    const String library = FormatString("%s/ScreenSelector.so", plugins.c_str());

    // RTLD_NOW resolves the library's functions at load time, so an unresolved one is logged here
    // instead of failing while the dialog is open.
    void* handle = dlopen(library.c_str(), RTLD_NOW);
    if (handle == nullptr)
    {
        LogPrintf("Error loading %s: %s\n", library.c_str(), dlerror());
        return true;
    }
    auto setup = reinterpret_cast<SetupCallbacksFunction>(dlsym(handle, "SetupMorixCallbacks"));
    if (setup == nullptr)
    {
        LogPrintf("Error looking up %s: %s\n", "SetupMorixCallbacks", dlerror());
        return true;
    }
    // The pointers travel as void*, so the compiler checks neither their order nor their
    // signatures; a change to either has to be matched in the library.
    setup(reinterpret_cast<void*>(&ScreenSelectorGetRowText), reinterpret_cast<void*>(&ScreenSelectorCaptureBinding),
          reinterpret_cast<void*>(&ScreenSelectorGetResolutions), reinterpret_cast<void*>(&ScreenSelectorGetResolution),
          reinterpret_cast<void*>(&ScreenSelectorSetResolution), reinterpret_cast<void*>(&ScreenSelectorGetQualityNames),
          reinterpret_cast<void*>(&ScreenSelectorGetQuality), reinterpret_cast<void*>(&ScreenSelectorSetQuality),
          reinterpret_cast<void*>(&ScreenSelectorGetDisplayNames), reinterpret_cast<void*>(&ScreenSelectorGetMonitor),
          reinterpret_cast<void*>(&ScreenSelectorSetMonitor));
    auto load = reinterpret_cast<LoadWindowFunction>(dlsym(handle, "LoadScreenSelectorWindow"));
    if (load == nullptr)
    {
        LogPrintf("Error looking up %s: %s\n", "LoadScreenSelectorWindow", dlerror());
        return true;
    }
    // Has to come before the window is loaded, because the resolution callbacks only read these
    // lists and never build them.
    BuildDisplayLists();
    // The library stays loaded.
    load(handle, title.c_str(), icon.c_str(), banner.c_str());
    return true;
}
} // namespace morix
