#pragma once
// DisplayPresentTargetList: the main device's present targets, one per attached display, and
// the index of the current display (the one whose swap chain and surfaces the device renders
// into). Element 0, the main window, stays empty until the frame cycle first needs it and then
// borrows the device's own swap chain; elements 1 and up are empty records until the window
// layer activates their display.
//
// ActivateDisplay and PresentAll leave the current display as they found it: its index, and its
// swap chain and surfaces as the device's.
//
// The list asks the window layer about displays through a DisplaySource (the platform's display
// records by default; tests give records of their own).
//
// Threads: the thread that drives the main device; ActivateDisplay also from another thread
// while the device is threaded (it brackets its work with the device's direct access).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
struct DisplayPresentTarget;
struct DisplayRecord;
class VulkanGfxDevice;

struct DisplaySource
{
    int (*count)() = nullptr;
    // Null when the index is not below the count.
    const DisplayRecord* (*recordAt)(int index) = nullptr;
    // Creates the display's window on that display and has the device attach a swap chain to it
    // (the target is the list's current one meanwhile).
    bool (*activate)(VulkanGfxDevice& device, DisplayPresentTarget& target, int index) = nullptr;
};
// The platform's displays (Runtime/Platform/Linux/Displays.h).
const DisplaySource& PlatformDisplaySource();

class DisplayPresentTargetList
{
public:
    DisplayPresentTargetList() = default;
    ~DisplayPresentTargetList() { ReleaseStorage(); }
    DisplayPresentTargetList(const DisplayPresentTargetList&) = delete;
    DisplayPresentTargetList& operator=(const DisplayPresentTargetList&) = delete;

    void SetDisplaySource(const DisplaySource* source) { m_Source = source; }
    // One element per attached display: 0 null, the others empty records. True when the list
    // has at least one element.
    bool Fill();
    // Display 0 made current first, then every element destroyed and freed.
    bool Destroy(VulkanGfxDevice& device);
    void ReleaseStorage();

    bool ActivateDisplay(VulkanGfxDevice& device, uint32_t index);
    bool PresentAll(VulkanGfxDevice& device);
    bool MakeCurrent(VulkanGfxDevice& device, uint32_t index);
    DisplayPresentTarget* GetCurrent(VulkanGfxDevice& device);

    uint32_t GetCurrentIndex() const { return m_Current; }
    size_t GetCount() const { return m_Targets.size(); }
    DisplayPresentTarget* GetTarget(size_t index) const { return index < m_Targets.size() ? m_Targets[index] : nullptr; }

private:
    DisplayPresentTarget* CreateMainTarget(VulkanGfxDevice& device);
    bool IsActive(uint32_t index) const;

    dynamic_array<DisplayPresentTarget*> m_Targets{kMemGfxDevice};
    uint32_t m_Current = 0;
    const DisplaySource* m_Source = &PlatformDisplaySource();
};
} // namespace morix
