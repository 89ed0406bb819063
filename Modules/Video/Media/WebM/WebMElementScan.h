#pragma once
// The two facts of a WebM file the installed mkvparser does not read: a video track's alpha
// mode (an element of the track's video settings) and a block group's first block addition
// (where an alpha stream keeps each frame's alpha picture). Both are found by walking the EBML
// elements through the same byte reader, every size checked against the file's length.
//
// Any thread; no state beyond the reader's.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace mkvparser
{
class IMkvReader;
class Block;
} // namespace mkvparser

namespace morix
{
// The AlphaMode value of the video settings of the track with this number; 0 when the file
// states none, or the headers cannot be walked before the first cluster.
int64_t WebMReadTrackAlphaMode(mkvparser::IMkvReader& reader, int64_t trackNumber);

// The first BlockAdditional of the BlockAdditions following the block inside its block group
// into data: 1 when found, 0 when the group carries none, -1 when the addition is damaged (its
// size beyond the file or the group) or cannot be read. data is emptied first.
int WebMReadBlockAddition(mkvparser::IMkvReader& reader, const mkvparser::Block& block, dynamic_array<uint8_t>& data);
} // namespace morix
