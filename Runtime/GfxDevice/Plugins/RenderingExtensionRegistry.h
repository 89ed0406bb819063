#pragma once
// RenderingExtensionRegistry: what the program choice asks of the shader-compiler-extension
// plug-ins (ShaderCompilerExtensionPlugins.h): whether a keyword set meets the keywords they
// reserved, whether a stage is one they pick programs for (mask B) and whether a program type
// is one they create (mask A). Without such a plug-in every query answers false.
//
// Threads: any thread.

#include <cstdint>

namespace morix
{
class ShaderKeywordBits;

class RenderingExtensionRegistry
{
public:
    static bool SharesKeyword(const ShaderKeywordBits& keywords);
    static bool CoversStage(int32_t stage);
    static bool CoversProgramType(int32_t programType);
    static bool HasExtensions();
};
} // namespace morix
