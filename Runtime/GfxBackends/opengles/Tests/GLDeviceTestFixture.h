#pragma once
// The OpenGL device over the GL test program's level, for the program, buffer and draw tests:
// the device gets a master context of its own on a 64 x 64 hidden window (its back buffer),
// and the helpers write value streams by hand and rasterise triangles independently.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClientPool.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Tools/TestSupport/GL/GLDeviceWindowTest.h"
#include "Tools/TestSupport/GL/GLTestImage.h"

namespace morix::test
{
constexpr int kDeviceTargetSize = 64;

inline std::string ReadGLSLFixture(const char* name)
{
    std::ifstream file(std::string(MORIX_GLSL_FIXTURES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The hand-written program of the level's family.
inline std::string ProgramFixtureFor(const GLTestLevelInfo& level)
{
    if (!level.es)
        return ReadGLSLFixture("ProgramCore.glsl");
    return ReadGLSLFixture(level.major == 2 ? "ProgramES2.glsl" : "ProgramES3.glsl");
}

// A value stream written by hand: per parameter index its elements, in the stream's element
// size (4 bytes a scalar, 16 a vector, 64 a matrix).
class ValueStreamWriter
{
public:
    void Word(uint32_t word)
    {
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, &word, 4);
    }
    void Float(float value)
    {
        uint32_t word;
        std::memcpy(&word, &value, 4);
        Word(word);
    }
    void Header(int16_t index, uint16_t count) { Word(uint32_t(uint16_t(index)) | (uint32_t(count) << 16)); }
    void End() { Header(-1, 0); }
    // The sections after the value sections: no textures, no buffers, no extra entries.
    void Tail()
    {
        Word(0);
        Word(0xFFFFFFFFu);
        Word(0);
    }
    std::vector<uint8_t> bytes;
};

inline int FindValue(const dynamic_array<ValueParameterInfo>& values, const char* name)
{
    const int32_t id = ShaderPropertyNameToID(name);
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i].name == id)
            return int(i);
    return -1;
}

// Element data by property name; every parameter of the list gets its entry (zeros unless
// given), as a pass's recorded values would.
using ValueMap = std::map<std::string, std::vector<float>>;
inline void WriteSection(ValueStreamWriter& writer, const dynamic_array<ValueParameterInfo>& values, const ValueMap& given)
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
        writer.Header(int16_t(i), uint16_t(count));
        for (float f : data)
            writer.Float(f);
    }
    writer.End();
}

inline std::vector<uint8_t> MakeValueStream(const GpuProgramParameters& params, const ValueMap& given)
{
    ValueStreamWriter writer;
    WriteSection(writer, params.values, given);
    for (const ConstantBufferInfo& buffer : params.constantBuffers)
        WriteSection(writer, buffer.values, given);
    writer.Tail();
    return writer.bytes;
}

// Coverage of a triangle in window coordinates (y up) at pixel centres, by edge functions
// with the top-left rule.
inline void RasteriseTriangle(GLTestImage& image, const float (&x)[3], const float (&y)[3], GLTestColor color)
{
    double ax = x[0], ay = y[0], bx = x[1], by = y[1], cx = x[2], cy = y[2];
    double area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    if (area == 0.0)
        return;
    if (area < 0.0)
    {
        std::swap(bx, cx);
        std::swap(by, cy);
    }
    const double px[3] = {ax, bx, cx}, py[3] = {ay, by, cy};
    for (int j = 0; j < image.GetHeight(); ++j)
        for (int i = 0; i < image.GetWidth(); ++i)
        {
            const double sx = i + 0.5, sy = j + 0.5;
            bool inside = true;
            for (int e = 0; e < 3 && inside; ++e)
            {
                const double x0 = px[e], y0 = py[e], x1 = px[(e + 1) % 3], y1 = py[(e + 1) % 3];
                const double edge = (x1 - x0) * (sy - y0) - (y1 - y0) * (sx - x0);
                // Counter-clockwise with y up: a left edge runs down, a top edge runs left.
                const bool topLeft = (y1 < y0) || (y1 == y0 && x1 < x0);
                inside = edge > 0.0 || (edge == 0.0 && topLeft);
            }
            if (inside)
                image.Set(i, j, color);
        }
}

// Normalised device coordinates to the 64 x 64 target's window coordinates.
inline float WindowX(float ndc) { return (ndc + 1.0f) * 0.5f * kDeviceTargetSize; }

class GLDeviceTest : public GLDeviceWindowTest
{
protected:
    // withTextureIdMap: the test's device textures are found through the process's texture id
    // map, which the player makes before its device: the map is made before the device unless
    // there (and then destroyed after it).
    explicit GLDeviceTest(bool withTextureIdMap = false) : m_WithTextureIdMap(withTextureIdMap) {}
    // A window (and so a back buffer) of another size than 64 x 64.
    GLDeviceTest(bool withTextureIdMap, int windowWidth, int windowHeight)
        : m_WithTextureIdMap(withTextureIdMap)
        , m_WindowWidth(windowWidth)
        , m_WindowHeight(windowHeight)
    {
    }

    void SetUp() override
    {
        if (m_WithTextureIdMap)
        {
            m_OwnsTextureIdMap = GetTextureIdMap() == nullptr;
            CreateTextureIdMap();
        }
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        OpenDeviceWindow(m_WindowWidth, m_WindowHeight, "GL device");
        if (HasFatalFailure())
            return;
        ASSERT_NE(CreateLevelDevice(), nullptr);
        // Program creation asks the main device which kinds it makes.
        SetMainGfxDevice(m_Device);
        SetCurrentGfxDevice(m_Device);
        SetBackendGfxDevice(m_Device);
    }

    void TearDown() override
    {
        StopRenderThreadClient();
        for (GpuProgram* program : m_Programs)
            if (m_Device != nullptr)
                m_Device->DestroyGpuProgram(program);
        m_Programs.clear();
        for (GfxBuffer* buffer : m_RectangleBuffers)
            if (m_Device != nullptr)
                m_Device->DeleteBuffer(buffer);
        m_RectangleBuffers.clear();
        SetBackendGfxDevice(nullptr);
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
        DestroyLevelDevice();
        CloseDeviceWindow();
        GLTest::TearDown();
        if (m_OwnsTextureIdMap)
            DestroyTextureIdMap();
        m_OwnsTextureIdMap = false;
    }

    // The recording client of threading mode 2 (or 3, graphics jobs on job clients) in front of
    // the device, its render thread started, current and main; what it makes goes before
    // StopRenderThreadClient.
    GfxDeviceClient& StartRenderThreadClient(GfxThreadingMode mode = kGfxThreadingModeThreaded)
    {
        m_SavedThreadingMode = GetGfxThreadingMode();
        m_SavedOwnerThread = GetBackendGfxDeviceOwnerThread();
        SetGfxThreadingMode(mode);
        m_Client = std::make_unique<GfxDeviceClient>(kMemGfxDevice, kGfxDeviceClientPrimary, 1u << 20);
        m_Client->AttachBackend(m_Device);
        m_Client->StartRenderThread();
        SetCurrentGfxDevice(m_Client.get());
        SetMainGfxDevice(m_Client.get());
        return *m_Client;
    }
    // Ends the render thread; the device is current and main again, the threading mode and the
    // device's owner as they were.
    void StopRenderThreadClient()
    {
        if (m_Client == nullptr)
            return;
        m_Client->FinishRendering();
        // The job clients pooled for it go first, while its stream still has a reader.
        GetGfxDeviceClientPool().Shutdown(*m_Client);
        SetCurrentGfxDevice(m_Device);
        SetMainGfxDevice(m_Device);
        // The fixture destroys its device itself: the client's worker must not.
        SetBackendGfxDevice(nullptr);
        m_Client.reset();
        SetBackendGfxDevice(m_Device);
        SetGfxThreadingMode(m_SavedThreadingMode);
        SetBackendGfxDeviceOwnerThread(m_SavedOwnerThread);
    }

    GLApi& Api() { return m_Device->GetGLApi(); }
    GraphicsCapabilitiesGL& GLCaps() { return const_cast<GraphicsCapabilitiesGL&>(Api().GetGLCapabilities()); }
    // The program type the device compiles the level's GLSL text as.
    GpuProgramType GLSLProgramType() { return GpuProgramType(GLCaps().programKinds[0]); }

    // The back buffer at the target's size with the viewport over it, cleared to transparent
    // black (depth 1, stencil 0).
    void ClearDeviceTarget()
    {
        m_Device->SetBackBufferSize(kDeviceTargetSize, kDeviceTargetSize);
        m_Device->SetViewport(RectInt(0, 0, kDeviceTargetSize, kDeviceTargetSize));
        m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    }

    // The declaration DrawClipRectangle draws with: channel 0 from stream 0 at offset 0, four
    // floats.
    VertexDeclaration* PositionDeclaration()
    {
        VertexDeclarationKey key;
        key.words[0] = 4u << 24;
        return m_Device->GetVertexDeclaration(key);
    }

    // A program through the device's program creation, with its adopted layout.
    GpuProgramGLSL* MakeProgram(const std::string& text, GpuProgramParameters& params, int32_t* channelMask = nullptr)
    {
        GpuProgramCreateInfo info;
        GpuProgram* program =
            m_Device->CreateGpuProgram(GLSLProgramType(), reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1, info);
        if (program == nullptr)
            return nullptr;
        m_Programs.push_back(program);
        info.AdoptLayout(params);
        if (channelMask != nullptr)
            *channelMask = info.resultValue;
        return program->GetStageKind() == kGpuProgramStageKindLinked ? static_cast<GpuProgramGLSL*>(program) : nullptr;
    }

    // Binds the program through the device with its value stream.
    void Bind(GpuProgramGLSL* program, const GpuProgramParameters& params, const std::vector<uint8_t>& stream)
    {
        GpuProgram* programs[6] = {nullptr, program, nullptr, nullptr, nullptr, nullptr};
        const GpuProgramParameters* layouts[6] = {nullptr, &params, nullptr, nullptr, nullptr, nullptr};
        const uint8_t* values[6] = {nullptr, stream.data(), nullptr, nullptr, nullptr, nullptr};
        const uint32_t sizes[6] = {0, uint32_t(stream.size()), 0, 0, 0, 0};
        m_Device->SetShaders(programs, layouts, values, sizes);
    }

    // Two triangles over the clip-space rectangle (x0, y0)-(x1, y1) at z 0, w 1, wound
    // counter-clockwise, drawn with declaration (one float4 position in stream 0) from a static
    // buffer of their own, deleted at tear-down.
    void DrawClipRectangle(VertexDeclaration* declaration, float x0, float y0, float x1, float y1)
    {
        const float corners[6][4] = {{x0, y0, 0, 1}, {x1, y0, 0, 1}, {x1, y1, 0, 1}, {x0, y0, 0, 1}, {x1, y1, 0, 1}, {x0, y1, 0, 1}};
        GfxBufferDesc desc;
        desc.size = sizeof(corners);
        desc.target = int32_t(kBufferTargetVertex);
        desc.usage = kBufferModeStatic;
        desc.stride = sizeof(corners[0]);
        GfxBuffer* vertices = m_Device->CreateBuffer(desc, corners);
        ASSERT_NE(vertices, nullptr);
        m_RectangleBuffers.push_back(vertices);
        GfxBuffer* streams[1] = {vertices};
        const int strides[1] = {int(sizeof(corners[0]))};
        DrawBuffersRange range;
        range.vertexCount = 6;
        m_Device->DrawBuffers(nullptr, streams, strides, 1, &range, 1, declaration, 1);
    }

    GLTestImage ReadBack()
    {
        GLTestImage image(kDeviceTargetSize, kDeviceTargetSize);
        EXPECT_TRUE(m_Device->ReadBackBufferPixels(0, 0, kDeviceTargetSize, kDeviceTargetSize, image.Bytes().data()));
        return image;
    }

    std::vector<GpuProgram*> m_Programs;
    std::vector<GfxBuffer*> m_RectangleBuffers;
    bool m_WithTextureIdMap = false;
    std::unique_ptr<GfxDeviceClient> m_Client;
    GfxThreadingMode m_SavedThreadingMode = kGfxThreadingModeDirect;
    ThreadId m_SavedOwnerThread{};
    int m_WindowWidth = kDeviceTargetSize;
    int m_WindowHeight = kDeviceTargetSize;
};
} // namespace morix::test
