#pragma once
// After bundle patching, the loaded assets whose state other systems derive from their
// references (renderers, materials, lightmap settings, GUI textures, particle systems and
// fonts, and classes derived from them) wake again with mode 0, so that they take up the
// patched objects they name. Classes this build does not register have no objects to wake.
//
// Main thread.

namespace morix
{
void RefreshAssetsAfterPatching();
} // namespace morix
