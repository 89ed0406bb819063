#pragma once
// Tests that drive the OpenGL device: the device's master context is a context of its own on a
// hidden window of its own, made with the program's level (the device destroys its master
// context when it goes), and the fixture's context is current again afterwards. Header only:
// included by the GL test programs that link the OpenGL back end.
//
// Threads: main thread only.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/GfxBackends/opengles/Device/GLContext.h"
#include "Runtime/GfxBackends/opengles/Device/GLWindowContexts.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Tools/TestSupport/GL/GLTestContext.h"

namespace morix::test
{
class GLDeviceWindowTest : public GLTest
{
protected:
    // The window of size x size with its master context; check HasFatalFailure() after.
    void OpenDeviceWindow(int size, const char* title) { OpenDeviceWindow(size, size, title); }
    void OpenDeviceWindow(int width, int height, const char* title)
    {
        m_FixtureWindow = SDL_GL_GetCurrentWindow();
        m_FixtureContext = SDL_GL_GetCurrentContext();
        m_Window = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(m_Window, nullptr) << SDL_GetError();
        // The program's flavour and version again: a failed master-context creation of the
        // window layer leaves its core-profile attributes behind.
        const GLTestLevelInfo& level = Level();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, level.es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, level.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, level.minor);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        SDL_GLContext context = SDL_GL_CreateContext(m_Window);
        ASSERT_NE(context, nullptr) << SDL_GetError();
        SetMainWindow(m_Window);
        SetMasterGraphicsContext(NewGraphicsContextRecord(m_Window, context));
    }

    // The device of the program's level on the window's master context.
    GfxDeviceGLES* CreateLevelDevice()
    {
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDevice(DeviceKindOfLevel(Level())));
        return m_Device;
    }

    void DestroyLevelDevice()
    {
        if (m_Device != nullptr)
            MORIX_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
    }

    // The window, the texture id map (the player makes it before its device; without it surfaces
    // with a texture id get no storage; one already there is kept) and the device of the
    // program's level as the main and back-end device with a size x size back buffer. Check
    // HasFatalFailure() after.
    void OpenMainLevelDevice(int size, const char* title)
    {
        OpenDeviceWindow(size, title);
        if (HasFatalFailure())
            return;
        m_OwnsTextureIdMap = GetTextureIdMap() == nullptr;
        CreateTextureIdMap();
        ASSERT_NE(CreateLevelDevice(), nullptr);
        SetMainGfxDevice(m_Device);
        SetBackendGfxDevice(m_Device);
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        m_Device->SetBackBufferSize(size, size);
    }

    // A program of the device's own GL calls from the two stages' texts, attribute 0 bound to
    // "vertex"; a stage that does not compile or a program that does not link fails the test.
    GLuint LinkDeviceProgram(const std::string& vertexText, const std::string& fragmentText)
    {
        GLApi& api = m_Device->GetGLApi();
        GLuint vertex = api.CompileShader(kGLStageVertex, vertexText.c_str());
        GLuint fragment = api.CompileShader(kGLStageFragment, fragmentText.c_str());
        EXPECT_TRUE(api.CheckShader(vertex)) << vertexText;
        EXPECT_TRUE(api.CheckShader(fragment)) << fragmentText;
        const GLuint stages[5] = {vertex, 0, 0, 0, fragment};
        GLuint program = api.CreateProgramWithShaders(stages);
        api.gl.glBindAttribLocation(program, 0, "vertex");
        api.LinkProgram(program);
        api.DeleteShader(vertex);
        api.DeleteShader(fragment);
        EXPECT_TRUE(api.CheckProgram(program));
        return program;
    }

    // Undoes OpenMainLevelDevice: the device, the texture id map it made, then the window.
    void CloseMainLevelDevice()
    {
        SetMainGfxDevice(nullptr);
        SetBackendGfxDevice(nullptr);
        DestroyLevelDevice();
        if (m_OwnsTextureIdMap)
            DestroyTextureIdMap();
        m_OwnsTextureIdMap = false;
        CloseDeviceWindow();
    }

    // After the device is gone: the master context, the window, the fixture's context current.
    void CloseDeviceWindow()
    {
        if (HasMasterGraphicsContext())
            DestroyMasterGraphicsContext();
        SetMainWindow(nullptr);
        if (m_Window != nullptr)
            SDL_DestroyWindow(m_Window);
        m_Window = nullptr;
        if (m_FixtureContext != nullptr)
            SDL_GL_MakeCurrent(m_FixtureWindow, m_FixtureContext);
    }

    SDL_Window* m_FixtureWindow = nullptr;
    SDL_GLContext m_FixtureContext = nullptr;
    SDL_Window* m_Window = nullptr;
    GfxDeviceGLES* m_Device = nullptr;
    bool m_OwnsTextureIdMap = false;
};
} // namespace morix::test
