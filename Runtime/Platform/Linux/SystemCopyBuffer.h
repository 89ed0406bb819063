#pragma once
// The system clipboard as text, through the window layer. Main thread (SDL's rule).

#include "Foundation/Strings/String.h"

namespace morix
{
// The clipboard text copied into a new String; empty when there is none.
String GetSystemCopyBuffer();
void SetSystemCopyBuffer(const String& text);
} // namespace morix
