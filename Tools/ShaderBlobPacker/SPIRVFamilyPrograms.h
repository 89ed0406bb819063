#pragma once
// The Vulkan family of the GLSL programs the OpenGL families carry: the same body after a
// Vulkan prelude ("#version 450" and the MORIX_* macros), each stage compiled by glslang
// (GlslangStageCompiler.h) for Vulkan 1.0 with relaxed rules (loose uniforms gather in one default uniform
// block per stage, "VGlobals" at set 0 binding 0 and "FGlobals" at binding 1; samplers are
// numbered from 2 for the vertex stage and from 16 for the fragment stage, so no two bindings
// of set 0 collide), checked by spirv-val's library, packed as SMOL-V without debug instructions (but for
// the names of "MorixInstancing" blocks, by which program creation finds the per-instance array
// it sizes) into a program blob (flags word, five offset/size pairs, the streams), and described by the
// parameter records the sub-program entry carries (constant buffers with member offsets,
// constant-buffer and texture binding words, vertex channel locations), read from the
// modules' own decorations.
//
// The fragment stage's inputs take the locations of the vertex stage's outputs of the same
// name (glslang numbers each stage's lacking locations on its own).
//
//     SPIRVProgram program;
//     if (!CompileSPIRVProgram(variant.body, program, log)) ... report log
//     entries.push_back(EncodeShaderBlobEntry(MakeSPIRVProgramEntry(program, variant.keywords)));
//
// Threads: any.

#include <cstdint>
#include <string>
#include <vector>

#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
// The program type of the entries and the blob platform of the family.
constexpr uint32_t kSPIRVGpuProgramType = 25;
constexpr uint32_t kSPIRVBlobPlatform = 18;

enum class SPIRVStage
{
    Vertex = 0,
    Fragment = 1,
};

// The text before the body for one stage: the version, the stage's define and the macros.
std::string GetSPIRVPrelude(SPIRVStage stage);
// What glslang compiles for one stage: the prelude, then the body, whose gl_InstanceID tokens
// the vertex stage reads as MORIX_INSTANCE_ID (counted from the draw's first instance, as
// OpenGL counts it, where Vulkan's gl_InstanceIndex starts at the first instance).
std::string SPIRVStageText(const std::string& body, SPIRVStage stage);

// One stage's module as glslang made it (debug instructions kept) and checked.
bool CompileSPIRVStage(const std::string& body, SPIRVStage stage, std::vector<uint32_t>& words, std::string& log);

// spirv-val's verdict for Vulkan 1.0 (its library's); its messages in log when the module is invalid.
bool ValidateSPIRVModule(const std::vector<uint32_t>& words, std::string& log);

struct SPIRVMemberDesc
{
    std::string name;
    uint32_t offset = 0;
    // 0 float, 1 int, 2 bool, 5 unsigned int.
    uint32_t type = 0;
    uint32_t rowCount = 1;
    uint32_t columnCount = 1;
    bool isMatrix = false;
    uint32_t arraySize = 0;
};

// An array of structures in a block (the per-instance data of an instancing block): its byte
// offset in the block, element count and stride; the members' offsets are within one element.
struct SPIRVStructDesc
{
    std::string name;
    uint32_t offset = 0;
    uint32_t arraySize = 0;
    uint32_t structSize = 0;
    std::vector<SPIRVMemberDesc> members;
};

struct SPIRVConstantBufferDesc
{
    std::string name;
    uint32_t size = 0;
    uint32_t bindingWord = 0;
    std::vector<SPIRVMemberDesc> members;
    std::vector<SPIRVStructDesc> structs;
};

struct SPIRVTextureDesc
{
    std::string name;
    uint32_t bindingWord = 0;
    // The engine's texture dimension: 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array.
    uint32_t dimension = 2;
};

// What the entry's records say of a program, from the decorations of its modules. Binding words
// carry the set in bits 16..22, the binding in bits 0..15 and the stages using the resource
// (bit 26 vertex, bit 27 fragment).
struct SPIRVProgramReflection
{
    std::vector<SPIRVConstantBufferDesc> constantBuffers;
    std::vector<SPIRVTextureDesc> textures;
    // Per vertex channel (position, normal, colour, uv 0..3, tangent), its input location or -1.
    int32_t vertexInputs[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

// Adds what one stage's module declares. False for a module the walk cannot read.
bool ReflectSPIRVModule(const std::vector<uint32_t>& words, SPIRVStage stage, SPIRVProgramReflection& reflection);

// Gives the fragment module's named inputs the locations of the vertex module's outputs of the
// same names; false when the two cannot be matched (an input the vertex stage lacks).
bool MatchSPIRVStageInterfaces(const std::vector<uint32_t>& vertex, std::vector<uint32_t>& fragment, std::string& log);

struct SPIRVProgram
{
    // The modules as compiled (with their names); stage 0 vertex, 1 fragment.
    std::vector<uint32_t> modules[2];
    SPIRVProgramReflection reflection;
    // The program blob: flags word, five offset/size pairs, the SMOL-V streams.
    std::vector<uint8_t> blob;
};

// Compiles, matches, checks, reflects and packs both stages of a GL-family program body.
bool CompileSPIRVProgram(const std::string& body, SPIRVProgram& program, std::string& log);

// The blob's flags word.
enum SPIRVProgramBlobFlags : uint32_t
{
    kSPIRVProgramBlobNoFlags = 0,
    // Bits 0 and 1: every pipeline of the program includes its fragment stage.
    kSPIRVProgramBlobFragmentAlways = 3,
    // Bit 2: the program needs the device's shaderClipDistance feature.
    kSPIRVProgramBlobNeedsClipDistance = 4,
};

// The blob of the given SMOL-V stage streams (vertex, fragment, hull, domain, geometry; empty =
// absent) under a flags word.
std::vector<uint8_t> BuildSPIRVProgramBlob(SPIRVProgramBlobFlags flags, const std::vector<std::vector<uint8_t>>& stages);

// The sub-program entry of the program (type 25): the blob as its code, the loose buffer
// (empty), one buffer per constant buffer (with its structure arrays), the constant-buffer bindings and textures as
// resources, the vertex channels as bindings (channel, 12 + location).
ShaderBlobEntryDesc MakeSPIRVProgramEntry(const SPIRVProgram& program, const std::vector<std::string>& keywords, uint32_t channels);

// PackGLSLPrograms adds the Vulkan family only in programs that turn it on (the builders of game
// data, at build time), so that tests packing GLSL programs do not pay for glslang. With a
// cache folder, the compiled modules of each body are kept there under a hash of the body and
// the prelude, and a body met again is read back instead of compiled (what was kept had passed
// spirv-val). Call before any packing; main thread.
// With collectStats, every packed stage is added to SMOL-V statistics that
// PrintSPIRVFamilyStats prints (the builders' --smol-stats).
void EnableSPIRVFamily(const std::string& cacheFolder, bool collectStats = false);
bool IsSPIRVFamilyEnabled();
void PrintSPIRVFamilyStats();

// The family's container of the variants, laid out as PackGLSLPrograms lays out each GL family
// (entry 2i the program, 2i + 1 an empty fragment entry). A variant that fails to compile gets
// an entry with no code (the device makes an inert program of it) and its log in failures.
ShaderBlobPlatform PackSPIRVPrograms(const std::vector<GLSLProgramVariant>& variants, std::vector<std::string>* failures = nullptr);
} // namespace morix
