#pragma once
// The displays SDL reports (at most 8 records), the questions the Display scripting surface,
// the cameras and the frame render step ask of them, the activation of extra displays and the
// Vulkan output (a window with a swap chain) an extra display renders into; the OpenGL one is
// the OpenGL back end's (GLDisplayOutput.h). Display 0 is the main window's, which the screen manager owns; extra displays get
// borderless full-screen windows of their own.
//
// Threads: main thread.

#include <cstdint>

#include "Runtime/Platform/Linux/SdlWrappers.h"

namespace morix
{
constexpr int kMaxDisplays = 8;
constexpr int kDisplayNameCapacity = 32;

struct DisplayRecord
{
    int32_t index;
    int32_t indexAgain;
    int32_t systemWidth;
    int32_t systemHeight;
    int32_t renderingWidth;
    int32_t renderingHeight;
    int32_t x;
    int32_t y;
    int32_t xAgain;
    int32_t yAgain;
    int32_t refreshRate;
    char name[kDisplayNameCapacity];
    bool connected;
    bool active;
    bool primary;
};

// Fills the records from SDL; false (nothing filled) when the chosen renderer draws nowhere
// (the null device, WindowGlue.h).
bool EnumerateDisplays();
int DisplayCount();
// Null when the index is not below the count.
const DisplayRecord* DisplayRecordAt(int index);
bool IsDisplayConnected(int index);
bool IsDisplayActive(int index);
// Outputs untouched out of range.
void GetDisplaySystemSize(int index, int& width, int& height);
// Display 0: the screen manager's current size; others: the record's rendering size.
void GetDisplayRenderingSize(int index, int& width, int& height);
// The size and refresh arguments are not used.
bool ActivateDisplay(int index, int width, int height, int refreshRate);
int SetDisplayParams(int index, int width, int height, int x, int y);
int GetRelativeMouseAt(const float position[2], int& x, int& y);
constexpr int MainDisplayIndex() { return 0; }

// The scripting side's display list.
struct DisplayScriptingHooks
{
    // Calls the managed Display.RecreateDisplayList with the indices 0 to count - 1.
    void (*RecreateDisplayList)(int count) = nullptr;
};
void SetDisplayScriptingHooks(const DisplayScriptingHooks* hooks);
const DisplayScriptingHooks* GetDisplayScriptingHooks();
void NotifyDisplaysToScripts();

// An extra display's Vulkan output; the swap chain belongs to the Vulkan device.
struct VulkanDisplayOutput
{
    int32_t displayIndex = 0;
    int32_t width = 0;
    int32_t height = 0;
    SDL_Window* window = nullptr;

    bool Open(const DisplayRecord& record, int index);
};

// Forgets the records (shutdown; tests start over with it).
void ClearDisplayRecords();
} // namespace morix
