#pragma once
// GpuProgramGLSL: the OpenGL back end's program (stage kind 6). Construction cuts the combined
// GLSL text into its stage texts, patches them for the driver, compiles and links them into one
// GL program with the engine's vertex attribute names bound, and reflects it into a fresh
// parameter layout of the create info. A text with the instancing guard line keeps its stage
// texts, so that further GL programs ("variants") can be linked for other instancing array
// sizes; variants stay sorted by size, the base variant (size 0) first.
//
// Before a draw the device walks the pass's parameter values into the program
// (ApplyParameters: plain uniforms into the UniformCache, constant-buffer values into the
// device's constant buffers) and then applies the variant, which sends the uniforms changed
// since that variant's last upload.
//
// Threads: made, used and destroyed on the thread that drives the OpenGL device, with its
// context current.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/GfxBackends/opengles/Api/GLTypes.h"
#include "Runtime/GfxBackends/opengles/Programs/GLSLParameterValues.h"
#include "Runtime/GfxBackends/opengles/Programs/GLSLReflection.h"
#include "Runtime/GfxBackends/opengles/Programs/GLSLSourcePatch.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"

namespace morix
{
class ConstantBufferSetGLES;
class DeviceStateGLES;
class GfxDevice;
class GLApi;
class GpuProgramParameters;
struct GraphicsCapabilities;
struct GraphicsCapabilitiesGL;
struct GpuProgramCreateInfo;

// What a program is made against: the device's GL API object, state record and constant
// buffers (null where a test has none), and the device that receives texture bindings.
struct GLSLProgramContext
{
    GLApi* api = nullptr;
    DeviceStateGLES* state = nullptr;
    ConstantBufferSetGLES* constantBuffers = nullptr;
    GfxDevice* device = nullptr;
};

struct GLSLVariant
{
    int32_t instancingArraySize = 0;
    GLuint program = 0;
    uint64_t lastUploadStamp = 0;
    GLSLLocationArray locations;
    BuiltinMatrixValues builtinValues;
};

// Engine primitive kinds a geometry stage may expect.
enum GLSLGeometryInput : int32_t
{
    kGLSLGeometryTriangles = 0,
    kGLSLGeometryTriangleStrip = 1,
    kGLSLGeometryLines = 3,
    kGLSLGeometryLineStrip = 4,
    kGLSLGeometryPoints = 5,
};

// Compiles and links the stage texts (empty: no such stage). False when a stage is not
// supported, fails to compile, or the program fails to link; no shader object outlives it.
bool CreateGLSLProgram(GLApi& api, GLuint& program, const GLSLStageTexts& texts, uint32_t& vertexChannelMask, int32_t contextInstanceId);
// The compiled fragment shader with its default precision and vendor define, 0 on failure.
GLuint PrepareFragmentShader(GLApi& api, const String& text);
// Binds every engine attribute name the vertex text holds to consecutive locations from 0.
// False, with the mask unwritten, when there are more than the driver's attribute count.
bool BindAttributeLocations(GLApi& api, const String& vertexText, GLuint program, uint32_t& vertexChannelMask);

class GpuProgramGLSL final : public GpuProgram
{
public:
    GpuProgramGLSL(const GLSLProgramContext& context, const char* text, size_t length, GpuProgramCreateInfo& createInfo);
    ~GpuProgramGLSL() override;

    bool CreateFromSource(const String& text, uint32_t& vertexChannelMask);
    bool SelectInstancingVariant(int32_t arraySize);
    void ApplyInstancingVariant(uint64_t stamp, const GpuProgramParameters& params, int32_t arraySize);
    // Walks a parameter value stream of size bytes (see GLSLParameterValues.cpp). The full flag
    // also assigns the constant buffers' binding slots. False when the walk stopped early.
    bool ApplyParameters(uint64_t stamp, const GpuProgramParameters& params, const uint8_t* stream, size_t size, bool full);
    void SetDebugName(const char* name);
    void ReleasePrograms();

    bool HasVariants() const { return !m_Variants.empty(); }
    size_t GetVariantCount() const { return m_Variants.size(); }
    const GLSLVariant& GetVariant(size_t index) const { return m_Variants[index]; }
    const GLSLVariant& GetCurrentVariant() const { return m_Variants[m_CurrentVariant]; }
    // Records a per-draw matrix for the current variant; false when its uniform already holds it.
    bool StoreBuiltinMatrix(int slot, const float* matrix) { return m_Variants[m_CurrentVariant].builtinValues.Store(slot, matrix); }
    GLuint GetCurrentProgram() const { return m_Variants.empty() ? 0 : m_Variants[m_CurrentVariant].program; }
    bool HasStage(int stage) const { return stage >= 0 && stage < kGLSLStageCount && m_StagePresent[stage]; }
    bool HasTessellation() const { return m_StagePresent[kGLSLStageHull] || m_StagePresent[kGLSLStageDomain]; }
    int32_t GetGeometryInput() const { return m_GeometryInput; }
    // The vertex channels the program's attribute names feed, -1 when binding them failed.
    uint32_t GetVertexChannelMask() const { return m_VertexChannelMask; }
    uint32_t GetClipDistanceMask() const { return m_ClipDistanceMask; }
    bool KeepsStageTexts() const { return !m_KeptTexts.texts[kGLSLStageVertex].empty(); }
    const UniformCache& GetUniformCache() const { return m_UniformCache; }
    UniformCache& GetUniformCache() { return m_UniformCache; }
    const GLSLProgramContext& GetContext() const { return m_Context; }

private:
    GLSLProgramContext m_Context;
    dynamic_array<GLSLVariant> m_Variants{kMemGfxDevice};
    uint32_t m_CurrentVariant = 0;
    GLSLStageTexts m_KeptTexts;
    int64_t m_GuardPositions[kGLSLStageCount] = {-1, -1, -1, -1, -1};
    String m_DebugName{kMemGfxDevice};
    UniformIndexTable* m_IndexTable = nullptr;
    bool m_StagePresent[kGLSLStageCount] = {};
    int32_t m_GeometryInput = kGLSLGeometryTriangles;
    int32_t m_PatchVertices = 0;
    UniformCache m_UniformCache;
    PlainValuePlan m_ValuePlan;
    uint32_t m_ClipDistanceMask = 0;
    uint32_t m_VertexChannelMask = 0;
};

// The GL back end's program maker for program types 2 to 8 (installed through the program
// creation hooks of the graphics assets): a program over the live OpenGL device.
GpuProgram* CreateGpuProgramGLSL(GpuProgramType type, const uint8_t* code, size_t codeSize, GpuProgramCreateInfo& createInfo);
// The program types the context level's program kinds allow, as the device layer's
// capability list that program creation consults.
void PublishGLSLProgramTypes(GraphicsCapabilities& caps, const GraphicsCapabilitiesGL& glCaps);
void SetCurrentGLSLProgramContext(const GLSLProgramContext* context);
const GLSLProgramContext* GetCurrentGLSLProgramContext();
} // namespace morix
