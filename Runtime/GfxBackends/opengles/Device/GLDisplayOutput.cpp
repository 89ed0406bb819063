/*
 * Opens, swaps and closes the window and context of one extra display. Open returns at once for a
 * slot that already has a window, and Close hands the context to DestroyGraphicsContext, which
 * also nulls the pointer held here.
 */
#include "Runtime/GfxBackends/opengles/Device/GLDisplayOutput.h"

#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Device/GLWindowContexts.h"

namespace morix
{
bool GLDisplayOutput::Open(const DisplayRecord& record, int index)
{
    if (window != nullptr)
        return true;
    width = record.renderingWidth;
    height = record.renderingHeight;
    displayIndex = index;
    window = CreateDisplayWindow("", width, height, index, index != 0);
    if (window == nullptr)
        return false;
    context = CreateContextForWindow(window);
    return context != nullptr;
}

bool GLDisplayOutput::Present()
{
    if (window == nullptr || context == nullptr)
        return false;
    // This leaves the output's context current; DisplayPresenterArray::PresentAll goes back to the
    // master after its loop.
    const bool activated = context->MakeCurrent(false);
    SwapGLWindow(window);
    // The swap ended the driver's batch: it is held (GLBatchFences).
    if (GLApi* api = GLApi::GetCurrent(); activated && api != nullptr)
        api->AfterBatchEnd();
    return activated;
}

void GLDisplayOutput::Close()
{
    if (window != nullptr && context != nullptr)
        DestroyGraphicsContext(&context);
}

void GLDisplayOutput::Clear() { *this = GLDisplayOutput(); }
} // namespace morix
