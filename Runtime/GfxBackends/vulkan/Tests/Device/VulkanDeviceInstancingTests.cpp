// Instanced draws through the main Vulkan device on lavapipe, under the validation layer, as the
// instanced draws of the renderers make them: a program whose per-instance array ("MorixInstancing"
// block, compiled with two elements) gets the instance count of the instancing analysis when it is
// made, its instancing buffer resized for the batch, filled with one world matrix and colour per
// instance, and drawn in one or several draws, each from its base instance
// ("morix_BaseInstanceID") on. The reference places each instance's square on the CPU from its own
// matrix: every square sits on whole pixels, so the coverage is that of the rectangle; colours are
// k / 255, tolerance 0.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ConstantBufferSet.h"
#include "Runtime/GfxBackends/vulkan/Buffers/GraphicsBuffer.h"
#include "Runtime/GfxBackends/vulkan/Tests/Device/DevicePictureSupport.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Programs/InstancingSupport.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;
using test::kPictureSize;
using test::PictureMatrix;

// Per instance a world matrix and a colour, indexed by the draw's base instance plus the
// instance index, as the engine's instanced programs read them.
const char* const kInstancedBody = "#ifdef VERTEX\n"
                                   "struct InstanceData\n"
                                   "{\n"
                                   "    mat4 morix_ObjectToWorldArray;\n"
                                   "    vec4 _Color;\n"
                                   "};\n"
                                   "layout(std140) uniform MorixInstancing_PerDraw0\n"
                                   "{\n"
                                   "    InstanceData morix_Instances[2];\n"
                                   "};\n"
                                   "uniform float morix_BaseInstanceID;\n"
                                   "uniform mat4 morix_MatrixVP;\n"
                                   "in vec4 in_POSITION0;\n"
                                   "out vec4 vs_COLOR0;\n"
                                   "void main()\n"
                                   "{\n"
                                   "    int instance = int(morix_BaseInstanceID) + gl_InstanceID;\n"
                                   "    gl_Position = morix_MatrixVP * (morix_Instances[instance].morix_ObjectToWorldArray * in_POSITION0);\n"
                                   "    vs_COLOR0 = morix_Instances[instance]._Color;\n"
                                   "}\n"
                                   "#endif\n"
                                   "#ifdef FRAGMENT\n"
                                   "precision highp float;\n"
                                   "in vec4 vs_COLOR0;\n"
                                   "out vec4 SV_Target0;\n"
                                   "void main()\n{\n    SV_Target0 = vs_COLOR0;\n}\n"
                                   "#endif\n";

// std140: a column-major mat4 and a vec4 per element; two elements as compiled.
constexpr uint32_t kInstanceStride = 80;
constexpr uint32_t kCompiledBlockSize = 2 * kInstanceStride;
// What the rendering layer's analysis would answer for the program; more than any batch here.
constexpr int32_t kAnalysedInstances = 16;
int32_t AnalysedInstances(const GpuProgramParameters&) { return kAnalysedInstances; }

// The unit square's half, in clip units: 4 pixels of the 64.
constexpr double kHalf = 0.125;

struct Instance
{
    PictureMatrix world;
    GLTestColor color;
};

// Instance i in column i % 4 and row i / 4 of a grid, every other one a quarter wider; all edges
// on whole pixels (multiples of 1 / 32 in clip space).
std::vector<Instance> GridInstances(int count)
{
    std::vector<Instance> instances;
    for (int i = 0; i < count; ++i)
    {
        Instance instance;
        instance.world = PictureMatrix::Translation(-0.75 + 0.5 * (i % 4), -0.5 + 0.75 * (i / 4), 0);
        instance.world.m[0] = 1.0 + 0.25 * (i % 2);
        instance.color = GLTestColor{uint8_t(20 + 30 * i), uint8_t(220 - 25 * i), uint8_t(60 + 17 * i), 255};
        instances.push_back(instance);
    }
    return instances;
}

// Each instance's square through its matrix and the projection in Vulkan's conventions; pixel
// centres inside the rectangle take its colour (rows in OpenGL's order, as read-back gives them).
GLTestImage ExpectedInstances(const std::vector<Instance>& instances, const PictureMatrix& projection)
{
    GLTestImage image(kPictureSize, kPictureSize, GLTestColor{0, 0, 0, 0});
    for (const Instance& instance : instances)
    {
        const PictureMatrix transform = test::VulkanConventionProjection(projection) * instance.world;
        const test::PicturePoint low = test::ToFramebuffer(transform.Apply({-kHalf, -kHalf, 0, 1}));
        const test::PicturePoint high = test::ToFramebuffer(transform.Apply({kHalf, kHalf, 0, 1}));
        for (int y = 0; y < kPictureSize; ++y)
            for (int x = 0; x < kPictureSize; ++x)
            {
                const double cx = x + 0.5, cy = y + 0.5;
                const bool inside = cx > std::min(low.x, high.x) && cx < std::max(low.x, high.x) && cy > std::min(low.y, high.y) &&
                                    cy < std::max(low.y, high.y);
                if (inside)
                    image.Set(x, kPictureSize - 1 - y, instance.color);
            }
    }
    return image;
}

class VulkanDeviceInstancingTest : public test::VulkanPictureTest
{
protected:
    void SetUp() override
    {
        m_SavedHooks = GetInstancingSupportHooks();
        SetInstancingSupportHooks(&m_Hooks);
        test::VulkanPictureTest::SetUp();
    }
    void TearDown() override
    {
        test::VulkanPictureTest::TearDown();
        SetInstancingSupportHooks(m_SavedHooks);
    }

    // The instances drawn in draws of the given counts (each from the sum of the counts before
    // it), the instancing buffer resized for all of them as the renderers' batches do. With a
    // first instance, one indirect draw of the first count whose arguments carry it, from base
    // instance 0 as indirect draws are made.
    GLTestImage DrawInstances(const std::vector<Instance>& instances, std::vector<uint32_t> drawCounts, const PictureMatrix& projection,
                              int firstInstance = -1)
    {
        GLTestImage image(kPictureSize, kPictureSize);
        GpuProgramCreateInfo info;
        info.flags |= kGpuProgramCreateInstancingPatch;
        GpuProgramVK* program = MakeProgram(kInstancedBody, info);
        if (program == nullptr || info.layout == nullptr)
            return image;
        const int32_t blockName = ShaderPropertyNameToID("MorixInstancing_PerDraw0");
        // The layout as the packer's records give it: the per-instance array is a structure
        // parameter of the instancing buffer, as compiled.
        bool declared = false;
        for (const ConstantBufferInfo& buffer : info.layout->constantBuffers)
            if (buffer.name == blockName)
                declared = buffer.size == int32_t(kCompiledBlockSize) && buffer.structs.size() == 1 && buffer.structs[0].arraySize == 2 &&
                           buffer.structs[0].structSize == int32_t(kInstanceStride);
        EXPECT_TRUE(declared);

        BeginPicture(GfxDepthState{1, kGfxCompareLessEqual});
        SetCamera(PictureMatrix(), projection);
        Bind(*program, info, Values(*info.layout, 0));

        const uint64_t declaredKey = MakeConstantBufferKey(blockName, kCompiledBlockSize);
        const uint64_t batchKey = MakeConstantBufferKey(blockName, uint32_t(instances.size()) * kInstanceStride);
        m_Gfx->ResizeInstancingBuffers(&declaredKey, &batchKey, 1, int(instances.size()));
        void* block = nullptr;
        const size_t size = size_t(instances.size()) * kInstanceStride;
        m_Gfx->BeginConstantBufferWrites(&block, &batchKey, &size, 1);
        EXPECT_NE(block, nullptr);
        if (block == nullptr)
            return image;
        for (size_t i = 0; i < instances.size(); ++i)
        {
            float element[20];
            for (int k = 0; k < 16; ++k)
                element[k] = float(instances[i].world.m[k]);
            const GLTestColor c = instances[i].color;
            const float color[4] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
            std::memcpy(element + 16, color, sizeof(color));
            std::memcpy(static_cast<uint8_t*>(block) + i * kInstanceStride, element, sizeof(element));
        }
        JobGroupHandle none;
        m_Gfx->EndConstantBufferWrites(none, &block, &batchKey, &size, 1);

        const std::vector<float> square = {float(-kHalf), float(-kHalf), 0, 1, float(kHalf), float(-kHalf), 0, 1,
                                           float(-kHalf), float(kHalf),  0, 1, float(kHalf), float(kHalf),  0, 1};
        GfxBuffer* buffer = MakeVertexBuffer(square, 4);
        if (buffer == nullptr)
            return image;
        GfxBuffer* streams[1] = {buffer};
        const int strides[1] = {16};
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangleStrip;
        range.vertexCount = 4;
        VertexDeclaration* declaration = m_Gfx->GetVertexDeclaration(test::FloatChannels({{0, 4}}));
        if (firstInstance >= 0)
        {
            // Vertex count, instance count, first vertex, first instance.
            const uint32_t arguments[4] = {4, drawCounts[0], 0, uint32_t(firstInstance)};
            GfxBufferDesc argumentsDesc;
            argumentsDesc.size = sizeof(arguments);
            argumentsDesc.target = kGraphicsBufferIndirectArguments;
            argumentsDesc.stride = 4;
            argumentsDesc.reserved = int32_t(m_Gfx->NewBufferID());
            GfxBuffer* argumentBuffer = m_Gfx->CreateBuffer(argumentsDesc, arguments);
            EXPECT_NE(argumentBuffer, nullptr);
            if (argumentBuffer == nullptr)
                return image;
            m_Buffers.push_back(argumentBuffer);
            const std::vector<uint8_t> values = Values(*info.layout, 0.0f);
            m_Gfx->ApplyShaderValues(values.data(), values.size());
            m_Gfx->DrawBuffersIndirect(nullptr, streams, strides, 1, declaration, 0, kPrimitiveTriangleStrip, argumentBuffer, 0);
            drawCounts.clear();
        }
        uint32_t base = 0;
        for (uint32_t count : drawCounts)
        {
            // As the renderers hand it over: the base plus a half, so that truncation is safe.
            const std::vector<uint8_t> values = Values(*info.layout, float(base) + 0.5f);
            m_Gfx->ApplyShaderValues(values.data(), values.size());
            m_Gfx->DrawBuffers(nullptr, streams, strides, 1, &range, 1, declaration, int(count));
            base += count;
        }
        m_Gfx->ResizeInstancingBuffers(&batchKey, &declaredKey, 1, 0);
        return ReadBack();
    }

    std::vector<uint8_t> Values(const GpuProgramParameters& layout, float baseInstance)
    {
        const Matrix4x4f& viewProjection = m_Gfx->GetBuiltinParamValues().GetMatrix(kShaderMatViewProj);
        return test::PictureValueStream::Make(layout, {{"morix_MatrixVP", std::vector<float>(viewProjection.GetPtr(), viewProjection.GetPtr() + 16)},
                                                       {"morix_BaseInstanceID", {baseInstance}}});
    }

    InstancingSupportHooks m_Hooks{nullptr, &AnalysedInstances};
    const InstancingSupportHooks* m_SavedHooks = nullptr;
};

struct InstancingCase
{
    const char* name;
    int instances;
    std::vector<uint32_t> drawCounts;
};

TEST_F(VulkanDeviceInstancingTest, EveryInstanceIsDrawnWithItsOwnMatrixAndColourInOneDrawOrSeveral)
{
    // A batch longer than the two elements compiled; one split over draws with base instances
    // 0, 4 and 5 (the renderers split a batch when the mesh changes or the limit is reached).
    const InstancingCase cases[] = {
        {"one draw", 7, {7}},
        {"three draws", 7, {4, 1, 2}},
    };
    const PictureMatrix projection;
    for (const InstancingCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<Instance> instances = GridInstances(c.instances);
        const GLTestImage expected = ExpectedInstances(instances, projection);
        const GLTestImage drawn = DrawInstances(instances, c.drawCounts, projection);
        EXPECT_TRUE(test::ImagesMatch(drawn, expected, 0, ImageName(std::string(c.name) == "one draw" ? "one" : "split")));
        // Instance i is centred on (8 + 16 (i % 4), 16 + 24 (i / 4)) in read-back order: the last
        // one (past the compiled array) in its own colour, the odd ones a pixel wider each side,
        // nothing between the squares.
        EXPECT_EQ(drawn.At(41, 41).r, instances.back().color.r);
        EXPECT_EQ(drawn.At(28, 16).g, instances[1].color.g);
        EXPECT_EQ(drawn.At(14, 16).a, 0);
    }
}

// An indirect draw whose arguments start at instance 3 indexes the per-instance data from 0, as
// OpenGL's gl_InstanceID does: Vulkan's instance index starts at the first instance, and the
// programs count from it. A device without draw parameters gets programs that read the first
// instance as 0: they index from the first instance, instances 3..6 (direct draws, whose first
// instance is 0, are the same either way).
TEST_F(VulkanDeviceInstancingTest, AnIndirectDrawFromFirstInstanceThreeIndexesItsInstancesFromZero)
{
    const std::vector<Instance> instances = GridInstances(7);
    const PictureMatrix projection;
    struct Case
    {
        const char* name;
        bool drawParameters;
        size_t firstDrawn;
    };
    for (const Case& c : {Case{"draw parameters", true, 0}, Case{"no draw parameters", false, 3}})
    {
        SCOPED_TRACE(c.name);
        GraphicsCapabilitiesInstance().vkShaderDrawParameters = c.drawParameters;
        const std::vector<Instance> drawnInstances(instances.begin() + c.firstDrawn, instances.begin() + c.firstDrawn + 4);
        const GLTestImage drawn = DrawInstances(instances, {4}, projection, 3);
        EXPECT_TRUE(test::ImagesMatch(drawn, ExpectedInstances(drawnInstances, projection), 0, ImageName(c.drawParameters ? "indirect" : "fallback")));
        const GLTestImage direct = DrawInstances(instances, {4, 3}, projection);
        EXPECT_TRUE(test::ImagesMatch(direct, ExpectedInstances(instances, projection), 0, ImageName("direct")));
    }
    // Instance 0's square at (8, 16) in its own colour, the second row (instances 4..6) empty.
    GraphicsCapabilitiesInstance().vkShaderDrawParameters = true;
    const GLTestImage drawn = DrawInstances(instances, {4}, projection, 3);
    EXPECT_EQ(drawn.At(8, 16).r, instances[0].color.r);
    EXPECT_EQ(drawn.At(8, 40).a, 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
