#pragma once
// libvpx's VP8 decoder as the WebM decoder reaches it: opened when the first clip's decoder is
// made rather than linked, so a start that plays no movie never maps it. Private to the
// decoder's source (and its tests).

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include "Foundation/Platform/FirstUseLibrary.h"

namespace morix
{
struct VpxFunctions
{
    decltype(&::vpx_codec_vp8_dx) vpx_codec_vp8_dx;
    decltype(&::vpx_codec_dec_init_ver) vpx_codec_dec_init_ver;
    decltype(&::vpx_codec_decode) vpx_codec_decode;
    decltype(&::vpx_codec_get_frame) vpx_codec_get_frame;
    decltype(&::vpx_codec_destroy) vpx_codec_destroy;
};

// The loader of the table from the library of the given name (the decoder opens "libvpx.so.7";
// tests name others to see a missing library or function refused).
constexpr FirstUseLibrary<VpxFunctions> VpxLibraryNamed(const char* libraryName)
{
    return FirstUseLibrary<VpxFunctions>(libraryName, "VP8 video decoding",
                                         {MORIX_FIRST_USE_FUNCTION(VpxFunctions, vpx_codec_vp8_dx, vpx_codec_vp8_dx),
                                          MORIX_FIRST_USE_FUNCTION(VpxFunctions, vpx_codec_dec_init_ver, vpx_codec_dec_init_ver),
                                          MORIX_FIRST_USE_FUNCTION(VpxFunctions, vpx_codec_decode, vpx_codec_decode),
                                          MORIX_FIRST_USE_FUNCTION(VpxFunctions, vpx_codec_get_frame, vpx_codec_get_frame),
                                          MORIX_FIRST_USE_FUNCTION(VpxFunctions, vpx_codec_destroy, vpx_codec_destroy)});
}
} // namespace morix
