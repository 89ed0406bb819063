#pragma once
// Test support of the picture tests of the Vulkan device: the main device of the Vulkan kind
// (bound as main, current and back-end device while a test runs) drawing into a 64 x 64 colour
// target with a depth target, through GPU programs made from GLSL bodies the way the shaders
// layer makes them (compiled by the packer's Vulkan family, their parameter layout filled from
// the packer's reflection with the layout's own adders), bound on the device's state record
// with a value stream written by hand, and read back with ReadbackImage into an RGBA image in
// OpenGL's order (row 0 at the bottom).
//
// The camera's matrices reach the device as the engine holds them (OpenGL clip space), into a
// target stored top row first like the back buffer (no projection flip asked for); the device
// turns the projection into Vulkan's conventions. The references apply the conventions
// themselves (clip y down, depth from 1 at the near plane to 0 at the far plane) and compare in
// OpenGL's row order, the order in which read-back hands the rows over.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxBackends/vulkan/Buffers/GraphicsBuffer.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanProgramBindingTarget.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineMap.h"
#include "Runtime/GfxBackends/vulkan/Programs/VulkanGpuPrograms.h"
#include "Runtime/GfxBackends/vulkan/Tests/Device/PrimaryOnlyDevice.h"
#include "Runtime/GfxBackends/vulkan/Tests/Device/VulkanDeviceTestSupport.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"
#include "Tools/ShaderBlobPacker/SPIRVFamilyPrograms.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/Vulkan/VulkanTest.h"

namespace morix::test
{
constexpr int kPictureSize = 64;

// Column-major 4 x 4 in doubles, as the device stores matrices.
struct PictureMatrix
{
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static PictureMatrix Translation(double x, double y, double z)
    {
        PictureMatrix r;
        r.m[12] = x;
        r.m[13] = y;
        r.m[14] = z;
        return r;
    }
    // OpenGL's perspective projection: f = cot(fov / 2), square aspect.
    static PictureMatrix Perspective(double f, double nearPlane, double farPlane)
    {
        PictureMatrix r;
        r.m[0] = f;
        r.m[5] = f;
        r.m[10] = (farPlane + nearPlane) / (nearPlane - farPlane);
        r.m[11] = -1;
        r.m[14] = 2 * farPlane * nearPlane / (nearPlane - farPlane);
        r.m[15] = 0;
        return r;
    }
    PictureMatrix operator*(const PictureMatrix& right) const
    {
        PictureMatrix r;
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row)
            {
                double sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += m[k * 4 + row] * right.m[column * 4 + k];
                r.m[column * 4 + row] = sum;
            }
        return r;
    }
    std::array<double, 4> Apply(const std::array<double, 4>& v) const
    {
        std::array<double, 4> r{};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                r[size_t(row)] += m[column * 4 + row] * v[size_t(column)];
        return r;
    }
    Matrix4x4f ToDevice() const
    {
        Matrix4x4f out;
        for (int i = 0; i < 16; ++i)
            out[i] = float(m[i]);
        return out;
    }
};

// The projection in Vulkan's conventions, written out from them: clip y negated, clip depth
// (z + w) / 2 mirrored to (w - z) / 2, so that the near plane lands at 1 and the far at 0.
inline PictureMatrix VulkanConventionProjection(const PictureMatrix& gl)
{
    PictureMatrix r = gl;
    for (int column = 0; column < 4; ++column)
    {
        r.m[column * 4 + 1] = -gl.m[column * 4 + 1];
        r.m[column * 4 + 2] = 0.5 * gl.m[column * 4 + 3] - 0.5 * gl.m[column * 4 + 2];
    }
    return r;
}

// A framebuffer point (x right, y down from the top row) and its depth.
struct PicturePoint
{
    double x, y, depth;
};

// Clip space to the kPictureSize square framebuffer, Vulkan's way: NDC -1 is the left column
// and the top row.
inline PicturePoint ToFramebuffer(const std::array<double, 4>& clip)
{
    return {(clip[0] / clip[3] + 1.0) * 0.5 * kPictureSize, (clip[1] / clip[3] + 1.0) * 0.5 * kPictureSize, clip[2] / clip[3]};
}

// Whether the triangle covers the pixel centre (either winding; the test geometry keeps edges off
// pixel centres, so the tie rule never decides).
inline bool CoversCentre(const PicturePoint& a, const PicturePoint& b, const PicturePoint& c, int x, int y)
{
    const double px = x + 0.5, py = y + 0.5;
    const auto edge = [&](const PicturePoint& p, const PicturePoint& q) { return (q.x - p.x) * (py - p.y) - (q.y - p.y) * (px - p.x); };
    const double e0 = edge(a, b), e1 = edge(b, c), e2 = edge(c, a);
    return (e0 > 0 && e1 > 0 && e2 > 0) || (e0 < 0 && e1 < 0 && e2 < 0);
}

// A value stream written by hand in the layout's order: per list (the loose values, then each
// constant buffer's) a header and the elements of each value (zeros unless given), then the
// texture block, an empty buffer list and no extra entries.
class PictureValueStream
{
public:
    using Values = std::map<std::string, std::vector<float>>;

    static std::vector<uint8_t> Make(const GpuProgramParameters& layout, const Values& given,
                                     const std::vector<GfxTextureBinding>& textures = {})
    {
        PictureValueStream stream;
        stream.Section(layout.values, given);
        for (const ConstantBufferInfo& buffer : layout.constantBuffers)
            stream.Section(buffer.values, given);
        stream.Word(uint32_t(textures.size()));
        for (const GfxTextureBinding& texture : textures)
        {
            const size_t at = stream.m_Bytes.size();
            stream.m_Bytes.resize(at + sizeof(texture));
            std::memcpy(stream.m_Bytes.data() + at, &texture, sizeof(texture));
        }
        stream.Word(0xFFFFFFFFu);
        stream.Word(0);
        return stream.m_Bytes;
    }

private:
    void Word(uint32_t word)
    {
        const size_t at = m_Bytes.size();
        m_Bytes.resize(at + 4);
        std::memcpy(m_Bytes.data() + at, &word, 4);
    }
    void Section(const dynamic_array<ValueParameterInfo>& values, const Values& given)
    {
        for (size_t i = 0; i < values.size(); ++i)
        {
            const ValueParameterInfo& value = values[i];
            const uint32_t elementFloats = value.IsMatrix() ? 16 : value.columns == 1 ? 1 : 4;
            const uint32_t count = uint32_t(value.ElementCount());
            std::vector<float> data(size_t(elementFloats) * count, 0.0f);
            for (const auto& [name, floats] : given)
                if (ShaderPropertyNameToID(name.c_str()) == value.name)
                    for (size_t k = 0; k < floats.size() && k < data.size(); ++k)
                        data[k] = floats[k];
            Word(uint32_t(uint16_t(int16_t(i))) | (count << 16));
            for (float f : data)
            {
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                Word(bits);
            }
        }
        Word(uint32_t(uint16_t(-1)));
    }
    std::vector<uint8_t> m_Bytes;
};

// The texture binding of the layout's texture of that name (bind index = its binding word).
inline GfxTextureBinding PictureTextureBinding(const GpuProgramParameters& layout, const char* name, TextureID texture)
{
    GfxTextureBinding binding;
    for (const TextureParameterInfo& info : layout.textures)
        if (info.name == ShaderPropertyNameToID(name))
            binding.bindIndex = info.index;
    binding.textureId = uint32_t(texture);
    return binding;
}

// A vertex declaration of float channels in stream 0, each (channel, components) at the next
// offset.
inline VertexDeclarationKey FloatChannels(std::initializer_list<std::pair<int, int>> channels)
{
    ChannelLayout layout;
    uint8_t offset = 0;
    for (const auto& [channel, components] : channels)
    {
        layout[channel] = ChannelInfo{0, offset, kVertexFormatFloat, uint8_t(components)};
        offset = uint8_t(offset + 4 * components);
    }
    VertexDeclarationKey key;
    std::memcpy(key.words, &layout, sizeof(key.words));
    return key;
}

class VulkanPictureTest : public VulkanTest
{
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        if (HasFatalFailure())
            return;
        m_SavedCaps = GraphicsCapabilitiesInstance();
        m_Gfx =
            m_PrimaryOnly ? CreatePrimaryOnlyVulkanGfxDevice() : static_cast<VulkanGfxDevice*>(CreateGfxDevice(GfxDeviceRenderer::Vulkan));
        ASSERT_NE(m_Gfx, nullptr);
        m_VulkanCaps = GraphicsCapabilitiesInstance();
        m_SavedMain = GetMainGfxDevice();
        m_SavedCurrent = CurrentGfxDevice();
        m_SavedBackend = BackendGfxDevice();
        BindVulkanDevice();
        m_ColorTexture = m_Gfx->CreateTextureID();
        // Stored top row first, as the back buffer and render textures that may not be flipped are.
        m_Color = m_Gfx->CreateRenderColorSurface(m_ColorTexture, m_PictureWidth, m_PictureHeight, 1, 1, kTexDim2D, 0,
                                                  kSurfaceFlippedLikeBackBuffer);
        ASSERT_NE(m_Color, nullptr);
        m_DepthTexture = m_Gfx->CreateTextureID();
        m_Depth = m_Gfx->CreateRenderDepthSurface(m_DepthTexture, m_PictureWidth, m_PictureHeight, 1, 1, kTexDim2D, 2, kSurfaceFlagsNone);
        ASSERT_NE(m_Depth, nullptr);
    }
    void TearDown() override
    {
        if (m_Gfx != nullptr)
        {
            GraphicsCapabilitiesInstance() = m_VulkanCaps;
            BindVulkanDevice();
            m_Gfx->FinishRendering();
            for (GfxBuffer* buffer : m_Buffers)
                m_Gfx->DeleteBuffer(buffer);
            for (GpuProgram* program : m_Programs)
                m_Gfx->DestroyGpuProgram(program);
            m_Gfx->FinishRendering();
            m_Pipelines.Destroy(m_Gfx->GetContext().device);
            for (TextureID texture : m_Textures)
                m_Gfx->DeleteTexture(texture);
            for (RenderSurfaceHandle surface : {m_Color, m_Depth})
                if (surface != nullptr)
                    m_Gfx->DestroyRenderSurface(surface);
            SetBackendGfxDevice(m_SavedBackend);
            SetCurrentGfxDevice(m_SavedCurrent);
            SetMainGfxDevice(m_SavedMain);
            MORIX_DELETE(static_cast<GfxDevice*>(m_Gfx), kMemGfxDevice);
        }
        GraphicsCapabilitiesInstance() = m_SavedCaps;
    }
    void BindVulkanDevice()
    {
        SetMainGfxDevice(m_Gfx);
        SetCurrentGfxDevice(m_Gfx);
        SetBackendGfxDevice(m_Gfx);
    }

    // A program of the device from a GLSL body (VERTEX and FRAGMENT sections, no version line);
    // createInfo keeps its layout.
    GpuProgramVK* MakeProgram(const std::string& body, GpuProgramCreateInfo& createInfo)
    {
        SPIRVProgram compiled;
        std::string log;
        EXPECT_TRUE(CompileSPIRVProgram(body, compiled, log)) << log;
        FillReflectedLayout(compiled.reflection, createInfo);
        GpuProgram* program = m_Gfx->CreateGpuProgram(kGpuProgramTypeSPIRV, compiled.blob.data(), compiled.blob.size(), createInfo);
        EXPECT_NE(program, nullptr);
        if (program == nullptr)
            return nullptr;
        m_Programs.push_back(program);
        EXPECT_TRUE(program->IsSupported());
        EXPECT_NE(createInfo.layout, nullptr);
        // Pipelines of a program without a map of its own go into the fixture's.
        PipelineProgram& record = static_cast<GpuProgramVK*>(program)->GetPipelineProgram();
        if (record.pipelines == nullptr)
            record.pipelines = &m_Pipelines;
        return static_cast<GpuProgramVK*>(program);
    }

    // The colour target (the fixture's own unless given) and the depth target, viewport over
    // them, cleared (depth 1, the far plane), with culling off and the depth state given.
    void BeginPicture(const GfxDepthState& depth, ColorRGBA clearColor = ColorRGBA(0, 0, 0, 0), RenderSurfaceHandle color = nullptr)
    {
        RenderTargetsDesc targets;
        targets.colors[0] = color != nullptr ? color : m_Color;
        targets.colorCount = 1;
        targets.depth = m_Depth;
        m_Gfx->SetRenderTargets(targets);
        m_Gfx->SetViewport(RectInt(0, 0, m_PictureWidth, m_PictureHeight));
        m_Gfx->Clear(kGfxClearAll, clearColor, 1.0f, 0);
        GfxRasterState raster;
        raster.cullMode = kGfxCullOff;
        m_Gfx->SetRasterState(m_Gfx->CreateRasterState(raster));
        m_Gfx->SetDepthState(m_Gfx->CreateDepthState(depth));
        m_Gfx->SetBlendState(m_Gfx->CreateBlendState(GfxBlendState()));
    }

    // The camera's view and projection, no projection flip unless asked for (the fixture's target
    // is stored top row first; a render texture that may be flipped is drawn with the flip); the
    // world matrix goes after them (the view resets it).
    void SetCamera(const PictureMatrix& view, const PictureMatrix& projection, bool invertProjection = false)
    {
        m_Gfx->SetInvertProjectionMatrix(invertProjection);
        m_Gfx->SetViewMatrix(view.ToDevice());
        m_Gfx->SetProjectionMatrix(projection.ToDevice());
        m_Gfx->UpdateViewProjectionMatrix();
    }

    void Bind(GpuProgramVK& program, const GpuProgramCreateInfo& createInfo, const std::vector<uint8_t>& stream)
    {
        VulkanProgramBindingTarget target(*m_Gfx);
        m_Gfx->GetStateRecord().SetProgram(&program.GetPipelineProgram(), createInfo.layout, stream.data(), stream.size(),
                                           m_Gfx->GetFrameFenceValue(), static_cast<ProgramBindingTarget*>(&target));
    }

    // A static vertex buffer of the device's own holding the floats, freed at tear-down; null
    // (a failed expectation) when the device refuses it.
    GfxBuffer* MakeVertexBuffer(const std::vector<float>& vertices, int floatsPerVertex)
    {
        GfxBufferDesc desc;
        desc.size = vertices.size() * sizeof(float);
        desc.target = kGraphicsBufferVertex;
        desc.usage = 1;
        desc.stride = int32_t(floatsPerVertex * sizeof(float));
        GfxBuffer* buffer = m_Gfx->CreateBuffer(desc, vertices.data());
        EXPECT_NE(buffer, nullptr);
        if (buffer != nullptr)
            m_Buffers.push_back(buffer);
        return buffer;
    }

    // Draws the floats (vertices of `floatsPerVertex` floats) as one sub-draw of the topology
    // from a static buffer of the device's own.
    void Draw(const std::vector<float>& vertices, int floatsPerVertex, GfxPrimitiveType topology, const VertexDeclarationKey& declaration)
    {
        GfxBuffer* buffer = MakeVertexBuffer(vertices, floatsPerVertex);
        ASSERT_NE(buffer, nullptr);
        GfxBuffer* streams[1] = {buffer};
        const int strides[1] = {int(floatsPerVertex * sizeof(float))};
        DrawBuffersRange range;
        range.topology = topology;
        range.vertexCount = uint32_t(vertices.size() / size_t(floatsPerVertex));
        m_Gfx->DrawBuffers(nullptr, streams, strides, 1, &range, 1, m_Gfx->GetVertexDeclaration(declaration), 1);
    }

    // The colour target through ReadbackImage, rows from the bottom.
    GLTestImage ReadBack()
    {
        GLTestImage image(m_PictureWidth, m_PictureHeight);
        EXPECT_TRUE(m_Gfx->CaptureScreenshot(RectInt(0, 0, m_PictureWidth, m_PictureHeight), image.Bytes().data()));
        return image;
    }

    std::string ImageName(const std::string& suffix) const
    {
        return std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + suffix;
    }

    // Set by a fixture before SetUp: the device records without secondary command buffers.
    bool m_PrimaryOnly = false;
    // Set by a fixture before SetUp: the size of the colour and depth targets (kPictureSize
    // square unless a picture needs more).
    int m_PictureWidth = kPictureSize;
    int m_PictureHeight = kPictureSize;
    VulkanGfxDevice* m_Gfx = nullptr;
    GraphicsCapabilities m_SavedCaps;
    GraphicsCapabilities m_VulkanCaps;
    GfxDevice* m_SavedMain = nullptr;
    GfxDevice* m_SavedCurrent = nullptr;
    GfxDevice* m_SavedBackend = nullptr;
    TestTextureIdMap m_IdMap;
    TextureID m_ColorTexture = 0;
    TextureID m_DepthTexture = 0;
    RenderSurfaceHandle m_Color = nullptr;
    RenderSurfaceHandle m_Depth = nullptr;
    std::vector<GfxBuffer*> m_Buffers;
    std::vector<GpuProgram*> m_Programs;
    std::vector<TextureID> m_Textures;
    PipelineMap m_Pipelines;
};
} // namespace morix::test
