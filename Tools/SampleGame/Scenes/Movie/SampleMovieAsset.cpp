/*
 * Generates a movie from its listed description and stores it in an asset file as a MovieTexture,
 * without a runtime class for that type. AddMovieTexture drives the work: the listed movie becomes
 * a recipe, the recipe an Ogg stream, and the stream part of a plain struct that is serialized to
 * bytes beside a type tree describing them. An empty Ogg stream stops this before anything is
 * added to the file, and comes back as 0.
 */
#include "Tools/SampleGame/Scenes/Movie/SampleMovieAsset.h"

#include <cmath>
#include <numbers>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"

namespace morix
{
namespace
{
constexpr int32_t kMovieTextureClassID = 152;

// Has the fields of an object reference and gives its type name, so the type tree shows a PPtr
// while the code only needs two numbers. The file ID stays 0, meaning the file that holds the
// reference, so the clip must be stored in the same file as the texture.
struct StoredAudioClipReference
{
    static const char* GetTypeString() { return "PPtr<AudioClip>"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FileID, "m_FileID", kMetaFlagHiddenPart);
        transfer.Transfer(m_PathID, "m_PathID", kMetaFlagHiddenPart);
    }

    int32_t m_FileID = 0;
    int64_t m_PathID = 0;
};

// The stored layout of a MovieTexture: Texture's fields (NamedObject's name, the fallback
// format and downscale flag, aligned), then the movie's own.
struct StoredMovieTexture
{
    // Both the type tree and the bytes come from this one function, which keeps them in agreement.
    // The order of the calls is the stored layout. The Align calls follow the bools and the byte
    // array, whose sizes need not end on an aligned offset.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name", kMetaFlagHiddenPart);
        transfer.Transfer(forcedFallbackFormat, "m_ForcedFallbackFormat");
        transfer.Transfer(downscaleFallback, "m_DownscaleFallback");
        transfer.Align();
        transfer.Transfer(loop, "m_Loop");
        transfer.Align();
        // The reference's stored meta flag is 16.
        transfer.Transfer(audioClip, "m_AudioClip", kMetaFlagDimension);
        transfer.Transfer(movieData, "m_MovieData", kMetaFlagHiddenPart);
        transfer.Align();
        transfer.Transfer(colorSpace, "m_ColorSpace");
    }

    String name{kMemTempAlloc};
    int32_t forcedFallbackFormat = 4; // RGBA32, Texture's default
    bool downscaleFallback = false;
    bool loop = true;
    StoredAudioClipReference audioClip;
    dynamic_array<uint8_t> movieData{kMemTempAlloc};
    int32_t colorSpace = 0;
};
} // namespace

// Expands the block grid into full picture planes and the two frequencies into samples. It divides
// by the columns, the rows and the frame rate, so it needs a movie with at least one whole row of
// blocks and a positive rate, as the reader demands.
test::OggMovieRecipe MovieRecipeOf(const ListedMovie& movie)
{
    test::OggMovieRecipe recipe;
    recipe.width = movie.width;
    recipe.height = movie.height;
    recipe.frameRateNumerator = movie.frameRate;
    recipe.frameRateDenominator = 1;
    const int32_t columns = movie.columns;
    const int32_t rows = static_cast<int32_t>(movie.blocks.size()) / columns;
    const int32_t blockWidth = movie.width / columns;
    const int32_t blockHeight = movie.height / rows;
    test::OggMovieRecipe::Picture picture = test::FlatPicture(movie.width, movie.height, 0, 128, 128);
    // Rounded up so that an odd width keeps its last column: 5 pixels need 3 chroma samples,
    // written at x = 0, 2 and 4.
    const int32_t chromaWidth = (movie.width + 1) / 2;
    for (int32_t y = 0; y < movie.height; ++y)
        for (int32_t x = 0; x < movie.width; ++x)
        {
            // Blocks are stored row by row. In a 64 by 32 picture of 4 columns and 2 rows, blocks
            // are 16 by 16, so the pixel at x = 40, y = 20 takes block 1 * 4 + 2 = 6.
            const ListedMovie::Block& block = movie.blocks[static_cast<size_t>((y / blockHeight) * columns + x / blockWidth)];
            picture.y[static_cast<size_t>(y * movie.width + x)] = block.y;
            // A chroma sample covers two by two picture samples: the block of its first one.
            if (x % 2 == 0 && y % 2 == 0)
            {
                const size_t chroma = static_cast<size_t>((y / 2) * chromaWidth + x / 2);
                picture.cb[chroma] = block.cb;
                picture.cr[chroma] = block.cr;
            }
        }
    recipe.pictures.assign(static_cast<size_t>(movie.pictures), picture);
    recipe.theoraComments = movie.comments;
    recipe.audioChannels = 2;
    recipe.audioRate = movie.audioRate;
    // Multiplying before dividing keeps fractions of a second: 15 pictures at 10 a second and
    // 44100 Hz give 66150 frames, or 1.5 seconds, where 15 / 10 first would leave only one second.
    const size_t frames = static_cast<size_t>(movie.pictures) * static_cast<size_t>(movie.audioRate) / static_cast<size_t>(movie.frameRate);
    recipe.audioSamples.resize(frames * 2);
    for (size_t frame = 0; frame < frames; ++frame)
        for (size_t channel = 0; channel < 2; ++channel)
            recipe.audioSamples[frame * 2 + channel] =
                movie.amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * movie.frequencies[channel] *
                                                              static_cast<double>(frame) / movie.audioRate));
    return recipe;
}

// Fills the tree and the bytes from one stored object. On false, neither has been touched.
bool StoreMovieTexture(const ListedMovie& movie, const char* name, int64_t clipPathID, int32_t colorSpace, TypeTree& tree,
                       dynamic_array<uint8_t>& bytes)
{
    const std::vector<uint8_t> ogg = test::WriteOggMovie(MovieRecipeOf(movie));
    if (ogg.empty())
        return false;
    StoredMovieTexture stored;
    stored.name = name;
    stored.loop = movie.loop;
    stored.audioClip.m_PathID = clipPathID;
    stored.movieData.assign(ogg.data(), ogg.data() + ogg.size());
    stored.colorSpace = colorSpace;

    TypeTreeBuildTransfer build(tree);
    build.TransferWithTypeString(stored, "Base", "MovieTexture");
    bytes.clear();
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer write;
    // The writer is bound to the cache before the transfer and completed after it; the bytes are
    // ready for use only once writing is completed.
    write.GetCacheWriter().InitWrite(cache);
    stored.Transfer(write);
    write.GetCacheWriter().CompleteWriting();
    return true;
}

int64_t AddMovieTexture(AssetFileWriter& writer, const ListedMovie& movie, const char* name, int64_t clipPathID, int32_t colorSpace,
                        InstanceID standIn)
{
    // The type description only points at this tree, so it is declared here to outlive both writer
    // calls below.
    TypeTree tree(kMemTypeTree);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!StoreMovieTexture(movie, name, clipPathID, colorSpace, tree, bytes))
        return 0;
    AssetFileTypeDesc type;
    type.classID = kMovieTextureClassID;
    type.tree = &tree;
    return writer.AddObjectData(writer.AddType(type), bytes.data(), bytes.size(), 0, standIn);
}
} // namespace morix
