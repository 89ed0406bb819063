#include "Runtime/GfxBackends/opengles/Device/GLDisplayOutput.h"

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
    const bool activated = context->MakeCurrent(false);
    SwapGLWindow(window);
    return activated;
}

void GLDisplayOutput::Close()
{
    if (window != nullptr && context != nullptr)
        DestroyGraphicsContext(&context);
}

void GLDisplayOutput::Clear() { *this = GLDisplayOutput(); }
} // namespace morix
