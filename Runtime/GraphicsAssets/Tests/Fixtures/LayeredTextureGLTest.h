#pragma once
// What the GL tests of layered textures (volumes, 2D arrays, cube arrays) share: an OpenGL
// device over llvmpipe as the main device, a read-back of one layer of one level through a
// framebuffer of the test's own, and textures (the built-in ones included) deleted after the
// test.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Tools/TestSupport/GL/GLDeviceWindowTest.h"
#include "Tools/TestSupport/GL/GLTestImage.h"

namespace morix::test
{
constexpr int kLayeredWindowSize = 64;
constexpr GLenum kLayeredReadFramebuffer = 0x8CA8, kLayeredColorAttachment0 = 0x8CE0, kLayeredFramebufferComplete = 0x8CD5;

class LayeredTextureGLTest : public GLDeviceWindowTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        OpenMainLevelDevice(kLayeredWindowSize, "layered textures");
        if (HasFatalFailure())
            return;
    }
    void TearDown() override
    {
        std::vector<Texture*> made(m_Textures.begin(), m_Textures.end());
        for (int32_t slot = 0; slot < kBuiltinTextureSlotCount; ++slot)
            if (Texture* texture = GetBuiltinTexture(slot); texture != nullptr && std::find(made.begin(), made.end(), texture) == made.end())
                made.push_back(texture);
        CleanupBuiltinTextures();
        for (Texture* texture : made)
            Object::Delete(texture);
        CloseMainLevelDevice();
        GLTest::TearDown();
    }
    // One layer (a slice, an array element, or face + 6 × element of a cube array) of one level.
    GLTestImage ReadLayer(GLuint name, int layer, int mip, int width, int height)
    {
        GLApi& api = m_Device->GetGLApi();
        GLuint framebuffer = 0;
        api.gl.glGenFramebuffers(1, &framebuffer);
        api.gl.glBindFramebuffer(kLayeredReadFramebuffer, framebuffer);
        api.gl.glFramebufferTextureLayer(kLayeredReadFramebuffer, kLayeredColorAttachment0, name, mip, layer);
        EXPECT_EQ(api.gl.glCheckFramebufferStatus(kLayeredReadFramebuffer), kLayeredFramebufferComplete) << "layer " << layer << " mip " << mip;
        GLTestImage image(width, height, GLTestColor{1, 2, 3, 4});
        api.gl.glReadPixels(0, 0, width, height, 0x1908, 0x1401, image.Bytes().data());
        api.gl.glBindFramebuffer(kLayeredReadFramebuffer, 0);
        api.gl.glDeleteFramebuffers(1, &framebuffer);
        m_Device->GetFramebufferManager()->ResetBindingState();
        return image;
    }

    std::vector<Texture*> m_Textures;
};
} // namespace morix::test
