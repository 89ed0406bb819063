#pragma once
// What the texture loading and encoding tests share: the image files of
// Fixtures/make_texture_fixtures.py (pypng and Pillow, made once per program) as bytes, and the
// texture fixture of the graphics assets' tests (a spy device that keeps every upload).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix::test
{
inline const std::string& TextureFixtureFolder()
{
    static TempFolder folder;
    static const bool made = [] {
        const std::string command =
            std::string("/usr/bin/python3 ") + MORIX_IMAGECONVERSION_TEST_FIXTURES + "/make_texture_fixtures.py " + folder.Path();
        return std::system(command.c_str()) == 0;
    }();
    EXPECT_TRUE(made) << "the fixture script failed";
    return folder.Path();
}

inline std::vector<uint8_t> TextureFixtureBytes(const std::string& name)
{
    const std::string text = TempFolder::ReadFile(TextureFixtureFolder() + "/" + name);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The texels of a texture's level 0 (row by row as stored, bottom row first).
inline std::vector<uint8_t> LevelZeroBytes(const Texture2D& texture, size_t bytes)
{
    const TextureImageData* image = texture.GetImageData();
    if (image == nullptr || image->GetData() == nullptr || image->GetDataSize() < bytes)
        return {};
    return std::vector<uint8_t>(image->GetData(), image->GetData() + bytes);
}
} // namespace morix::test
