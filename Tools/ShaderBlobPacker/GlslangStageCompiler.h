#pragma once
// One shader stage compiled from GLSL to SPIR-V inside this process by glslang's library, as
// glslang's validator compiles it with "-V --target-env vulkan1.0 -R --aml --amb --sdub <block>
// 0 0 --sub <stage> <blocks> --stb <stage> <samplers> --ssb <stage> <samplers>" (byte for byte
// the same module), without a process and glslang's built-in tables set up again per stage.
//
// Threads: any; compiles run one at a time.

#include <cstdint>
#include <string>
#include <vector>

namespace morix
{
struct GlslangStageOptions
{
    bool fragment = false;
    // The name the loose uniforms' block takes (set 0, binding 0).
    const char* defaultBlock = "";
    // First bindings of the stage's uniform blocks and of its samplers and textures.
    uint32_t uniformBlockBase = 0;
    uint32_t samplerBase = 0;
    // The name compile messages give the source.
    const char* sourceName = "";
};

// The module in words; false with glslang's messages in log when the text does not compile.
bool CompileGlslangStage(const GlslangStageOptions& options, const std::string& text, std::vector<uint32_t>& words, std::string& log);

// The compiler's name and version, which decide the modules it makes.
const char* GlslangCompilerVersion();
} // namespace morix
