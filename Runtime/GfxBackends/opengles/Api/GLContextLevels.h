#pragma once
// The OpenGL versions of the flavour-and-version levels (GLContextLevel): the table the
// capability set-up reads and the window contexts ask for.

#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"

namespace morix
{
struct GLContextVersion
{
    int major;
    int minor;
};
// Level 0 and numbers outside the table give {0, 0}.
GLContextVersion GetGLContextLevelVersion(GLContextLevel level);
// Levels 1 to 4 for OpenGL ES, 5 to 12 for core; the first match, 0 when none.
GLContextLevel FindGLContextLevel(int major, int minor, bool openGLES);
} // namespace morix
