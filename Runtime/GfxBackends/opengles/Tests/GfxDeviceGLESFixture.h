#pragma once
// The OpenGL device on llvmpipe for tests that drive it on a hidden 64 x 64 window of its own:
// the tests draw with hand-written GLSL through its GLApi, then read its back buffer.
//
// Threads: main thread only.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Tools/TestSupport/GL/GLDeviceWindowTest.h"

namespace morix::test
{
struct DevicePixel
{
    uint8_t r, g, b, a;
    bool operator==(const DevicePixel&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const DevicePixel& p)
{
    return out << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a);
}

// One program of a vertex and a fragment text (without version line: the fixture puts the
// level's line and its defines in front), attribute 0 named "vertex".
struct DeviceTestProgram
{
    GLuint program = 0;
    std::string log;
};

class GfxDeviceGLESFixture : public GLDeviceWindowTest
{
protected:
    static constexpr int kBackBufferSize = 64;

    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        OpenDeviceWindow(kBackBufferSize, "GL device");
        if (HasFatalFailure())
            return;
        // The device layer's start makes the texture id map before any device.
        m_OwnsTextureIdMap = GetTextureIdMap() == nullptr;
        CreateTextureIdMap();
        ASSERT_NE(CreateLevelDevice(), nullptr);
    }

    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            for (GLuint& program : m_Programs)
                m_Device->GetGLApi().DeleteProgram(program);
            if (m_Buffer != 0)
                m_Device->GetGLApi().DeleteBuffer(m_Buffer);
        }
        DestroyLevelDevice();
        if (m_OwnsTextureIdMap)
            DestroyTextureIdMap();
        CloseDeviceWindow();
        GLTest::TearDown();
    }

    GLApi& Api() { return m_Device->GetGLApi(); }
    bool IsES2() const { return m_Device->GetLevel() == 1; }
    bool IsES() const { return m_Device->GetLevel() >= 1 && m_Device->GetLevel() <= 4; }

    // The level's version line and the defines both stages use: ATTRIBUTE_IN, VARYING, the
    // fragment output FRAG_COLOR and the samplers TEX2D, TEX2DLOD (vertex stage only on ES 2.0),
    // TEXCUBE.
    std::string Prologue(bool fragment) const
    {
        std::string text;
        if (IsES2())
        {
            text = "\n";
            text += "precision highp float;\n#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n"
                    "#define FRAG_COLOR gl_FragColor\n#define TEX2D texture2D\n#define TEX2DLOD texture2DLod\n#define TEXCUBE textureCube\n";
            return text;
        }
        text = IsES() ? "#version 300 es\nprecision highp float;\nprecision highp sampler3D;\nprecision highp sampler2DArray;\n"
                      : "#version 150\n";
        text += "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n#define TEX2D texture\n#define TEX2DLOD textureLod\n"
                "#define TEXCUBE texture\n";
        if (fragment)
            text += "out vec4 fragColor;\n#define FRAG_COLOR fragColor\n";
        return text;
    }

    GLuint BuildProgram(const std::string& vertexBody, const std::string& fragmentBody)
    {
        const GLuint program = LinkDeviceProgram(Prologue(false) + vertexBody, Prologue(true) + fragmentBody);
        m_Programs.push_back(program);
        return program;
    }

    // The full-viewport triangle with uv = (position + 1) / 2 in "uv".
    static const char* FullScreenVertexText()
    {
        return "ATTRIBUTE_IN vec2 vertex;\nVARYING_OUT vec2 uv;\nvoid main()\n{\n    uv = vertex * 0.5 + 0.5;\n"
               "    gl_Position = vec4(vertex, 0.0, 1.0);\n}\n";
    }

    // A program whose vertex stage reads level `lod` of the 2D texture on unit "tex" at the
    // centre and hands the colour to every fragment.
    GLuint BuildLevelProgram()
    {
        return BuildProgram("ATTRIBUTE_IN vec2 vertex;\nuniform sampler2D tex;\nuniform float lod;\nVARYING_OUT vec4 colour;\n"
                            "void main()\n{\n    colour = TEX2DLOD(tex, vec2(0.5), lod);\n    gl_Position = vec4(vertex, 0.0, 1.0);\n}\n",
                            "VARYING_IN vec4 colour;\nvoid main()\n{\n    FRAG_COLOR = colour;\n}\n");
    }

    // Binds the back buffer at full size and draws the triangle with the program.
    void DrawFullScreen(GLuint program)
    {
        m_Device->GetFramebufferManager()->SetActiveTargetsByKind(kTargetSetupBackBuffer, false);
        DrawIntoActiveTarget(program, kBackBufferSize, kBackBufferSize, nullptr);
    }

    // Draws a triangle (three x, y pairs; the full-viewport one without) into the active
    // targets with a viewport of the given size.
    void DrawIntoActiveTarget(GLuint program, int width, int height, const float* triangle)
    {
        GLApi& api = Api();
        m_Device->SetViewport(RectInt(0, 0, width, height));
        m_Device->GetFramebufferManager()->ApplyPendingTargets();
        const float fullScreen[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
        if (m_Buffer == 0)
            m_Buffer = api.CreateBuffer(kGLBufferArray, sizeof(fullScreen), fullScreen, 0x88E8 /* GL_DYNAMIC_DRAW */);
        api.BufferSubData(m_Buffer, kGLBufferArray, 0, sizeof(fullScreen), triangle != nullptr ? triangle : fullScreen);
        // No culling, depth or blending: every covered pixel takes the fragment's colour.
        GfxRasterState raster;
        raster.cullMode = kGfxCullOff;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        GfxDepthState depth;
        depth.depthWrite = 0;
        depth.depthFunction = kGfxCompareAlways;
        m_Device->SetDepthState(m_Device->CreateDepthState(depth));
        m_Device->SetBlendState(m_Device->CreateBlendState(GfxBlendState()));
        api.UseProgram(program, false);
        api.SetVertexAttribute(0, m_Buffer, 0, 2, 8, 0);
        api.DrawArrays(kPrimitiveTriangles, 0, 3, 1);
    }

    void SetUniformInt(GLuint program, const char* name, int value)
    {
        Api().UseProgram(program, false);
        Api().gl.glUniform1i(Api().gl.glGetUniformLocation(program, name), value);
    }
    void SetUniformFloats(GLuint program, const char* name, const float* values, int count)
    {
        Api().UseProgram(program, false);
        const GLint location = Api().gl.glGetUniformLocation(program, name);
        switch (count)
        {
        case 1: Api().gl.glUniform1fv(location, 1, values); break;
        case 2: Api().gl.glUniform2fv(location, 1, values); break;
        case 3: Api().gl.glUniform3fv(location, 1, values); break;
        default: Api().gl.glUniform4fv(location, 1, values); break;
        }
    }

    std::vector<DevicePixel> ReadBackBuffer()
    {
        std::vector<DevicePixel> pixels(size_t(kBackBufferSize) * kBackBufferSize, DevicePixel{1, 2, 3, 4});
        EXPECT_TRUE(m_Device->ReadBackBufferPixels(0, 0, kBackBufferSize, kBackBufferSize, reinterpret_cast<uint8_t*>(pixels.data())));
        return pixels;
    }

    std::vector<GLuint> m_Programs;
    GLuint m_Buffer = 0;
    bool m_OwnsTextureIdMap = false;
};
} // namespace morix::test
