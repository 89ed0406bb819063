#pragma once
// libtheoradec, opened when the first movie loads (Foundation/Platform/FirstUseLibrary.h):
// a game that plays no movie never loads it, nor libcairo and the font and X libraries it
// needs. The movie decoder calls the library only through this record.

#include <theora/theora.h>

namespace morix
{
struct TheoraDecoderFunctions
{
    decltype(&theora_info_init) infoInit;
    decltype(&theora_info_clear) infoClear;
    decltype(&theora_comment_init) commentInit;
    decltype(&theora_comment_clear) commentClear;
    decltype(&theora_comment_query) commentQuery;
    decltype(&theora_decode_header) decodeHeader;
    decltype(&theora_decode_init) decodeInit;
    decltype(&theora_decode_packetin) decodePacketIn;
    decltype(&theora_decode_YUVout) decodeYUVOut;
    decltype(&theora_granule_time) granuleTime;
    decltype(&theora_clear) clear;
};

// The process's record; null (logged once) when the library is not there.
const TheoraDecoderFunctions* GetTheoraDecoder();
} // namespace morix
