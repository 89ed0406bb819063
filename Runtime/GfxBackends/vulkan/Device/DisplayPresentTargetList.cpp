/*
 * Keeps one present target per display and decides which of them the device renders into. Fill
 * sizes the list, ActivateDisplay lets the display source attach a window to an existing record,
 * and PresentAll presents the active targets and acquires new images for the further displays.
 * m_Current links these steps: ActivateDisplay and PresentAll move it for a while and then put it
 * back, together with the device's swap chain. Slot 0 may still be null, so code that needs it
 * goes through CreateMainTarget or GetCurrent.
 */
#include "Runtime/GfxBackends/vulkan/Device/DisplayPresentTargetList.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/vulkan/Device/DisplayPresentTarget.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanSwapChain.h"
#include "Runtime/Platform/Linux/Displays.h"

namespace morix
{
namespace
{
// Device and target go unused here: the window layer reaches the target through the list's current
// index, which ActivateDisplay sets before the call.
bool ActivatePlatformDisplay(VulkanGfxDevice&, DisplayPresentTarget&, int index)
{
    const DisplayRecord* record = DisplayRecordAt(index);
    if (record == nullptr)
        return false;
    // The output makes the window and has the back-end device attach its swap chain to the
    // current target (CreateDisplaySwapChain).
    VulkanDisplayOutput output;
    return output.Open(*record, index);
}

constexpr DisplaySource kPlatformDisplays = {&DisplayCount, &DisplayRecordAt, &ActivatePlatformDisplay};

} // namespace

const DisplaySource& PlatformDisplaySource() { return kPlatformDisplays; }

bool DisplayPresentTargetList::Fill()
{
    const int count = m_Source->count != nullptr ? m_Source->count() : 0;
    ReleaseStorage();
    // A source without a count function, or a count of zero or less, gives an empty list and the
    // result false. A count of 3 gives a null slot 0 and empty records in slots 1 and 2.
    m_Targets.resize_initialized(count > 0 ? size_t(count) : 0, nullptr);
    for (size_t i = 1; i < m_Targets.size(); ++i)
        m_Targets[i] = MORIX_NEW(DisplayPresentTarget, kMemGfxDevice);
    return !m_Targets.empty();
}

bool DisplayPresentTargetList::Destroy(VulkanGfxDevice& device)
{
    // Moves the device off any further display before that display's swap chain and surfaces are
    // deleted below.
    if (!m_Targets.empty() && m_Targets[0] != nullptr)
        m_Targets[0]->MakeCurrent(device);
    for (DisplayPresentTarget*& target : m_Targets)
    {
        if (target == nullptr)
            continue;
        target->Destroy(device);
        MORIX_DELETE(target, kMemGfxDevice);
        // ReleaseStorage walks the same list afterwards; without the null it would delete the
        // target a second time.
        target = nullptr;
    }
    ReleaseStorage();
    m_Current = 0;
    return true;
}

// Frees the records alone. Windows, swap chains and surfaces that targets own are not touched, so
// attached targets need Destroy beforehand.
void DisplayPresentTargetList::ReleaseStorage()
{
    for (DisplayPresentTarget* target : m_Targets)
        MORIX_DELETE(target, kMemGfxDevice);
    m_Targets.clear();
    m_Targets.shrink_to_fit();
}

DisplayPresentTarget* DisplayPresentTargetList::CreateMainTarget(VulkanGfxDevice& device)
{
    // Slot 0 is needed even if Fill found no display or hasn't run.
    if (m_Targets.empty())
        m_Targets.push_back(nullptr);
    if (m_Targets[0] == nullptr)
    {
        DisplayPresentTarget* target = MORIX_NEW(DisplayPresentTarget, kMemGfxDevice);
        VKSwapChain* swapChain = device.GetOwnSwapChain();
        const VkExtent2D extent = swapChain != nullptr ? swapChain->GetExtent() : VkExtent2D{0, 0};
        // Without a swap chain of the device's own, the window is null and the size 0 by 0, and
        // the target then refuses to be made current, presented or acquired.
        target->InitMain(swapChain != nullptr ? swapChain->GetSettings().window : nullptr, extent.width, extent.height, 0, device);
        // InitMain took the swap chain that is current at the moment, which can be a further
        // display's; slot 0 has to hold the device's own.
        target->swapChain = swapChain;
        m_Targets[0] = target;
    }
    return m_Targets[0];
}

bool DisplayPresentTargetList::IsActive(uint32_t index) const
{
    const DisplayRecord* record = m_Source->recordAt != nullptr ? m_Source->recordAt(int(index)) : nullptr;
    return record != nullptr && record->active;
}

bool DisplayPresentTargetList::ActivateDisplay(VulkanGfxDevice& device, uint32_t index)
{
    if (index == 0)
        return true;
    // From a thread that does not own the back end, the device is taken over meanwhile.
    GfxDeviceOwnershipScope access;
    const DisplayRecord* record = m_Source->recordAt != nullptr ? m_Source->recordAt(int(index)) : nullptr;
    // Refuses the primary display, a disconnected one and one already active. The list has its own
    // bounds check because its length dates from the last Fill, while the record is read from the
    // source now.
    if (record == nullptr || record->primary || !record->connected || record->active || index >= m_Targets.size() ||
        m_Targets[index] == nullptr)
        return false;
    MORIX_LOG_INFO("Activating display %u\n", index);
    const uint32_t previous = m_Current;
    // The attach step looks for the current target, so the new display must be current during the
    // call. The old index returns even if activation fails.
    m_Current = index;
    const bool activated = m_Source->activate != nullptr && m_Source->activate(device, *m_Targets[index], int(index));
    m_Current = previous;
    // The activation made the new display's swap chain the device's: the current display's
    // comes back with its index.
    if (DisplayPresentTarget* current = GetCurrent(device))
        current->MakeCurrent(device);
    return activated;
}

bool DisplayPresentTargetList::PresentAll(VulkanGfxDevice& device)
{
    CreateMainTarget(device);
    const uint32_t remembered = m_Current;
    bool result = true;
    // Counts down so that the main window comes last: three targets are visited as 2, 1, 0. The
    // test sits before the decrement because the index is unsigned and never goes below zero.
    for (size_t i = m_Targets.size(); i-- > 0;)
    {
        // The main window is always presented; further displays while they are active.
        if (i != 0 && !IsActive(uint32_t(i)))
            continue;
        m_Current = uint32_t(i);
        // After one failed Present the remaining targets aren't presented and the result stays
        // false, but further displays still acquire their next image.
        if (result)
            result = m_Targets[i]->Present(device);
        // The main target acquires nothing here; its next image comes with the frame start.
        if (i == 0)
            break;
        m_Targets[i]->Acquire(device);
    }
    m_Current = remembered;
    if (DisplayPresentTarget* current = GetCurrent(device))
        current->MakeCurrent(device);
    return result;
}

bool DisplayPresentTargetList::MakeCurrent(VulkanGfxDevice& device, uint32_t index)
{
    // An index past the list would be read by GetCurrent: it is refused and the current
    // display stays.
    if (index >= m_Targets.size() && !(index == 0 && m_Targets.empty()))
        return false;
    // The index is stored before the checks below, so it changes even where the result is false,
    // as with a display that isn't active.
    m_Current = index;
    if (m_Targets.size() <= 1)
        return false;
    if (index == 0)
        CreateMainTarget(device);
    if ((index == 0 || IsActive(index)) && m_Targets[index] != nullptr)
        return m_Targets[index]->MakeCurrent(device);
    return false;
}

DisplayPresentTarget* DisplayPresentTargetList::GetCurrent(VulkanGfxDevice& device)
{
    // A new Fill can shorten the list: a current index of 2 with two elements left falls back to
    // display 0.
    if (m_Current >= m_Targets.size())
        m_Current = 0;
    if (m_Current == 0)
        return CreateMainTarget(device);
    return m_Targets[m_Current];
}
} // namespace morix
