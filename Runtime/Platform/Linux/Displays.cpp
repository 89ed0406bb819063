#include "Runtime/Platform/Linux/Displays.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/Platform/Linux/ScreenManagerLinux.h"
#include "Runtime/Platform/Linux/WindowGlue.h"

namespace morix
{
namespace
{
DisplayRecord s_Displays[kMaxDisplays];
int s_DisplayCount = 0;
constinit UpCallSlot<const DisplayScriptingHooks*> s_ScriptingHooks;

bool InRange(int index) { return index >= 0 && index < s_DisplayCount; }
} // namespace

bool EnumerateDisplays()
{
    if (const WindowGlue* glue = GetWindowGlue(GetChosenRendererKind()); glue != nullptr && glue->drawsNowhere)
        return false;
    s_DisplayCount = std::min(SdlDisplayCount(), kMaxDisplays);
    if (s_DisplayCount < 0)
        s_DisplayCount = 0;
    for (int i = 0; i < s_DisplayCount; ++i)
    {
        DisplayRecord& record = s_Displays[i];
        std::memset(&record, 0, sizeof(record));
        int modeWidth = 0, modeHeight = 0;
        GetDesktopDisplayMode(i, modeWidth, modeHeight, record.refreshRate);
        int x = 0, y = 0, width = 0, height = 0;
        GetDisplayBounds(i, x, y, width, height);
        record.index = i;
        record.indexAgain = i;
        record.systemWidth = width;
        record.systemHeight = height;
        record.renderingWidth = width;
        record.renderingHeight = height;
        record.x = x;
        record.y = y;
        record.xAgain = x;
        record.yAgain = y;
        if (const char* name = GetDisplayName(i))
            std::strncpy(record.name, name, kDisplayNameCapacity - 1);
        record.connected = true;
        record.primary = i == 0;
    }
    if (s_DisplayCount > 0)
    {
        s_Displays[0].active = true;
        s_Displays[0].connected = true;
    }
    return true;
}

int DisplayCount() { return s_DisplayCount; }
const DisplayRecord* DisplayRecordAt(int index) { return InRange(index) ? &s_Displays[index] : nullptr; }
bool IsDisplayConnected(int index) { return InRange(index) && s_Displays[index].connected; }
bool IsDisplayActive(int index) { return InRange(index) && (index == 0 || s_Displays[index].active); }

void GetDisplaySystemSize(int index, int& width, int& height)
{
    if (!InRange(index))
        return;
    width = s_Displays[index].systemWidth;
    height = s_Displays[index].systemHeight;
}

void GetDisplayRenderingSize(int index, int& width, int& height)
{
    if (!InRange(index))
        return;
    if (index == 0)
    {
        if (ScreenManagerLinux* screen = GetScreenManagerLinux())
        {
            width = screen->GetWidth();
            height = screen->GetHeight();
        }
        return;
    }
    width = s_Displays[index].renderingWidth;
    height = s_Displays[index].renderingHeight;
}

bool ActivateDisplay(int index, int, int, int)
{
    if (!InRange(index) || !s_Displays[index].connected)
        return false;
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    const bool prepared = screen != nullptr && screen->ActivateMainDisplay();
    if (!prepared || index == 0)
        return prepared;
    GfxDeviceOwnershipScope ownership;
    GfxDevice* backend = BackendGfxDevice();
    s_Displays[index].active = backend != nullptr && backend->ActivateDisplayOutput(index);
    return true;
}

int SetDisplayParams(int, int, int, int, int) { return 0; }

int GetRelativeMouseAt(const float[2], int& x, int& y)
{
    x = 0;
    y = 0;
    return 0;
}

void SetDisplayScriptingHooks(const DisplayScriptingHooks* hooks) { s_ScriptingHooks.Set(hooks); }
const DisplayScriptingHooks* GetDisplayScriptingHooks() { return s_ScriptingHooks.Get(); }

void NotifyDisplaysToScripts()
{
    const DisplayScriptingHooks* hooks = GetDisplayScriptingHooks();
    if (hooks != nullptr && hooks->RecreateDisplayList != nullptr)
        hooks->RecreateDisplayList(s_DisplayCount);
}

bool VulkanDisplayOutput::Open(const DisplayRecord& record, int index)
{
    if (window != nullptr)
        return true;
    displayIndex = index;
    width = record.renderingWidth;
    height = record.renderingHeight;
    window = CreateDisplayWindow("", width, height, index, true);
    if (window == nullptr)
        return false;
    GfxDevice* device = BackendGfxDevice();
    if (device == nullptr)
        return false;
    const QualitySetting* quality = GetCurrentQualityLevel();
    return device->CreateDisplaySwapChain(window, width, height, quality != nullptr ? quality->vSyncCount : 0,
                                          quality != nullptr ? quality->antiAliasing : 0);
}

void ClearDisplayRecords()
{
    std::memset(s_Displays, 0, sizeof(s_Displays));
    s_DisplayCount = 0;
}
} // namespace morix
