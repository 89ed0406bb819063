/*
 * Checks how the splash screen settings get their defaults, how they are stored and how an older
 * stored colour is upgraded. One set of tests pins the stored form from two sides: hand-written
 * bytes are read and written back, and the type tree is compared row by row, so a change in field
 * order, size or alignment shows in at least one of them. The upgrade tests build a small stored
 * layout with a chosen version, read it through its type tree into settings that were reset first,
 * and look at the resulting colour. A last step sends the same colour through the plain binary
 * path, where it must stay as stored.
 */
#include "Runtime/Settings/SplashScreenSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Settings/Tests/Fixtures/SplashScreenGroup.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LayoutImages.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{

TEST(SplashScreenSettings, ConstructionLeavesNothingSetAndResetGivesTheDefaults)
{
    // Only the address matters: the owner pointer is compared and must not be read through by
    // construction or Reset, since an int lies behind it.
    int owner = 0;
    SplashScreenSettings splash(reinterpret_cast<PlayerSettings*>(&owner));
    EXPECT_EQ(splash.GetOwner(), reinterpret_cast<PlayerSettings*>(&owner));
    EXPECT_TRUE(splash.m_SplashScreenLogos.empty());
    EXPECT_TRUE(splash.m_SplashScreenBackgroundLandscape.IsNull() && splash.m_SplashScreenBackgroundPortrait.IsNull() &&
                splash.m_VirtualRealitySplashScreen.IsNull());
    // Construction gives the rectangles their plain Rectf() value; the full 0, 0, 1, 1 rectangle
    // comes only from Reset, so code that needs the defaults has to call it.
    EXPECT_EQ(splash.m_SplashScreenBackgroundLandscapeUvs, Rectf());
    EXPECT_EQ(splash.m_SplashScreenBackgroundPortraitUvs, Rectf());

    // The list and the reference are already empty after construction. Filling them first is what
    // lets the checks below show that Reset clears them.
    splash.m_SplashScreenLogos.push_back(SplashScreenLogo{ObjectIDReference{5}, 1.0f});
    splash.m_VirtualRealitySplashScreen.instanceID = 6;
    splash.Reset();
    EXPECT_TRUE(splash.m_ShowMorixSplashScreen);
    EXPECT_TRUE(splash.m_ShowMorixSplashLogo);
    EXPECT_EQ(splash.m_SplashScreenLogoStyle, 1);
    EXPECT_EQ(splash.m_SplashScreenAnimation, 1);
    EXPECT_EQ(splash.m_SplashScreenDrawMode, 0);
    for (float value : {splash.m_SplashScreenBackgroundAnimationZoom, splash.m_SplashScreenLogoAnimationZoom,
                        splash.m_SplashScreenBackgroundLandscapeAspect, splash.m_SplashScreenBackgroundPortraitAspect,
                        splash.m_SplashScreenOverlayOpacity})
        EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(splash.m_SplashScreenBackgroundLandscapeUvs, Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(splash.m_SplashScreenBackgroundPortraitUvs, Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_TRUE(splash.m_SplashScreenLogos.empty());
    EXPECT_TRUE(splash.m_VirtualRealitySplashScreen.IsNull());
    EXPECT_EQ(splash.m_SplashScreenBackgroundColor, ColorRGBA(35.0f / 255.0f, 31.0f / 255.0f, 32.0f / 255.0f, 1.0f));
}

// The seventeen rows, written out by hand: a logo takes 16 bytes, references are the instance
// ID and a zero path ID without file-local references.
test::HandWrittenBytes StoredSplash(const std::vector<std::pair<int32_t, float>>& logos)
{
    test::HandWrittenBytes bytes;
    bytes.Float(0.5f).Float(0.25f).Float(0.125f).Float(1.0f);
    // The two flags have opposite values, so a swap of the fields would show. They take 2 bytes
    // after the 16 of the colour, and the alignment fills 18 up to 20 before the next float.
    bytes.UInt8(0).UInt8(1).Align();
    // Opacity, animation, logo style and draw mode, in that order. These end at byte 36, already a
    // multiple of 4, so the alignment after the draw mode adds no bytes and needs no call here.
    bytes.Float(0.75f).Int32(2).Int32(3).Int32(1);
    // Two zooms, then the landscape and portrait aspects. The reading test looks only at the last
    // one, 4.5, by name; the other three are covered by the comparison of the bytes written back.
    bytes.Float(1.5f).Float(2.5f).Float(3.5f).Float(4.5f);
    bytes.Float(0.1f).Float(0.2f).Float(0.3f).Float(0.4f);
    bytes.Float(0.0f).Float(0.5f).Float(1.0f).Float(0.5f);
    bytes.Int32(static_cast<int32_t>(logos.size()));
    for (const auto& [logo, duration] : logos)
        bytes.Reference(logo, 0).Float(duration);
    bytes.Reference(21, 0).Reference(22, 0).Reference(23, 0);
    return bytes;
}

TEST(SplashScreenSettings, HandWrittenRowsReadAndWriteBack)
{
    // With no logos the array is just its 4-byte size of zero, and the texture references follow
    // at once.
    for (size_t count : {0u, 3u})
    {
        SCOPED_TRACE(count);
        std::vector<std::pair<int32_t, float>> logos;
        // For three logos this gives the pairs 11 and 0.5, 12 and 1.0, 13 and 1.5, so each element
        // can be told from its neighbours.
        for (size_t i = 0; i < count; ++i)
            logos.push_back({static_cast<int32_t>(11 + i), 0.5f * static_cast<float>(i + 1)});
        const test::HandWrittenBytes stored = StoredSplash(logos);
        // The fixed part is 20 bytes up to the first alignment, 16 to the draw mode, 16 for zooms
        // and aspects, 32 for the rectangles, 4 for the logo count and 36 for three references:
        // 124. Three logos make it 172.
        EXPECT_EQ(stored.Size(), 124u + 16u * count);
        const dynamic_array<uint8_t> bytes = stored.ToArray();

        test::SplashScreenGroup holder;
        // The result must equal the full buffer size, so a field that is skipped or read at the
        // wrong width fails here even if the values checked below happen to match.
        EXPECT_EQ(test::ReadFromBytes(bytes, holder), bytes.size());
        const SplashScreenSettings& splash = holder.splash;
        EXPECT_EQ(splash.m_SplashScreenBackgroundColor, ColorRGBA(0.5f, 0.25f, 0.125f, 1.0f));
        EXPECT_FALSE(splash.m_ShowMorixSplashScreen);
        EXPECT_TRUE(splash.m_ShowMorixSplashLogo);
        EXPECT_EQ(splash.m_SplashScreenOverlayOpacity, 0.75f);
        EXPECT_EQ(splash.m_SplashScreenAnimation, 2);
        EXPECT_EQ(splash.m_SplashScreenLogoStyle, 3);
        EXPECT_EQ(splash.m_SplashScreenDrawMode, 1);
        EXPECT_EQ(splash.m_SplashScreenBackgroundPortraitAspect, 4.5f);
        EXPECT_EQ(splash.m_SplashScreenBackgroundLandscapeUvs, Rectf(0.1f, 0.2f, 0.3f, 0.4f));
        EXPECT_EQ(splash.m_SplashScreenBackgroundPortraitUvs, Rectf(0.0f, 0.5f, 1.0f, 0.5f));
        ASSERT_EQ(splash.m_SplashScreenLogos.size(), count);
        for (size_t i = 0; i < count; ++i)
        {
            EXPECT_EQ(splash.m_SplashScreenLogos[i].logo.instanceID, static_cast<InstanceID>(11 + i));
            EXPECT_EQ(splash.m_SplashScreenLogos[i].duration, 0.5f * static_cast<float>(i + 1));
        }
        EXPECT_EQ(splash.m_SplashScreenBackgroundLandscape.instanceID, 21);
        EXPECT_EQ(splash.m_SplashScreenBackgroundPortrait.instanceID, 22);
        EXPECT_EQ(splash.m_VirtualRealitySplashScreen.instanceID, 23);

        // Comparing the whole output also covers the padding and the fields that have no check of
        // their own.
        EXPECT_EQ(test::AsVector(test::WriteToBytes(holder)), stored.Get());
    }
}

// The seventeen rows with their types, the alignments after rows 3 and 7, the colour and the
// two rectangles of version 2.
TEST(SplashScreenSettings, TypeTreeFollowsTheRowTable)
{
    test::SplashScreenGroup holder;
    TypeTree tree;
    TypeTreeBuildTransfer build(tree);
    build.TransferWithTypeString(holder, "Base", "SplashScreenGroup");
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);

    using test::NodeRow;
    // Each row holds depth, field name, type name, byte size and flags. The size is -1 where it
    // depends on the number of logos, which includes the root. 0x4000 stands on the rows followed
    // by an alignment, and 0x8000 on the nodes that have such a row somewhere below them. The
    // group's fields sit directly under the root, with no node for the settings object between.
    const std::vector<NodeRow> expected = {
        {0, "Base", "SplashScreenGroup", -1, 0x8000},
        {1, "m_SplashScreenBackgroundColor", "ColorRGBA", 16, 0x200000},
        {2, "r", "float", 4, 0x200000},
        {2, "g", "float", 4, 0x200000},
        {2, "b", "float", 4, 0x200000},
        {2, "a", "float", 4, 0x200000},
        {1, "m_ShowMorixSplashScreen", "bool", 1, 0},
        {1, "m_ShowMorixSplashLogo", "bool", 1, 0x4000},
        {1, "m_SplashScreenOverlayOpacity", "float", 4, 0},
        {1, "m_SplashScreenAnimation", "int", 4, 0},
        {1, "m_SplashScreenLogoStyle", "int", 4, 0},
        {1, "m_SplashScreenDrawMode", "int", 4, 0x4000},
        {1, "m_SplashScreenBackgroundAnimationZoom", "float", 4, 0},
        {1, "m_SplashScreenLogoAnimationZoom", "float", 4, 0},
        {1, "m_SplashScreenBackgroundLandscapeAspect", "float", 4, 0},
        {1, "m_SplashScreenBackgroundPortraitAspect", "float", 4, 0},
        {1, "m_SplashScreenBackgroundLandscapeUvs", "Rectf", 16, 0},
        {2, "x", "float", 4, 0},
        {2, "y", "float", 4, 0},
        {2, "width", "float", 4, 0},
        {2, "height", "float", 4, 0},
        {1, "m_SplashScreenBackgroundPortraitUvs", "Rectf", 16, 0},
        {2, "x", "float", 4, 0},
        {2, "y", "float", 4, 0},
        {2, "width", "float", 4, 0},
        {2, "height", "float", 4, 0},
        {1, "m_SplashScreenLogos", "vector", -1, 0x8000},
        {2, "Array", "Array", -1, 0xC000},
        {3, "size", "int", 4, 0},
        {3, "data", "SplashScreenLogo", 16, 0x8000},
        {4, "logo", "PPtr<Sprite>", 12, 0},
        {5, "m_FileID", "int", 4, 0x1},
        {5, "m_PathID", "SInt64", 8, 0x1},
        {4, "duration", "float", 4, 0x4000},
        {1, "m_SplashScreenBackgroundLandscape", "PPtr<Texture2D>", 12, 0},
        {2, "m_FileID", "int", 4, 0x1},
        {2, "m_PathID", "SInt64", 8, 0x1},
        {1, "m_SplashScreenBackgroundPortrait", "PPtr<Texture2D>", 12, 0},
        {2, "m_FileID", "int", 4, 0x1},
        {2, "m_PathID", "SInt64", 8, 0x1},
        {1, "m_VirtualRealitySplashScreen", "PPtr<Texture2D>", 12, 0},
        {2, "m_FileID", "int", 4, 0x1},
        {2, "m_PathID", "SInt64", 8, 0x1},
    };
    EXPECT_EQ(rows, expected);
    for (TypeTreeCursor child = tree.Root().FirstChild(); child.IsValid(); child = child.NextSibling())
        if (std::string(child.TypeName()) == "Rectf")
        {
            // The version is not among the row columns compared above, so it is checked
            // separately. Both rectangles are direct children of the root, which is why one pass
            // over the siblings is enough.
            EXPECT_EQ(child.Node().version, 2) << child.FieldName();
        }
}

// The stored PlayerSettings node of a given version, holding only two of the group's rows.
struct StoredSplashColor
{
    int32_t version;
    ColorRGBA color;
    // When false, the field is missing from both the stored tree and the bytes, as opposed to
    // being present with some default value.
    bool withColor = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        if (withColor)
            transfer.Transfer(color, "m_SplashScreenBackgroundColor");
        // Differs from the 1.0 that Reset gives, so finding 0.25 after a read proves that the
        // stored fields were really matched.
        float opacity = 0.25f;
        transfer.Transfer(opacity, "m_SplashScreenOverlayOpacity");
    }
};

ColorRGBA OneStepUp(ColorRGBA color, int channel)
{
    // The target 2.0 lies above the usual channel range, so the step goes upward even from 1.0,
    // which becomes 1.0 plus 2 to the power of -23. A target of 1.0 would leave such a channel
    // unchanged.
    color[channel] = std::nextafter(color[channel], 2.0f);
    return color;
}

// The group read inline from the stored node, as PlayerSettings' tolerant read reads it.
SplashScreenSettings ReadTolerantly(StoredSplashColor layout)
{
    test::StoredLayoutImage<StoredSplashColor> image(layout, "PlayerSettings");
    MemoryStreamCacheReader cache(image.bytes);
    test::SplashScreenGroup holder;
    // Has to come before the read: a field absent from the stored tree keeps the value it has
    // here, and the case without a colour expects the default.
    holder.splash.Reset();
    // The stored root is handed over as the group's own node, so its version and its children are
    // what the group's fields are matched against.
    ReadWithTypeTree(holder, "PlayerSettings", cache, 0, image.bytes.size(), image.tree.Root(), kTransferOptionNone, kMemTempAlloc);
    EXPECT_EQ(holder.splash.m_SplashScreenOverlayOpacity, 0.25f);
    return holder.splash;
}

TEST(SplashScreenSettings, OlderDefaultColourIsReplacedOnlyInVersion12OrLowerAndOnlyWhenExact)
{
    struct Case
    {
        const char* label;
        int32_t version;
        ColorRGBA stored;
        ColorRGBA expected;
    };
    // Versions 12 and 13 mark the two sides of the limit: the same stored colour is replaced in
    // the first and kept in the second.
    std::vector<Case> cases = {
        {"version 12, exact", 12, kOldSplashScreenBackgroundColor, kSplashScreenBackgroundColor},
        {"version 11, exact", 11, kOldSplashScreenBackgroundColor, kSplashScreenBackgroundColor},
        {"version 13, exact", 13, kOldSplashScreenBackgroundColor, kOldSplashScreenBackgroundColor},
        {"version 14, exact", 14, kOldSplashScreenBackgroundColor, kOldSplashScreenBackgroundColor},
        {"version 12, another colour", 12, ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f), ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f)},
    };
    const char* channels[] = {"red one step off", "green one step off", "blue one step off", "alpha one step off"};
    for (int channel = 0; channel < 4; ++channel)
    {
        // A difference of a single float step in one channel must be enough to keep the stored
        // colour, so a comparison with a tolerance would fail these four cases.
        const ColorRGBA near = OneStepUp(kOldSplashScreenBackgroundColor, channel);
        cases.push_back({channels[channel], 12, near, near});
    }
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.label);
        EXPECT_EQ(ReadTolerantly(StoredSplashColor{entry.version, entry.stored}).m_SplashScreenBackgroundColor, entry.expected);
    }

    // Without the field the group's colour stays (the default after Reset).
    EXPECT_EQ(ReadTolerantly(StoredSplashColor{12, kOldSplashScreenBackgroundColor, false}).m_SplashScreenBackgroundColor,
              kSplashScreenBackgroundColor);

    // The binary read takes the old colour as it is.
    test::SplashScreenGroup holder;
    // Writing and reading here go without a stored type tree, so the replacement must not happen
    // on this path.
    holder.splash.m_SplashScreenBackgroundColor = kOldSplashScreenBackgroundColor;
    const dynamic_array<uint8_t> bytes = test::WriteToBytes(holder);
    test::SplashScreenGroup read;
    test::ReadFromBytes(bytes, read);
    EXPECT_EQ(read.splash.m_SplashScreenBackgroundColor, kOldSplashScreenBackgroundColor);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
