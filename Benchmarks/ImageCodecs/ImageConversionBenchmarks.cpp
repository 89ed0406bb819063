// The image codecs beside libpng, libjpeg-turbo and tinyexr called directly with the same
// settings: PNG decode of a 1024 x 1024 RGBA image, JPEG decode of a 1024 x 1024 quality-90
// picture, PNG encode of 1920 x 1080 RGB at zlib level 1, and EXR encode of 1024 x 1024
// RGBA floats as half with ZIP. The engine side adds only its checks, its byte source and the
// row flip, so each pair should stay within a few per cent.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>
#include <tinyexr.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/ImageCodecs/ImageEncoders.h"
#include "Runtime/ImageCodecs/JpegImageReader.h"
#include "Runtime/ImageCodecs/PngImageReader.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Both decode pairs share this side, and the row names registered at the end spell the sizes out
// as text, so a changed constant needs its names changed too.
constexpr int kDecodeSide = 1024;
constexpr int kEncodeWidth = 1920;
constexpr int kEncodeHeight = 1080;
constexpr int kExrSide = 1024;

// A picture with smooth areas and edges, compressible like a real one.
std::vector<uint8_t> MakePicture(int width, int height, int channels)
{
    // The cast on the first factor makes the whole product a size_t calculation; 1920 x 1080 x 3
    // gives 6,220,800 bytes, tightly packed with no row padding.
    std::vector<uint8_t> pixels(size_t(width) * height * channels);
    // Colour channels stay within 128 plus or minus 100, so the cast to a byte can't overflow.
    // Each channel's wave runs two pixels ahead of the one before, so green at x equals red at x +
    // 2. A fourth channel is a checkerboard of 64-pixel squares: at (70, 10) the cell sum is 1 +
    // 0, which is odd, so alpha is 255.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                pixels[(size_t(y) * width + x) * channels + c] = static_cast<uint8_t>(
                    c == 3 ? ((x / 64 + y / 64) % 2) * 255 : 128 + 100 * std::sin((x + 2 * c) / 37.0) * std::cos(y / 23.0));
    return pixels;
}

// Both PNG decode rows take their input from here, so they decode a file made the same way from
// the same pixels. The source rows are 1024 x 4 = 4096 bytes apart.
std::vector<uint8_t> EncodedPng()
{
    std::vector<uint8_t> pixels = MakePicture(kDecodeSide, kDecodeSide, 4);
    ImageBuffer image;
    image.InitView(kDecodeSide, kDecodeSide, kDecodeSide * 4, kTexFormatRGBA32, pixels.data());
    dynamic_array<uint8_t> output(kMemTempAlloc);
    EncodeImageToPNG(image, output);
    return std::vector<uint8_t>(output.begin(), output.end());
}

// Three channels, as baseline JPEG use has no alpha, with rows 3072 bytes apart. The quality of 90
// is the Q90 in the row names.
std::vector<uint8_t> EncodedJpeg()
{
    std::vector<uint8_t> pixels = MakePicture(kDecodeSide, kDecodeSide, 3);
    ImageBuffer image;
    image.InitView(kDecodeSide, kDecodeSide, kDecodeSide * 3, kTexFormatRGB24, pixels.data());
    dynamic_array<uint8_t> output(kMemTempAlloc);
    EncodeImageToJPG(image, output, 90);
    return std::vector<uint8_t>(output.begin(), output.end());
}

void PngDecodeMorix(benchmark::State& state)
{
    // The file is encoded and the target buffer allocated before the loop, so neither is timed.
    const std::vector<uint8_t> file = EncodedPng();
    std::vector<uint8_t> pixels(size_t(kDecodeSide) * kDecodeSide * 4);
    for (auto _ : state)
    {
        // A new reader for each iteration puts its set-up in the measured time, as the peer does
        // with its libpng structs.
        PngImageReader reader;
        ImageReader::ReadFromMemory(reader, file.data(), file.size());
        reader.Decode(pixels.data(), kDecodeSide * 4, true, kTexFormatRGBA32);
        if (reader.IsFailed())
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels.data());
    }
}

// A read cursor over the encoded file: data moves forward by as much as remaining shrinks, so data
// + remaining stays at the file's end.
struct PeerPngSource
{
    const uint8_t* data;
    size_t remaining;
};

// libpng expects exactly count bytes when this returns. On short input png_error doesn't return
// but jumps to the setjmp in PngDecodePeer, so the copy never reads past the end.
void ReadPeerPng(png_structp png, png_bytep destination, png_size_t count)
{
    PeerPngSource* source = static_cast<PeerPngSource*>(png_get_io_ptr(png));
    if (count > source->remaining)
        png_error(png, "short");
    std::memcpy(destination, source->data, count);
    source->data += count;
    source->remaining -= count;
}

void PngDecodePeer(benchmark::State& state)
{
    const std::vector<uint8_t> file = EncodedPng();
    std::vector<uint8_t> pixels(size_t(kDecodeSide) * kDecodeSide * 4);
    std::vector<png_bytep> rows(kDecodeSide);
    // The row table is reversed so that libpng writes each row straight to its flipped place,
    // without a second pass. File row 0 goes to offset 1023 x 4096 = 4,190,208 and file row 1023
    // to offset 0.
    for (int y = 0; y < kDecodeSide; ++y)
        rows[size_t(y)] = pixels.data() + size_t(kDecodeSide - 1 - y) * kDecodeSide * 4;
    for (auto _ : state)
    {
        // Reading uses the cursor up, so each iteration starts a new one.
        PeerPngSource source{file.data(), file.size()};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // The first return is 0 and enters the block; a libpng error comes back here with a
        // non-zero value, skips the block and still reaches the destroy call below.
        if (setjmp(png_jmpbuf(png)) == 0)
        {
            png_set_read_fn(png, &source, &ReadPeerPng);
            png_read_info(png, info);
            // The transformations must be set before png_read_update_info, which works out the row
            // layout that png_read_image then writes.
            png_set_strip_16(png);
            png_set_packing(png);
            // Checksum mismatches are accepted silently, for critical and ancillary chunks alike.
            // This affects the decoding cost as well as the behaviour.
            png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
            png_read_update_info(png, info);
            png_read_image(png, rows.data());
            png_read_end(png, nullptr);
        }
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void JpegDecodeMorix(benchmark::State& state)
{
    const std::vector<uint8_t> file = EncodedJpeg();
    std::vector<uint8_t> pixels(size_t(kDecodeSide) * kDecodeSide * 3);
    for (auto _ : state)
    {
        JpegImageReader reader;
        ImageReader::ReadFromMemory(reader, file.data(), file.size());
        reader.Decode(pixels.data(), kDecodeSide * 3, true, kTexFormatRGB24);
        if (reader.IsFailed())
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels.data());
    }
}

void JpegDecodePeer(benchmark::State& state)
{
    const std::vector<uint8_t> file = EncodedJpeg();
    std::vector<uint8_t> pixels(size_t(kDecodeSide) * kDecodeSide * 3);
    for (auto _ : state)
    {
        jpeg_decompress_struct decompress;
        jpeg_error_mgr error;
        // The error manager has to be in place before jpeg_create_decompress, which may already
        // report through it.
        decompress.err = jpeg_std_error(&error);
        jpeg_create_decompress(&decompress);
        jpeg_mem_src(&decompress, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&decompress, TRUE);
        // jpeg_read_header fills in a default output colour space, so the choice must come after
        // it and before jpeg_start_decompress, which fixes the output set-up.
        decompress.out_color_space = JCS_RGB;
        jpeg_start_decompress(&decompress);
        // jpeg_read_scanlines advances output_scanline itself, so the loop needs no counter. The
        // first row lands at 1023 x 3072 = 3,142,656, the last at 0.
        while (decompress.output_scanline < decompress.output_height)
        {
            JSAMPROW row = pixels.data() + size_t(kDecodeSide - 1 - decompress.output_scanline) * kDecodeSide * 3;
            jpeg_read_scanlines(&decompress, &row, 1);
        }
        jpeg_finish_decompress(&decompress);
        jpeg_destroy_decompress(&decompress);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void PngEncodeMorix(benchmark::State& state)
{
    std::vector<uint8_t> pixels = MakePicture(kEncodeWidth, kEncodeHeight, 3);
    ImageBuffer image;
    image.InitView(kEncodeWidth, kEncodeHeight, kEncodeWidth * 3, kTexFormatRGB24, pixels.data());
    for (auto _ : state)
    {
        // The output starts empty each time, so its growth is timed here as it is in the peer.
        dynamic_array<uint8_t> output(kMemTempAlloc);
        EncodeImageToPNG(image, output);
        benchmark::DoNotOptimize(output.data());
    }
}

// libpng hands the file over in pieces, in order; appending them builds the complete file.
void WritePeerPng(png_structp png, png_bytep bytes, png_size_t count)
{
    std::vector<uint8_t>* output = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    output->insert(output->end(), bytes, bytes + count);
}

void PngEncodePeer(benchmark::State& state)
{
    std::vector<uint8_t> pixels = MakePicture(kEncodeWidth, kEncodeHeight, 3);
    for (auto _ : state)
    {
        std::vector<uint8_t> output;
        output.reserve(4096);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png)) == 0)
        {
            png_set_write_fn(png, &output, &WritePeerPng, nullptr);
            // The level must be set before image data is compressed.
            png_set_compression_level(png, 1);
            png_set_IHDR(png, info, kEncodeWidth, kEncodeHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                         PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            // Rows go out from the last in memory to the first, starting at 1079 x 5760 =
            // 6,215,040, which makes the flip free of any copy.
            for (int y = kEncodeHeight - 1; y >= 0; --y)
                png_write_row(png, pixels.data() + size_t(y) * kEncodeWidth * 3);
            png_write_end(png, nullptr);
        }
        png_destroy_write_struct(&png, &info);
        benchmark::DoNotOptimize(output.data());
    }
}

std::vector<float> MakeFloatPicture()
{
    const std::vector<uint8_t> bytes = MakePicture(kExrSide, kExrSide, 4);
    std::vector<float> pixels(bytes.size());
    // Values reach 255 / 64 = 3.984375, beyond 1.0. Dividing a byte by a power of two keeps at
    // most 8 significant bits, so the later conversion to half is exact.
    for (size_t i = 0; i < bytes.size(); ++i)
        pixels[i] = bytes[i] / 64.0f;
    return pixels;
}

void ExrEncodeMorix(benchmark::State& state)
{
    std::vector<float> pixels = MakeFloatPicture();
    ImageBuffer image;
    // Four floats of 4 bytes make 16 bytes per pixel.
    image.InitView(kExrSide, kExrSide, kExrSide * 16, kTexFormatRGBAFloat, pixels.data());
    for (auto _ : state)
    {
        dynamic_array<uint8_t> output(kMemTempAlloc);
        EncodeImageToEXR(image, output, kExrEncodeZip);
        benchmark::DoNotOptimize(output.data());
    }
}

void ExrEncodePeer(benchmark::State& state)
{
    const std::vector<float> pixels = MakeFloatPicture();
    // Plane c takes source channel 3 - c, matching the names A, B, G, R below, the alphabetical
    // order in which EXR lists channels. Change both arrays together.
    const int sources[4] = {3, 2, 1, 0};
    for (auto _ : state)
    {
        std::vector<float> planes[4];
        for (int c = 0; c < 4; ++c)
        {
            planes[c].resize(size_t(kExrSide) * kExrSide);
            // Splitting into planes and flipping happen in one timed pass: plane 0 at (0, 0) reads
            // float 1023 x 1024 x 4 + 3 = 4,190,211, the alpha of the last row's first pixel.
            for (int y = 0; y < kExrSide; ++y)
                for (int x = 0; x < kExrSide; ++x)
                    planes[c][size_t(y) * kExrSide + x] = pixels[(size_t(kExrSide - 1 - y) * kExrSide + x) * 4 + size_t(sources[c])];
        }
        float* images[4] = {planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()};
        EXRChannelInfo channels[4] = {};
        int inputTypes[4], storedTypes[4];
        const char* names[4] = {"A", "B", "G", "R"};
        for (int c = 0; c < 4; ++c)
        {
            std::strcpy(channels[c].name, names[c]);
            inputTypes[c] = TINYEXR_PIXELTYPE_FLOAT;
            storedTypes[c] = TINYEXR_PIXELTYPE_HALF;
        }
        EXRHeader header;
        InitEXRHeader(&header);
        header.num_channels = 4;
        // The header only borrows these stack arrays, so it must not go to FreeEXRHeader, which
        // would free them.
        header.channels = channels;
        header.pixel_types = inputTypes;
        header.requested_pixel_types = storedTypes;
        header.compression_type = TINYEXR_COMPRESSIONTYPE_ZIP;
        EXRImage image;
        InitEXRImage(&image);
        image.num_channels = 4;
        image.width = kExrSide;
        image.height = kExrSide;
        // tinyexr takes planes of every type through this pointer type; inputTypes tells it they
        // hold floats.
        image.images = reinterpret_cast<unsigned char**>(images);
        unsigned char* memory = nullptr;
        const char* error = nullptr;
        const size_t size = SaveEXRImageToMemory(&image, &header, &memory, &error);
        // The encoder allocates its result with malloc, so it is copied out and then released with
        // free, inside the timed loop.
        std::vector<uint8_t> output(memory, memory + size);
        std::free(memory);
        if (error != nullptr)
            FreeEXRErrorMessage(error);
        benchmark::DoNotOptimize(output.data());
    }
}
} // namespace

BENCHMARK(PngDecodeMorix)->Name("PngDecode1024RGBA/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(PngDecodePeer)->Name("PngDecode1024RGBA/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(JpegDecodeMorix)->Name("JpegDecode1024Q90/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(JpegDecodePeer)->Name("JpegDecode1024Q90/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(PngEncodeMorix)->Name("PngEncode1920x1080RGB/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(PngEncodePeer)->Name("PngEncode1920x1080RGB/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(ExrEncodeMorix)->Name("ExrEncode1024RGBAHalfZip/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(ExrEncodePeer)->Name("ExrEncode1024RGBAHalfZip/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
