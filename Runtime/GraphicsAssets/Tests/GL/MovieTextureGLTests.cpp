// A movie texture on the OpenGL device over Mesa's llvmpipe: a movie whose pictures are bright
// above and dark below plays until its first picture; the device texture, read back through a
// framebuffer of the test's own, holds the picture the right way up for GL (its top in the top
// rows) in the integer BT.601 colours of the encoder's input, opaque. After the device's textures
// are reloaded (a lost context) the texture holds the same picture, made again from the frame
// buffer.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Tests/Fixtures/LayeredTextureGLTest.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/VideoTextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/MovieTexture.h"
#include "Tools/TestSupport/OggMovieWriter.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The video textures register with the audio module, which this program does not link.
void RegisterVideoTexturesForGL()
{
    RegisterClass_BaseVideoTexture();
    RegisterClass_MovieTexture();
}
test::TestClassRegistration s_VideoTextureGLRegistration(&RegisterVideoTexturesForGL);

constexpr int kWidth = 16, kHeight = 8;
constexpr uint8_t kBright = 210, kDark = 60;

class MovieTextureGLTest : public test::LayeredTextureGLTest
{
protected:
    test::GLTestImage Read(GLuint name)
    {
        GLApi& api = m_Device->GetGLApi();
        GLuint framebuffer = 0;
        api.gl.glGenFramebuffers(1, &framebuffer);
        api.gl.glBindFramebuffer(test::kLayeredReadFramebuffer, framebuffer);
        api.gl.glFramebufferTexture2D(test::kLayeredReadFramebuffer, test::kLayeredColorAttachment0, 0x0DE1, name, 0);
        EXPECT_EQ(api.gl.glCheckFramebufferStatus(test::kLayeredReadFramebuffer), test::kLayeredFramebufferComplete);
        test::GLTestImage image(kWidth, kHeight, test::GLTestColor{1, 2, 3, 4});
        api.gl.glReadPixels(0, 0, kWidth, kHeight, 0x1908, 0x1401, image.Bytes().data());
        api.gl.glBindFramebuffer(test::kLayeredReadFramebuffer, 0);
        api.gl.glDeleteFramebuffers(1, &framebuffer);
        m_Device->GetFramebufferManager()->ResetBindingState();
        return image;
    }

    test::ScopedGameClock clock;
};

TEST_F(MovieTextureGLTest, ThePictureReachesTheDeviceTextureUprightAndSurvivesAReload)
{
    test::OggMovieRecipe recipe;
    recipe.width = kWidth;
    recipe.height = kHeight;
    test::OggMovieRecipe::Picture picture = test::FlatPicture(kWidth, kHeight, kDark, 128, 128);
    std::fill(picture.y.begin(), picture.y.begin() + kWidth * kHeight / 2, kBright);
    recipe.pictures = {picture, picture, picture, picture};
    const std::vector<uint8_t> bytes = test::WriteOggMovie(recipe);
    ASSERT_FALSE(bytes.empty());

    MovieTexture* movie = static_cast<MovieTexture*>(ProduceObject(MovieTexture::GetStaticTypeRecord(), MovieTexture::GetStaticTypeRecord(),
                                                                   0, kMemBaseObject, CreationMode::kRegister));
    m_Textures.push_back(movie);
    movie->SetMovieData(bytes.data(), bytes.size());
    movie->AwakeFromLoad(kAwakeModeDefault);
    ASSERT_EQ(movie->GetDataWidth(), kWidth);
    const GLuint name = GLuint(movie->GetNativeTexturePtr());
    ASSERT_NE(name, 0u);
    EXPECT_TRUE(test::ImagesMatch(Read(name), test::GLTestImage(kWidth, kHeight, test::GLTestColor{0, 0, 0, 255}), 0, "movie_black"))
        << "sized, the texture is opaque black";

    movie->Play();
    bool shown = false;
    for (int frame = 0; frame < 6 && !shown; ++frame)
    {
        clock.now += 0.05;
        BaseVideoTexture::UpdateVideoTextures();
        shown = movie->DidUpdateThisFrame();
    }
    ASSERT_TRUE(shown);
    // GL's rows run from the bottom: the picture's dark lower half first. Rows next to the edge
    // between the halves carry the codec's ringing and are left out.
    const std::array<uint8_t, 3> bright = test::StudioRangeRgb(kBright, 128, 128);
    const std::array<uint8_t, 3> dark = test::StudioRangeRgb(kDark, 128, 128);
    auto check = [&](const test::GLTestImage& image, const char* what) {
        for (int y : {0, 1, kHeight - 2, kHeight - 1})
            for (int x = 0; x < kWidth; ++x)
            {
                const std::array<uint8_t, 3>& expected = y < kHeight / 2 ? dark : bright;
                const test::GLTestColor c = image.At(x, y);
                EXPECT_NEAR(c.r, expected[0], 3) << what << " " << x << ", " << y;
                EXPECT_NEAR(c.g, expected[1], 3) << what << " " << x << ", " << y;
                EXPECT_NEAR(c.b, expected[2], 3) << what << " " << x << ", " << y;
                EXPECT_EQ(c.a, 255) << what << " " << x << ", " << y;
            }
    };
    check(Read(name), "played");

    Texture::ReloadAllTextures(true, true, false);
    check(Read(GLuint(movie->GetNativeTexturePtr())), "reloaded");
    EXPECT_TRUE(movie->IsPlaying());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
