/*
 * Gives extra displays an output in a slot array indexed by display number, and reaches the window
 * layer through a table of function pointers. Resize fixes the number of slots and has to come
 * before OpenDisplayContext, which refuses an index without a slot. An opened slot can then be
 * drawn into after ActivateDisplay and is swapped by PresentAll. The slots are plain records
 * without a destructor of their own, so Resize and Clear close them explicitly.
 */
#include "Runtime/GfxBackends/opengles/Device/DisplayPresenterArray.h"

#include "Runtime/GfxBackends/opengles/Device/GLContext.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"

namespace morix
{
namespace
{
bool OpenThroughWindowLayer(GLDisplayOutput& output, const DisplayRecord& record, int index) { return output.Open(record, index); }
bool PresentThroughWindowLayer(GLDisplayOutput& output) { return output.Present(); }
void CloseThroughWindowLayer(GLDisplayOutput& output) { output.Close(); }
bool ActivateMasterThroughWindowLayer() { return ActivateMasterGraphicsContext(); }

const DisplayPresenterPlatform kWindowLayerDisplays = {&DisplayCount, &DisplayRecordAt, &OpenThroughWindowLayer, &PresentThroughWindowLayer,
                                                       &CloseThroughWindowLayer, &ActivateMasterThroughWindowLayer};
} // namespace

const DisplayPresenterPlatform& GetWindowLayerDisplayPlatform() { return kWindowLayerDisplays; }

DisplayPresenterArray::DisplayPresenterArray(const DisplayPresenterPlatform* platform)
    : m_Platform(platform != nullptr ? platform : &kWindowLayerDisplays), m_Presenters(kMemDynamicArray)
{
}

void DisplayPresenterArray::Resize()
{
    const int count = m_Platform->displayCount != nullptr ? m_Platform->displayCount() : 0;
    const size_t wanted = count > 0 ? size_t(count) : 0;
    // With 3 slots and a count of 1, slots 1 and 2 are closed here before the resize drops them;
    // dropping them alone would leak their contexts.
    for (size_t i = wanted; i < m_Presenters.size(); ++i)
        m_Platform->close(m_Presenters[i]);
    m_Presenters.resize_initialized(wanted, GLDisplayOutput());
}

void DisplayPresenterArray::Clear()
{
    for (GLDisplayOutput& presenter : m_Presenters)
        m_Platform->close(presenter);
    m_Presenters.clear();
    m_Presenters.shrink_to_fit();
}

bool DisplayPresenterArray::OpenDisplayContext(int index)
{
    if (index < 0 || size_t(index) >= m_Presenters.size())
        return false;
    const DisplayRecord* record = m_Platform->displayRecordAt(index);
    if (record == nullptr || record->primary || !record->connected)
        return false;
    return m_Platform->open(m_Presenters[size_t(index)], *record, index);
}

bool DisplayPresenterArray::ActivateDisplay(GfxDeviceGLES& device, int index)
{
    if (index < 0 || size_t(index) >= m_Presenters.size())
        return false;
    GLDisplayOutput& presenter = m_Presenters[size_t(index)];
    // A slot exists even for a display that was not opened; its null window leaves the device's
    // context and viewport unchanged.
    if (presenter.window == nullptr)
        return false;
    device.SetActiveContext(presenter.context);
    device.SetViewport(RectInt(0, 0, presenter.width, presenter.height));
    return true;
}

bool DisplayPresenterArray::PresentAll()
{
    bool presented = false;
    for (GLDisplayOutput& presenter : m_Presenters)
    {
        if (presenter.window == nullptr)
            continue;
        // A presenter whose activation failed has still swapped, but does not count.
        presented |= m_Platform->present(presenter);
    }
    // Presenting a slot makes its own context current, so the master has to be made current again
    // before further rendering.
    if (presented && m_Platform->activateMaster != nullptr)
        m_Platform->activateMaster();
    return presented;
}
} // namespace morix
