/*
 * Turns the GLSL text of one vertex or fragment stage into SPIR-V words through glslang's library.
 * A compile parses the text, links it as a program of a single stage, assigns the bindings and
 * locations the text leaves open, and generates the module; a step that fails ends it with the
 * step's messages appended to the log. One process-wide lock is held from before glslang's start
 * to the end of the compile, so callers on several threads wait for each other.
 */
#include "Tools/ShaderBlobPacker/GlslangStageCompiler.h"

#include <mutex>

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <glslang/build_info.h>

namespace morix
{
namespace
{
// Two steps are needed: the outer macro expands its argument first, so that # turns the version's
// number and not the name GLSLANG_VERSION_MAJOR into text.
#define MORIX_GLSLANG_STRING2(x) #x
#define MORIX_GLSLANG_STRING(x) MORIX_GLSLANG_STRING2(x)
constexpr char kCompilerVersion[] = "glslang " MORIX_GLSLANG_STRING(GLSLANG_VERSION_MAJOR) "." MORIX_GLSLANG_STRING(
    GLSLANG_VERSION_MINOR) "." MORIX_GLSLANG_STRING(GLSLANG_VERSION_PATCH) GLSLANG_VERSION_FLAVOR;

// glslang's process-wide tables are built on first use and shared by every compile after it.
std::mutex& CompilerLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

const char* GlslangCompilerVersion() { return kCompilerVersion; }

bool CompileGlslangStage(const GlslangStageOptions& options, const std::string& text, std::vector<uint32_t>& words, std::string& log)
{
    words.clear();
    std::lock_guard<std::mutex> guard(CompilerLock());
    // Runs once; a failed start is remembered too, so later calls return false without trying
    // again.
    static const bool started = glslang::InitializeProcess();
    if (!started)
    {
        log += "glslang cannot start\n";
        return false;
    }
    const EShLanguage language = options.fragment ? EShLangFragment : EShLangVertex;
    glslang::TShader shader(language);
    const char* const strings[] = {text.c_str()};
    const int lengths[] = {int(text.size())};
    const char* const names[] = {options.sourceName};
    shader.setStringsWithLengthsAndNames(strings, lengths, names, 1);
    shader.setPreamble("");
    for (int resource = 0; resource < glslang::EResCount; ++resource)
        shader.setShiftBinding(glslang::TResourceType(resource), 0);
    // The shift is added to a resource's binding: with uniformBlockBase 16, the loose uniforms'
    // block, set to binding 0 below, ends up at 16.
    shader.setShiftBinding(glslang::EResUbo, options.uniformBlockBase);
    shader.setShiftBinding(glslang::EResTexture, options.samplerBase);
    shader.setShiftBinding(glslang::EResSampler, options.samplerBase);
    shader.setNoStorageFormat(false);
    shader.setResourceSetBinding({});
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
    shader.setUniformLocationBase(0);
    shader.setGlobalUniformBlockName(options.defaultBlock);
    shader.setGlobalUniformSet(0);
    shader.setGlobalUniformBinding(0);
    shader.setEnvInputVulkanRulesRelaxed();
    shader.setNanMinMaxClamp(false);
    shader.setEnvInput(glslang::EShSourceGlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    const EShMessages messages = EShMessages(EShMsgSpvRules | EShMsgVulkanRules);
    if (!shader.parse(GetDefaultResources(), 100, false, messages))
    {
        log += std::string(options.sourceName) + "\n" + shader.getInfoLog() + shader.getInfoDebugLog();
        return false;
    }
    // Declared after the shader, so it is destroyed before it: glslang requires a linked program
    // to go before the shaders it holds.
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages) || !program.mapIO())
    {
        log += std::string(options.sourceName) + "\n" + program.getInfoLog() + program.getInfoDebugLog();
        return false;
    }
    // The validator's settings: the optimizer allowed (it runs only for HLSL or -Os), no debug
    // information beyond names.
    glslang::SpvOptions spvOptions;
    spvOptions.disableOptimizer = false;
    spv::SpvBuildLogger logger;
    glslang::GlslangToSpv(*program.getIntermediate(language), words, &logger, &spvOptions);
    if (words.empty())
    {
        log += std::string(options.sourceName) + "\n" + logger.getAllMessages();
        return false;
    }
    return true;
}
} // namespace morix
