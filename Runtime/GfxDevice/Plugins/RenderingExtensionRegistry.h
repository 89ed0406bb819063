#pragma once
// RenderingExtensionRegistry: the rendering extensions native plug-ins register, with the
// shader keywords they claim, the program stages and the program types they cover. Program
// choice asks it whether a keyword set needs an extension's variant. No plug-in of this build
// registers one, so the registry answers false until one does.
//
// Threads: registration on the main thread before rendering; queries from any thread.

#include <cstdint>

namespace morix
{
class ShaderKeywordSet;

class RenderingExtensionRegistry
{
public:
    // True when the set shares a keyword with the extensions' keywords.
    static bool SharesKeyword(const ShaderKeywordSet& keywords);
    static bool CoversStage(int32_t stage);
    static bool CoversProgramType(int32_t programType);
    static bool HasExtensions();
};
} // namespace morix
