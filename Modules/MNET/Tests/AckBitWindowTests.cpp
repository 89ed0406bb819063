// The acknowledgement window: the rows of its edge cases, and random shifts, sets and gap
// questions on every size against a plain 128-bit model (bit k = the id k places older).
#include "Modules/MNET/Protocol/AckBitWindow.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cstring>
#include <random>

#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::mnet;

struct Window
{
    explicit Window(uint32_t type) : window(CreateAckBitWindow(type)) {}
    ~Window() { DestroyAckBitWindow(window); }
    AckBitWindow* operator->() { return window; }
    AckBitWindow* window;
};

TEST(AckBitWindow, RowsOfTheWindowsRules)
{
    Window w64(2);
    ASSERT_NE(w64.window, nullptr);
    EXPECT_EQ(w64->BitCount(), 64u);
    for (uint16_t bit = 0; bit < 64; ++bit)
        EXPECT_EQ(w64->Test(bit), 1) << "a new window counts every old id as received";
    EXPECT_EQ(CreateAckBitWindow(0), nullptr);
    EXPECT_EQ(CreateAckBitWindow(5), nullptr);

    // A 32-bit window holding 0x0000000F, shifted by 4: 0x000000F1.
    Window w32(1);
    w32->Shift(32); // only bit 0 left
    w32->Set(1);
    w32->Set(2);
    w32->Set(3);
    uint8_t bytes[4];
    w32->WriteBigEndian(bytes);
    EXPECT_EQ(bytes[3], 0x0F);
    w32->Shift(4);
    w32->WriteBigEndian(bytes);
    EXPECT_EQ(bytes[0] | bytes[1] | bytes[2], 0);
    EXPECT_EQ(bytes[3], 0xF1);
    EXPECT_TRUE(w32->HasGapInOldest(32));
    w32->SetAll();
    EXPECT_FALSE(w32->HasGapInOldest(32));
    w32->Shift(32);
    w32->WriteBigEndian(bytes);
    EXPECT_EQ(std::memcmp(bytes, "\0\0\0\1", 4), 0) << "a shift by the whole window leaves 1";

    // The oldest bit of a 64-bit window missing: a gap for 1 and for 33.
    uint8_t wire[8] = {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    AckBitWindow* over = AckBitWindowOverWire(2, wire);
    ASSERT_NE(over, nullptr);
    EXPECT_TRUE(over->HasGapInOldest(1));
    EXPECT_TRUE(over->HasGapInOldest(33));
    over->SetAll();
    EXPECT_FALSE(over->HasGapInOldest(1));
    EXPECT_FALSE(over->HasGapInOldest(33));
    DestroyAckBitWindow(over);

    // A 96-bit window shifted by 40: bit 0 goes to bit 40, bits 1 to 39 are clear, bit 0 set.
    Window w96(3);
    w96->Shift(96);
    w96->Shift(40);
    for (uint16_t bit = 0; bit < 96; ++bit)
        EXPECT_EQ(w96->Test(bit), bit == 0 || bit == 40 ? 1 : 0) << bit;

    // Bits 0 and 25 written big-endian: 02 00 00 01.
    w32->Shift(32);
    w32->Set(25);
    w32->WriteBigEndian(bytes);
    EXPECT_EQ(std::memcmp(bytes, "\x02\x00\x00\x01", 4), 0);

    // Over the wire: 00 00 00 01 80 00 00 00 as two words: bit 0 is 0, bits 31 and 32 are 1.
    uint8_t packet[9] = {0xAA, 0, 0, 0, 1, 0x80, 0, 0, 0};
    AckBitWindow* read = AckBitWindowOverWire(2, packet + 1); // not 4-aligned in the packet
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Test(0), 0);
    EXPECT_EQ(read->Test(31), 1);
    EXPECT_EQ(read->Test(32), 1);
    EXPECT_EQ(read->Test(63), 0);
    DestroyAckBitWindow(read);
    EXPECT_EQ(packet[0], 0xAA) << "only the window's words are converted";
    EXPECT_EQ(AckBitWindowOverWire(7, packet), nullptr);
    uint8_t before[9];
    std::memcpy(before, packet, sizeof(packet));
    EXPECT_EQ(AckBitWindowOverWire(2, packet + 1, 7), nullptr) << "a window cut short by the packet's end is not read";
    EXPECT_EQ(std::memcmp(before, packet, sizeof(packet)), 0) << "and nothing was converted";

    test::ConsoleCapture console(true);
    w64->Print();
    EXPECT_NE(console.Text().find("acks: {0} {0} {ffffffff} {ffffffff}"), std::string::npos) << console.Text();
}

TEST(AckBitWindow, RandomUseAgreesWithAPlainBitModel)
{
    std::mt19937 random(58135);
    for (uint32_t type = 1; type <= 4; ++type)
    {
        Window w(type);
        const uint32_t bits = type * 32;
        std::bitset<128> model;
        for (uint32_t k = 0; k < bits; ++k)
            model.set(k);
        for (int step = 0; step < 3000; ++step)
        {
            const uint16_t n = uint16_t(random() % (bits + 1));
            switch (random() % 3)
            {
                case 0:
                {
                    // Shift: bit k becomes bit k + n, the window's width kept, then bit 0 set.
                    model <<= n;
                    for (uint32_t k = bits; k < 128; ++k)
                        model.reset(k);
                    model.set(0);
                    w->Shift(n);
                    break;
                }
                case 1:
                {
                    const uint16_t bit = uint16_t(random() % bits);
                    model.set(bit);
                    w->Set(bit);
                    break;
                }
                default:
                {
                    bool gap = false;
                    for (uint32_t k = bits - n; k < bits; ++k)
                        gap |= !model.test(k);
                    ASSERT_EQ(w->HasGapInOldest(n), gap) << type << " " << n;
                }
            }
            for (uint32_t k = 0; k < bits; ++k)
                ASSERT_EQ(w->Test(uint16_t(k)), int(model.test(k))) << type << " step " << step << " bit " << k;
        }
    }
}
} // namespace MORIX_TEST_LOCAL
