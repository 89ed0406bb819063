// The Theora decoder opened on first use: the installed library gives every function of the
// record, the same record at every call, and they are the library's own.
#include "Runtime/GraphicsAssets/Textures/TheoraDecoderLibrary.h"

#include <gtest/gtest.h>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(TheoraDecoderLibraryTest, TheInstalledLibraryGivesTheWholeRecordOnce)
{
    const TheoraDecoderFunctions* decoder = GetTheoraDecoder();
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(GetTheoraDecoder(), decoder);
    const void* const functions[] = {
        reinterpret_cast<const void*>(decoder->infoInit),     reinterpret_cast<const void*>(decoder->infoClear),
        reinterpret_cast<const void*>(decoder->commentInit),  reinterpret_cast<const void*>(decoder->commentClear),
        reinterpret_cast<const void*>(decoder->commentQuery), reinterpret_cast<const void*>(decoder->decodeHeader),
        reinterpret_cast<const void*>(decoder->decodeInit),   reinterpret_cast<const void*>(decoder->decodePacketIn),
        reinterpret_cast<const void*>(decoder->decodeYUVOut), reinterpret_cast<const void*>(decoder->granuleTime),
        reinterpret_cast<const void*>(decoder->clear)};
    for (const void* function : functions)
        EXPECT_NE(function, nullptr);
    // The library's own: it refuses a packet that is no Theora header and leaves the records empty.
    theora_info info;
    theora_comment comment;
    decoder->infoInit(&info);
    decoder->commentInit(&comment);
    unsigned char bytes[] = {0x80, 'n', 'o', 't', 'h', 'e', 'o', 'r', 'a', 0, 0, 0};
    ogg_packet packet{};
    packet.packet = bytes;
    packet.bytes = sizeof(bytes);
    packet.b_o_s = 1;
    EXPECT_LT(decoder->decodeHeader(&info, &comment, &packet), 0);
    EXPECT_EQ(info.frame_width, 0u);
    EXPECT_EQ(decoder->commentQuery(&comment, const_cast<char*>("DURATION"), 0), nullptr);
    decoder->commentClear(&comment);
    decoder->infoClear(&info);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
