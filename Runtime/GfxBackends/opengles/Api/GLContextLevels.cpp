/*
 * Maps context levels to OpenGL versions and back through one table indexed by the level, so the
 * order of its entries must follow the GLContextLevel values.
 */
#include "Runtime/GfxBackends/opengles/Api/GLContextLevels.h"

namespace morix
{
namespace
{
constexpr GLContextVersion kLevelVersions[] = {{0, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 1}, {3, 2}, {3, 3},
                                               {4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}};
constexpr int kLevelCount = sizeof(kLevelVersions) / sizeof(kLevelVersions[0]);
} // namespace

GLContextVersion GetGLContextLevelVersion(GLContextLevel level)
{
    if (level < 0 || level >= kLevelCount)
        return {0, 0};
    return kLevelVersions[level];
}

GLContextLevel FindGLContextLevel(int major, int minor, bool openGLES)
{
    // Searching one flavour keeps ES 3.2 at none instead of matching core level 5. ES 3.1 stands
    // at levels 3 and 4, and the lower one is returned.
    const int first = openGLES ? kGLContextLevelES20 : kGLContextLevelCore32;
    const int last = openGLES ? kGLContextLevelES31AEP : kGLContextLevelCore45;
    for (int level = first; level <= last; ++level)
    {
        if (kLevelVersions[level].major == major && kLevelVersions[level].minor == minor)
            return static_cast<GLContextLevel>(level);
    }
    return kGLContextLevelNone;
}
} // namespace morix
