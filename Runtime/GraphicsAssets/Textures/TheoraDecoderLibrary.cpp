#include "Runtime/GraphicsAssets/Textures/TheoraDecoderLibrary.h"

#include <cstddef>

#include "Runtime/Foundation/Platform/FirstUseLibrary.h"

namespace morix
{
namespace
{
#define MORIX_THEORA_FUNCTION(name, member)                                                                                                \
    FirstUseFunction { #name, offsetof(TheoraDecoderFunctions, member) }
constinit FirstUseLibrary<TheoraDecoderFunctions> s_Theora(
    "libtheoradec.so.1", "Movie playback",
    {MORIX_THEORA_FUNCTION(theora_info_init, infoInit), MORIX_THEORA_FUNCTION(theora_info_clear, infoClear),
     MORIX_THEORA_FUNCTION(theora_comment_init, commentInit), MORIX_THEORA_FUNCTION(theora_comment_clear, commentClear),
     MORIX_THEORA_FUNCTION(theora_comment_query, commentQuery), MORIX_THEORA_FUNCTION(theora_decode_header, decodeHeader),
     MORIX_THEORA_FUNCTION(theora_decode_init, decodeInit), MORIX_THEORA_FUNCTION(theora_decode_packetin, decodePacketIn),
     MORIX_THEORA_FUNCTION(theora_decode_YUVout, decodeYUVOut), MORIX_THEORA_FUNCTION(theora_granule_time, granuleTime),
     MORIX_THEORA_FUNCTION(theora_clear, clear)});
#undef MORIX_THEORA_FUNCTION
} // namespace

const TheoraDecoderFunctions* GetTheoraDecoder() { return s_Theora.Get(); }
} // namespace morix
