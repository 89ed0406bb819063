/*
 * Binds eleven libtheoradec functions by name to the fields of one record, which GetTheoraDecoder
 * hands out from a static library object.
 */
#include "Runtime/GraphicsAssets/Textures/TheoraDecoderLibrary.h"

#include <cstddef>

#include "Foundation/Platform/FirstUseLibrary.h"

namespace morix
{
namespace
{
// Being constinit, the object needs no constructor run at start-up, so its use does not depend on
// the order of static initialisation. An entry pairs an exported symbol with a field of the
// record, so a field added to the header needs an entry here too.
constinit FirstUseLibrary<TheoraDecoderFunctions> s_Theora(
    "libtheoradec.so.1", "Movie playback",
    {MORIX_FIRST_USE_FUNCTION(TheoraDecoderFunctions, theora_info_init, infoInit),
     MORIX_FIRST_USE_FUNCTION(TheoraDecoderFunctions, theora_info_clear, infoClear),
     MORIX_FIRST_USE_FUNCTION(TheoraDecoderFunctions, theora_comment_init, commentInit),
     MORIX_FIRST_USE_FUNCTION(TheoraDecoderFunctions, theora_comment_clear, commentClear),
     MORIX_FIRST_USE_FUNCTION(TheoraDecoderFunctions, theora_comment_query, commentQuery),
     MORIX_FIRST_USE_FUNCTION(TheoraDecoderFunctions, theora_decode_header, decodeHeader),
     MORIX_FIRST_USE_FUNCTION(TheoraDecoderFunctions, theora_decode_init, decodeInit),
     MORIX_FIRST_USE_FUNCTION(TheoraDecoderFunctions, theora_decode_packetin, decodePacketIn),
     MORIX_FIRST_USE_FUNCTION(TheoraDecoderFunctions, theora_decode_YUVout, decodeYUVOut),
     MORIX_FIRST_USE_FUNCTION(TheoraDecoderFunctions, theora_granule_time, granuleTime),
     MORIX_FIRST_USE_FUNCTION(TheoraDecoderFunctions, theora_clear, clear)});
} // namespace

const TheoraDecoderFunctions* GetTheoraDecoder() { return s_Theora.Get(); }
} // namespace morix
