// The order in which the GPU meets texture uploads and the frame's draws, read from a log of the
// recorded commands laid out in submission order (each submitted command buffer in turn, a
// secondary's commands where the primary executes it), and seen in the pixels: the copy that
// fills a new texture goes ahead of the draws the frame recorded before it, a copy into a
// texture that has an image keeps its place after them.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GfxBackends/vulkan/Tests/Device/DevicePictureSupport.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;
using test::kPictureSize;
using test::PictureMatrix;

// What a command buffer recorded, in order: draws and buffer-to-image copies numbered in the
// order they were recorded, and the secondaries it executes.
struct LoggedCommand
{
    enum Kind
    {
        kDraw,
        kCopy,
        kExecute,
    } kind;
    int number;
    std::vector<VkCommandBuffer> executed;
};

class SubmissionLog
{
public:
    SubmissionLog()
        : m_Begin(g_Vulkan.vkBeginCommandBuffer, &Begin)
        , m_Draw(g_Vulkan.vkCmdDraw, &Draw)
        , m_Copy(g_Vulkan.vkCmdCopyBufferToImage, &Copy)
        , m_Execute(g_Vulkan.vkCmdExecuteCommands, &Execute)
        , m_Submit(g_Vulkan.vkQueueSubmit, &Submit)
    {
        State() = LogState();
        State().begin = m_Begin.Original();
        State().draw = m_Draw.Original();
        State().copy = m_Copy.Original();
        State().execute = m_Execute.Original();
        State().submit = m_Submit.Original();
    }
    // The commands in the order the queue was given them: "D<n>" a draw, "C<n>" a copy.
    static const std::vector<std::string>& Executed() { return State().executed; }
    // Where the entry stands in the executed order; -1 when it never reached the queue.
    static int PositionOf(const std::string& entry)
    {
        const std::vector<std::string>& executed = State().executed;
        const auto found = std::find(executed.begin(), executed.end(), entry);
        return found == executed.end() ? -1 : int(found - executed.begin());
    }

private:
    struct LogState
    {
        std::map<VkCommandBuffer, std::vector<LoggedCommand>> recorded;
        std::vector<std::string> executed;
        int draws = 0;
        int copies = 0;
        PFN_vkBeginCommandBuffer begin = nullptr;
        PFN_vkCmdDraw draw = nullptr;
        PFN_vkCmdCopyBufferToImage copy = nullptr;
        PFN_vkCmdExecuteCommands execute = nullptr;
        PFN_vkQueueSubmit submit = nullptr;
    };
    static LogState& State()
    {
        static LogState state;
        return state;
    }
    static void Flatten(VkCommandBuffer commandBuffer, int depth)
    {
        if (depth > 4)
            return;
        for (const LoggedCommand& command : State().recorded[commandBuffer])
        {
            if (command.kind == LoggedCommand::kExecute)
                for (VkCommandBuffer secondary : command.executed)
                    Flatten(secondary, depth + 1);
            else
                State().executed.push_back((command.kind == LoggedCommand::kDraw ? "D" : "C") + std::to_string(command.number));
        }
    }
    static VkResult VKAPI_CALL Begin(VkCommandBuffer commandBuffer, const VkCommandBufferBeginInfo* info)
    {
        State().recorded[commandBuffer].clear();
        return State().begin(commandBuffer, info);
    }
    static void VKAPI_CALL Draw(VkCommandBuffer commandBuffer, uint32_t vertices, uint32_t instances, uint32_t firstVertex,
                                uint32_t firstInstance)
    {
        State().recorded[commandBuffer].push_back({LoggedCommand::kDraw, State().draws++, {}});
        State().draw(commandBuffer, vertices, instances, firstVertex, firstInstance);
    }
    static void VKAPI_CALL Copy(VkCommandBuffer commandBuffer, VkBuffer buffer, VkImage image, VkImageLayout layout, uint32_t count,
                                const VkBufferImageCopy* regions)
    {
        State().recorded[commandBuffer].push_back({LoggedCommand::kCopy, State().copies++, {}});
        State().copy(commandBuffer, buffer, image, layout, count, regions);
    }
    static void VKAPI_CALL Execute(VkCommandBuffer commandBuffer, uint32_t count, const VkCommandBuffer* secondaries)
    {
        State().recorded[commandBuffer].push_back(
            {LoggedCommand::kExecute, 0, std::vector<VkCommandBuffer>(secondaries, secondaries + count)});
        State().execute(commandBuffer, count, secondaries);
    }
    static VkResult VKAPI_CALL Submit(VkQueue queue, uint32_t count, const VkSubmitInfo* submits, VkFence fence)
    {
        for (uint32_t s = 0; s < count; ++s)
            for (uint32_t c = 0; c < submits[s].commandBufferCount; ++c)
                Flatten(submits[s].pCommandBuffers[c], 0);
        return State().submit(queue, count, submits, fence);
    }

    test::VulkanEntryPointOverride<PFN_vkBeginCommandBuffer> m_Begin;
    test::VulkanEntryPointOverride<PFN_vkCmdDraw> m_Draw;
    test::VulkanEntryPointOverride<PFN_vkCmdCopyBufferToImage> m_Copy;
    test::VulkanEntryPointOverride<PFN_vkCmdExecuteCommands> m_Execute;
    test::VulkanEntryPointOverride<PFN_vkQueueSubmit> m_Submit;
};

// _MainTex at the texture coordinates, point sampled.
const char* const kSampleBody = "#ifdef VERTEX\n"
                                "uniform mat4 morix_ObjectToWorld;\n"
                                "uniform mat4 morix_MatrixVP;\n"
                                "in vec4 in_POSITION0;\n"
                                "in vec4 in_TEXCOORD0;\n"
                                "out vec2 vs_TEXCOORD0;\n"
                                "void main()\n{\n    vs_TEXCOORD0 = in_TEXCOORD0.xy;\n"
                                "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * in_POSITION0);\n}\n"
                                "#endif\n"
                                "#ifdef FRAGMENT\n"
                                "precision highp float;\n"
                                "uniform sampler2D _MainTex;\n"
                                "in vec2 vs_TEXCOORD0;\n"
                                "out vec4 SV_Target0;\n"
                                "void main()\n{\n    SV_Target0 = texture(_MainTex, vs_TEXCOORD0);\n}\n"
                                "#endif\n";

class VulkanUploadOrderTest : public test::VulkanPictureTest
{
protected:
    void SetUp() override
    {
        test::VulkanPictureTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Program = MakeProgram(kSampleBody, m_Info);
        ASSERT_NE(m_Program, nullptr);
        ASSERT_NE(m_Info.layout, nullptr);
    }

    // One texel of the colour into the texture (made when it has no image yet).
    void Upload(TextureID texture, GLTestColor color)
    {
        const uint8_t texel[4] = {color.r, color.g, color.b, color.a};
        GfxTextureUpload upload;
        upload.format = GetGraphicsFormat(kTexFormatRGBA32, kTexColorSpaceLinear);
        upload.width = 1;
        upload.height = 1;
        upload.data = texel;
        upload.dataSize = 4;
        upload.imageSize = 4;
        m_Gfx->UploadTexture2D(texture, upload);
        GfxTextureParams params;
        params.filterMode = 0;
        m_Gfx->SetTextureParams(texture, params);
    }
    TextureID NewTexture()
    {
        const TextureID texture = m_Gfx->CreateTextureID();
        m_Textures.push_back(texture);
        return texture;
    }

    // Column band `band` of three (from the left), over the target's height, sampling the texture.
    void DrawBand(int band, TextureID texture)
    {
        Bind(*m_Program, m_Info, ValuesFor(texture));
        const float x0 = -1.0f + float(band) * 2.0f / 3.0f, x1 = x0 + 2.0f / 3.0f;
        Draw({x0, -1, 0, 1, 0, 0, x1, -1, 0, 1, 1, 0, x0, 1, 0, 1, 0, 1, x1, 1, 0, 1, 1, 1}, 6, kPrimitiveTriangleStrip,
             test::FloatChannels({{0, 4}, {3, 2}}));
    }
    std::vector<uint8_t> ValuesFor(TextureID texture)
    {
        const Matrix4x4f& viewProjection = m_Gfx->GetBuiltinParamValues().GetMatrix(kShaderMatViewProj);
        return test::PictureValueStream::Make(
            *m_Info.layout, {{"morix_MatrixVP", std::vector<float>(viewProjection.GetPtr(), viewProjection.GetPtr() + 16)}},
            {test::PictureTextureBinding(*m_Info.layout, "_MainTex", texture)});
    }

    GpuProgramCreateInfo m_Info;
    GpuProgramVK* m_Program = nullptr;
};

TEST_F(VulkanUploadOrderTest, ANewTexturesCopyGoesAheadOfTheFramesDrawsAReuploadAfterThem)
{
    constexpr GLTestColor kOld{10, 20, 30, 255};
    constexpr GLTestColor kFirst{200, 40, 0, 255};
    constexpr GLTestColor kSecond{0, 60, 220, 255};
    // A texture of an earlier frame, finished with.
    const TextureID old = NewTexture();
    Upload(old, kOld);
    m_Gfx->FinishRendering();

    SubmissionLog log;
    BeginPicture(GfxDepthState{0, kGfxCompareAlways});
    SetCamera(PictureMatrix(), PictureMatrix());
    m_Gfx->SetWorldMatrix(PictureMatrix().ToDevice());
    DrawBand(0, old); // D0
    const TextureID fresh = NewTexture();
    Upload(fresh, kFirst);  // C0: the texture has no image yet
    DrawBand(1, fresh);     // D1
    Upload(fresh, kSecond); // C1: into the image D1 samples
    DrawBand(2, fresh);     // D2
    const GLTestImage pixels = ReadBack();

    std::string order;
    for (const std::string& entry : SubmissionLog::Executed())
        order += entry + " ";
    SCOPED_TRACE("executed: " + order);
    for (const char* entry : {"C0", "C1", "D0", "D1", "D2"})
        ASSERT_GE(SubmissionLog::PositionOf(entry), 0) << entry << " reached the queue";
    EXPECT_LT(SubmissionLog::PositionOf("C0"), SubmissionLog::PositionOf("D0"))
        << "the new texture's copy runs before the frame's earlier draw";
    EXPECT_LT(SubmissionLog::PositionOf("D0"), SubmissionLog::PositionOf("D1"));
    EXPECT_LT(SubmissionLog::PositionOf("D1"), SubmissionLog::PositionOf("C1")) << "the re-upload waits for the draw before it";
    EXPECT_LT(SubmissionLog::PositionOf("C1"), SubmissionLog::PositionOf("D2"));

    // Each band shows what its texture held when the band was drawn.
    const GLTestColor expected[3] = {kOld, kFirst, kSecond};
    for (int band = 0; band < 3; ++band)
    {
        const GLTestColor shown = pixels.At(band * kPictureSize / 3 + 10, 32);
        EXPECT_EQ((std::vector<int>{shown.r, shown.g, shown.b, shown.a}),
                  (std::vector<int>{expected[band].r, expected[band].g, expected[band].b, expected[band].a}))
            << "band " << band;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
