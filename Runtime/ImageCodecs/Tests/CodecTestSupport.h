#pragma once
// What the codec tests share: the fixture files made once per program by
// Fixtures/make_codec_fixtures.py (pypng, Pillow, cjpeg), whole files as bytes, and decoding a
// byte block with a reader into a buffer of the reader's size.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/ImageCodecs/ImageReader.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix::test
{
inline const std::string& CodecFixtureFolder()
{
    static TempFolder folder;
    static const bool made = [] {
        const std::string command =
            std::string("/usr/bin/python3 ") + MORIX_IMAGECODECS_TEST_FIXTURES + "/make_codec_fixtures.py " + folder.Path();
        return std::system(command.c_str()) == 0;
    }();
    EXPECT_TRUE(made) << "the fixture script failed";
    return folder.Path();
}

inline std::string CodecFixturePath(const std::string& name) { return CodecFixtureFolder() + "/" + name; }

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    const std::string text = TempFolder::ReadFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline std::vector<uint8_t> CodecFixtureBytes(const std::string& name) { return ReadBytes(CodecFixturePath(name)); }

// The lines of a case list, split at spaces.
inline std::vector<std::vector<std::string>> CodecFixtureCases(const std::string& listName)
{
    std::vector<std::vector<std::string>> cases;
    std::istringstream lines(TempFolder::ReadFile(CodecFixturePath(listName)));
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::vector<std::string> fields;
        std::string word;
        while (words >> word)
            fields.push_back(word);
        if (!fields.empty())
            cases.push_back(fields);
    }
    return cases;
}

struct DecodedImage
{
    bool failed = true;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

// Reads the bytes from memory and decodes into rows of width * bytesPerPixel bytes.
template<typename Reader>
DecodedImage DecodeWith(const std::vector<uint8_t>& bytes, TextureFormat format, uint32_t bytesPerPixel, bool flip)
{
    Reader reader;
    ImageReader::ReadFromMemory(reader, bytes.data(), bytes.size());
    DecodedImage image;
    image.width = reader.GetWidth();
    image.height = reader.GetHeight();
    if (reader.IsFailed())
        return image;
    image.pixels.assign(static_cast<size_t>(image.width) * image.height * bytesPerPixel, 0xCD);
    reader.Decode(image.pixels.data(), static_cast<int32_t>(image.width * bytesPerPixel), flip, format);
    image.failed = reader.IsFailed();
    image.width = reader.GetWidth();
    image.height = reader.GetHeight();
    return image;
}

// Peak signal-to-noise ratio of two equally long 8-bit sample runs, in dB.
inline double PeakSignalToNoise(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    EXPECT_EQ(a.size(), b.size());
    double sum = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += (static_cast<double>(a[i]) - b[i]) * (static_cast<double>(a[i]) - b[i]);
    const double mean = sum / static_cast<double>(a.size());
    return mean == 0.0 ? 200.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}
} // namespace morix::test
