#pragma once
// An extra display's OpenGL output: a borderless window of its own on the display, with a
// context that shares the master context's objects, which the presenters draw into.
//
// Main thread only.

#include <cstdint>

#include "Runtime/Platform/Linux/Displays.h"

namespace morix
{
class GLContext;

struct GLDisplayOutput
{
    int32_t displayIndex = 0;
    int32_t width = 0;
    int32_t height = 0;
    GLContext* context = nullptr;
    SDL_Window* window = nullptr;

    bool Open(const DisplayRecord& record, int index);
    bool Present();
    void Close();
    void Clear();
};
} // namespace morix
