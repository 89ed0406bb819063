#pragma once
// The OpenGL device's outputs on extra displays: one presenter per display (the window layer's
// GLDisplayOutput: its own window and a context sharing the master context's objects), sized
// to the display count at device start. Display 0 is the main window's and never opens here.
//
// Threads: the thread that owns the GL contexts.

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxBackends/opengles/Device/GLDisplayOutput.h"

namespace morix
{
class GfxDeviceGLES;

// What the array needs of the window layer; tests hand their own records.
struct DisplayPresenterPlatform
{
    int (*displayCount)() = nullptr;
    const DisplayRecord* (*displayRecordAt)(int index) = nullptr;
    bool (*open)(GLDisplayOutput& output, const DisplayRecord& record, int index) = nullptr;
    bool (*present)(GLDisplayOutput& output) = nullptr;
    void (*close)(GLDisplayOutput& output) = nullptr;
    bool (*activateMaster)() = nullptr;
};
const DisplayPresenterPlatform& GetWindowLayerDisplayPlatform();

class DisplayPresenterArray
{
public:
    explicit DisplayPresenterArray(const DisplayPresenterPlatform* platform = nullptr);
    ~DisplayPresenterArray() { Clear(); }
    DisplayPresenterArray(const DisplayPresenterArray&) = delete;
    DisplayPresenterArray& operator=(const DisplayPresenterArray&) = delete;

    void Init() { Clear(); }
    // One slot per display; slots past the count are closed.
    void Resize();
    void Clear();
    // Opens an extra, connected display's window and context; false for display 0.
    bool OpenDisplayContext(int index);
    bool ActivateDisplay(GfxDeviceGLES& device, int index);
    // Presents every opened display; the master context is current again when any did.
    bool PresentAll();

    size_t size() const { return m_Presenters.size(); }
    const GLDisplayOutput& operator[](size_t index) const { return m_Presenters[index]; }

private:
    const DisplayPresenterPlatform* m_Platform;
    dynamic_array<GLDisplayOutput> m_Presenters;
};
} // namespace morix
