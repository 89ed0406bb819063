#pragma once
// The sample game's movie texture (class 152), written from its stored form without the engine's
// class: the Texture fields, "m_Loop", "m_AudioClip", "m_MovieData" (an Ogg file of the scene's
// blocks and tone, made by the test support's movie writer) and "m_ColorSpace". The builder
// reads a movie back only through the player, so the file is a check of the engine's reading.
//
// Main thread (the writer runs type-tree and binary transfers).

#include <cstdint>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Tools/SampleGame/Scenes/Movie/MovieEntry.h"
#include "Tools/TestSupport/OggMovieWriter.h"

namespace morix
{
class AssetFileWriter;
class TypeTree;

// The Ogg movie of the scene's description: `pictures` pictures of the block grid (rows top
// first), its Theora comments, and its stereo sine track as long as the pictures last.
test::OggMovieRecipe MovieRecipeOf(const ListedMovie& movie);

// The movie texture's stored bytes and type tree; false when the movie cannot be written.
bool StoreMovieTexture(const ListedMovie& movie, const char* name, int64_t clipPathID, int32_t colorSpace, TypeTree& tree,
                       dynamic_array<uint8_t>& bytes);

// Adds the movie texture to the file, standing for the instance ID `standIn` (what materials
// that show it refer to), its "m_AudioClip" naming the clip of path ID clipPathID in the same
// file. Returns its path ID, 0 when the movie cannot be written or added.
int64_t AddMovieTexture(AssetFileWriter& writer, const ListedMovie& movie, const char* name, int64_t clipPathID, int32_t colorSpace,
                        InstanceID standIn);
} // namespace morix
