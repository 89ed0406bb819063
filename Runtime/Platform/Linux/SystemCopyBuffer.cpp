/*
 * Moves clipboard text through SDL, copying it into an engine string before the buffer that was
 * handed out is freed.
 */
#include "Runtime/Platform/Linux/SystemCopyBuffer.h"

#include "Runtime/Platform/Linux/SdlWrappers.h"

namespace morix
{
String GetSystemCopyBuffer()
{
    char* text = GetClipboardText();
    String copy(kMemString);
    if (text != nullptr)
    {
        copy = text;
        FreeSdlMemory(text);
    }
    return copy;
}

void SetSystemCopyBuffer(const String& text) { SetClipboardText(text.c_str()); }
} // namespace morix
