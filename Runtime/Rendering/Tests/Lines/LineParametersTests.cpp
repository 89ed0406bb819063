// The appearance record of lines and trails: its defaults, reset and consistency check, its
// copy-on-write sharing, its stored form (checked against bytes written out by hand in both byte
// orders, then through the tolerant read) and the upgrade of version-1 data written by the
// project's own writer from layouts of that version.
#include "Runtime/Rendering/Lines/LineParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A record that frees itself at the end of the test.
struct Held
{
    // Takes over the one reference the caller holds and adds none, so whoever passes a record here
    // must not release it as well. A null pointer is accepted and skipped by the destructor.
    explicit Held(LineParameters* record) : parameters(record) {}
    ~Held()
    {
        if (parameters != nullptr)
            parameters->Release();
    }
    // Two holders of one pointer would release the same reference twice, so a holder can be
    // neither copied nor assigned.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    LineParameters* operator->() const { return parameters; }
    LineParameters& operator*() const { return *parameters; }
    LineParameters* parameters;
};

// Returns by value although copying is deleted: C++17 builds the unnamed result straight in the
// caller's variable. Returning a named Held from here would not compile.
Held MakeRecord() { return Held(LineParameters::Create(kMemRenderer)); }

KeyframeTpl<float> Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    KeyframeTpl<float> key;
    key.time = time;
    key.value = value;
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

// Compares without tolerance and requires both slopes to be zero, so it suits default and upgraded
// keys but not the sloped ones FillEveryField sets. A failed ASSERT leaves this helper alone; the
// calling test goes on.
void ExpectKey(const AnimationCurve& curve, int index, float time, float value)
{
    ASSERT_LT(index, curve.GetKeyCount());
    const KeyframeTpl<float>& key = curve.GetKey(index);
    EXPECT_EQ(key.time, time) << index;
    EXPECT_EQ(key.value, value) << index;
    EXPECT_EQ(key.inSlope, 0.0f) << index;
    EXPECT_EQ(key.outSlope, 0.0f) << index;
}

// Every field set away from its default, so a round trip that drops one shows.
void FillEveryField(LineParameters& parameters)
{
    parameters.widthMultiplier = 0.75f;
    // The in and out slopes differ within each key, so a reader that swaps the two fields is
    // caught. The time 0.4 has no exact binary form, yet exact comparison holds because the same
    // float is stored and read back.
    const KeyframeTpl<float> keys[3] = {Key(0.0f, 1.5f, 0.25f, -0.5f), Key(0.4f, 0.25f, 2.0f, 3.0f), Key(1.0f, 2.0f, -1.0f, 4.0f)};
    parameters.widthCurve.Assign(keys, keys + 3);
    parameters.widthCurve.SetPreInfinity(kCurveWrapRepeat);
    parameters.widthCurve.SetPostInfinity(kCurveWrapPingPong);
    parameters.widthCurve.SetRotationOrder(3);
    // Three colour keys against two alpha keys: with equal counts, a mix-up of the two stored
    // count bytes would go unnoticed. The corner and cap counts below differ for the same reason.
    const GradientColorKey colors[3] = {
        {ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f), 0.0f}, {ColorRGBA(0.0f, 1.0f, 0.5f, 1.0f), 0.5f}, {ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f), 1.0f}};
    const GradientAlphaKey alphas[2] = {{0.25f, 0.0f}, {0.75f, 1.0f}};
    parameters.colorGradient.SetKeys(colors, 3, alphas, 2);
    parameters.colorGradient.SetMode(kGradientModeFixed);
    parameters.numCornerVertices = 3;
    parameters.numCapVertices = 5;
    parameters.alignment = kLineAlignmentTransformZ;
    parameters.textureMode = kLineTextureRepeatPerSegment;
    parameters.generateLightingData = true;
}

void ExpectSameRecord(const LineParameters& a, const LineParameters& b)
{
    EXPECT_EQ(a.widthMultiplier, b.widthMultiplier);
    // Ends the helper on unequal counts, since the loop below indexes both curves by a's count and
    // could run past b's keys.
    ASSERT_EQ(a.widthCurve.GetKeyCount(), b.widthCurve.GetKeyCount());
    for (int i = 0; i < a.widthCurve.GetKeyCount(); ++i)
    {
        EXPECT_EQ(a.widthCurve.GetKey(i).time, b.widthCurve.GetKey(i).time) << i;
        EXPECT_EQ(a.widthCurve.GetKey(i).value, b.widthCurve.GetKey(i).value) << i;
        EXPECT_EQ(a.widthCurve.GetKey(i).inSlope, b.widthCurve.GetKey(i).inSlope) << i;
        EXPECT_EQ(a.widthCurve.GetKey(i).outSlope, b.widthCurve.GetKey(i).outSlope) << i;
    }
    EXPECT_EQ(a.widthCurve.GetPreInfinity(), b.widthCurve.GetPreInfinity());
    EXPECT_EQ(a.widthCurve.GetPostInfinity(), b.widthCurve.GetPostInfinity());
    EXPECT_EQ(a.widthCurve.GetRotationOrder(), b.widthCurve.GetRotationOrder());
    // Runs over the eight slots and not over the key counts, because the stored form carries the
    // unused slots too and they must survive a round trip.
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(a.colorGradient.GetKey(i)[c], b.colorGradient.GetKey(i)[c]) << i << " " << c;
        EXPECT_EQ(a.colorGradient.GetColorTime(i), b.colorGradient.GetColorTime(i)) << i;
        EXPECT_EQ(a.colorGradient.GetAlphaTime(i), b.colorGradient.GetAlphaTime(i)) << i;
    }
    EXPECT_EQ(a.colorGradient.GetMode(), b.colorGradient.GetMode());
    EXPECT_EQ(a.colorGradient.GetColorKeyCount(), b.colorGradient.GetColorKeyCount());
    EXPECT_EQ(a.colorGradient.GetAlphaKeyCount(), b.colorGradient.GetAlphaKeyCount());
    EXPECT_EQ(a.numCornerVertices, b.numCornerVertices);
    EXPECT_EQ(a.numCapVertices, b.numCapVertices);
    EXPECT_EQ(a.alignment, b.alignment);
    EXPECT_EQ(a.textureMode, b.textureMode);
    EXPECT_EQ(a.generateLightingData, b.generateLightingData);
}

// The record's stored bytes written out field by field from its layout table: the multiplier,
// the curve (count, four floats a key, the three wrap words), the gradient (eight keys of four
// floats, eight colour and eight alpha times of 16 bits, the mode, the two counts, padding), the
// four counts and the lighting byte with its padding.
test::HandWrittenBytes HandWrittenRecord(const LineParameters& p, bool bigEndian)
{
    test::HandWrittenBytes bytes(bigEndian);
    bytes.Float(p.widthMultiplier);
    bytes.Int32(p.widthCurve.GetKeyCount());
    for (int i = 0; i < p.widthCurve.GetKeyCount(); ++i)
    {
        const KeyframeTpl<float>& key = p.widthCurve.GetKey(i);
        bytes.Float(key.time).Float(key.value).Float(key.inSlope).Float(key.outSlope);
    }
    bytes.Align();
    bytes.Int32(p.widthCurve.GetPreInfinity()).Int32(p.widthCurve.GetPostInfinity()).Int32(p.widthCurve.GetRotationOrder());
    const Gradient& g = p.colorGradient;
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        bytes.Float(g.GetKey(i).r).Float(g.GetKey(i).g).Float(g.GetKey(i).b).Float(g.GetKey(i).a);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        bytes.UInt16(g.GetColorTime(i));
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        bytes.UInt16(g.GetAlphaTime(i));
    // Four bytes of mode and two count bytes make six, so two bytes of padding follow before the
    // next int32.
    bytes.Int32(g.GetMode()).UInt8(static_cast<uint8_t>(g.GetColorKeyCount())).UInt8(static_cast<uint8_t>(g.GetAlphaKeyCount())).Align();
    bytes.Int32(p.numCornerVertices).Int32(p.numCapVertices).Int32(p.alignment).Int32(p.textureMode);
    // With FillEveryField's three keys the record takes 68 bytes for the multiplier and the curve,
    // 168 for the gradient, 16 for the four counts and 4 here: 256 in total.
    bytes.UInt8(p.generateLightingData).Align();
    return bytes;
}

std::vector<uint8_t> WriteRecord(LineParameters& parameters)
{
    dynamic_array<uint8_t> bytes;
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer;
    transfer.GetCacheWriter().InitWrite(cache);
    parameters.Transfer(transfer);
    transfer.GetCacheWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The bytes consumed; outOfBounds tells whether the reader left the range.
template<class Read>
uint64_t ReadRecord(const std::vector<uint8_t>& stored, LineParameters& parameters, bool* outOfBounds = nullptr)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(stored.data(), stored.data() + stored.size());
    MemoryStreamCacheReader cache(bytes);
    // The reader type decides the byte order: BinaryReadTransfer takes the words as they stand,
    // SwappedBinaryReadTransfer reverses them. No type tree is involved, so the bytes must have
    // exactly the present layout.
    Read transfer(kTransferOptionNone);
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    parameters.Transfer(transfer);
    if (outOfBounds != nullptr)
        *outOfBounds = transfer.GetCacheReader().IsOutOfBounds();
    return transfer.GetCacheReader().EndReading();
}

template<class Layout>
uint64_t ReadStoredLayout(Layout& layout, LineParameters& parameters, TransferOptionFlags flags = kTransferOptionNone)
{
    // The layout struct's own Transfer yields both the bytes and the tree that describes them, so
    // the read sees old data together with its old field names and versions.
    test::StoredLayoutImage image(layout, "LineParameters");
    MemoryStreamCacheReader cache(image.bytes);
    return ReadWithTypeTree(parameters, LineParameters::kTypeName, cache, 0, image.bytes.size(), image.tree.Root(), flags, kMemRenderer);
}

// A gradient as version 1 stored it: its keys as bytes.
struct StoredGradientV1
{
    static const char* GetTypeString() { return "Gradient"; }
    ColorRGBA32 keys[8];
    // Times are 16-bit fractions of the whole range: 0 is the start and 65535 the end. The six
    // slots after the first two lie beyond the counts below and are stored as zero.
    uint16_t colorTimes[8] = {0, 65535, 0, 0, 0, 0, 0, 0};
    uint16_t alphaTimes[8] = {0, 65535, 0, 0, 0, 0, 0, 0};
    int32_t mode = 0;
    uint8_t colorCount = 2;
    uint8_t alphaCount = 2;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Versions are stored per type, and this one tells the reader that the keys are bytes here
        // and not floats.
        transfer.SetVersion(1);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(keys[i], Gradient::kKeyNames[i]);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(colorTimes[i], Gradient::kColorTimeNames[i]);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(alphaTimes[i], Gradient::kAlphaTimeNames[i]);
        // Eight 4-byte keys, sixteen 2-byte times, the mode and two count bytes make 32 + 32 + 4 +
        // 2 = 70 bytes, which the closing Align pads to 72.
        transfer.Transfer(mode, "m_Mode");
        transfer.Transfer(colorCount, "m_NumColorKeys");
        transfer.Transfer(alphaCount, "m_NumAlphaKeys");
        transfer.Align();
    }
};

// The record as version 1 stored it: start and end widths and colours in place of the curve and
// the gradient; each old field may be left out.
struct StoredParametersV1
{
    // Clearing one of these flags removes the field from the tree as well as from the bytes, so
    // the reader meets an absent field and not one holding zero.
    bool withStartWidth = true;
    bool withEndWidth = true;
    bool withStartColor = true;
    bool withEndColor = true;
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    ColorRGBA32 startColor{255, 255, 255, 255};
    ColorRGBA32 endColor{255, 255, 255, 255};
    int32_t numCornerVertices = 4;
    int32_t numCapVertices = 2;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        if (withStartWidth)
            transfer.Transfer(startWidth, "startWidth");
        if (withEndWidth)
            transfer.Transfer(endWidth, "endWidth");
        // With both widths present the colours start at offsets 8 and 12, and the full layout
        // takes 24 bytes without padding. The byte-order test further down depends on these
        // positions.
        if (withStartColor)
            transfer.Transfer(startColor, "m_StartColor");
        if (withEndColor)
            transfer.Transfer(endColor, "m_EndColor");
        transfer.Transfer(numCornerVertices, "numCornerVertices");
        transfer.Transfer(numCapVertices, "numCapVertices");
    }
};

// The present record around a version-1 gradient.
struct StoredParametersWithOldGradient
{
    float widthMultiplier = 2.0f;
    StoredGradientV1 gradient;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The record says version 2 while the gradient inside says 1, so the gradient's upgrade is
        // exercised without the record's. Fields left out here, such as the curve, keep the values
        // the reading record had.
        transfer.SetVersion(2);
        transfer.Transfer(widthMultiplier, "widthMultiplier");
        transfer.Transfer(gradient, "colorGradient");
    }
};

TEST(LineParametersTest, ANewRecordHoldsTheDefaults)
{
    Held record = MakeRecord();
    EXPECT_EQ(record->GetRefCount(), 1);
    EXPECT_EQ(record->GetLabel(), kMemRenderer);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record.parameters) % 16, 0u);
    EXPECT_EQ(record->widthMultiplier, 1.0f);
    ASSERT_EQ(record->widthCurve.GetKeyCount(), 1);
    ExpectKey(record->widthCurve, 0, 0.0f, 1.0f);
    EXPECT_EQ(record->widthCurve.GetPreInfinity(), kCurveWrapClamp);
    EXPECT_EQ(record->widthCurve.GetPostInfinity(), kCurveWrapClamp);
    EXPECT_EQ(record->widthCurve.GetRotationOrder(), 4);
    const Gradient& gradient = record->colorGradient;
    EXPECT_EQ(gradient.GetColorKeyCount(), 2);
    EXPECT_EQ(gradient.GetAlphaKeyCount(), 2);
    EXPECT_EQ(gradient.GetMode(), kGradientModeBlend);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(gradient.GetKey(i).r, 1.0f);
        EXPECT_EQ(gradient.GetKey(i).g, 1.0f);
        EXPECT_EQ(gradient.GetKey(i).b, 1.0f);
        EXPECT_EQ(gradient.GetKey(i).a, 1.0f);
    }
    EXPECT_EQ(gradient.GetColorTime(1), 65535);
    EXPECT_EQ(gradient.GetAlphaTime(1), 65535);
    EXPECT_EQ(record->numCornerVertices, 0);
    EXPECT_EQ(record->numCapVertices, 0);
    EXPECT_EQ(record->alignment, kLineAlignmentView);
    EXPECT_EQ(record->textureMode, kLineTextureStretch);
    EXPECT_FALSE(record->generateLightingData);
}

TEST(LineParametersTest, ResetRestoresTheDefaultsButKeepsTheCurvesWrapModes)
{
    Held record = MakeRecord();
    FillEveryField(*record);
    record->Reset();
    EXPECT_EQ(record->widthMultiplier, 1.0f);
    ASSERT_EQ(record->widthCurve.GetKeyCount(), 1);
    ExpectKey(record->widthCurve, 0, 0.0f, 1.0f);
    // FillEveryField set Repeat and PingPong, not the default Clamp, so equality here shows that
    // Reset replaces the keys and leaves the wrap settings.
    EXPECT_EQ(record->widthCurve.GetPreInfinity(), kCurveWrapRepeat) << "the wrap modes stay";
    EXPECT_EQ(record->widthCurve.GetPostInfinity(), kCurveWrapPingPong);
    EXPECT_EQ(record->colorGradient.GetColorKeyCount(), 2);
    EXPECT_EQ(record->colorGradient.GetKey(0).g, 1.0f);
    EXPECT_EQ(record->colorGradient.GetKey(0).a, 1.0f);
    EXPECT_EQ(record->colorGradient.GetMode(), kGradientModeBlend);
    EXPECT_EQ(record->numCornerVertices, 0);
    EXPECT_EQ(record->numCapVertices, 0);
    EXPECT_EQ(record->alignment, 0);
    EXPECT_EQ(record->textureMode, 0);
    EXPECT_FALSE(record->generateLightingData);
}

TEST(LineParametersTest, TheConsistencyCheckClampsCountsAndTheMultiplierOnly)
{
    struct Case
    {
        int32_t corners;
        int32_t caps;
        float multiplier;
        int32_t expectedCorners;
        int32_t expectedCaps;
        float expectedMultiplier;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Both counts are held to 0..90: 200 and 91 become 90, -5 and -1 become 0, and 90 itself
    // stays. The multiplier has a lower bound of 0 and no upper one, so -1 becomes 0 and infinity
    // passes. NaN must become 0 as well; since comparisons with NaN are false, a check of the form
    // "replace if below 0" would let it through.
    const Case cases[] = {
        {200, 3, 2.0f, 90, 3, 2.0f}, {-5, 91, 0.5f, 0, 90, 0.5f},
        {90, 0, -1.0f, 90, 0, 0.0f}, {1, -1, nan, 1, 0, 0.0f},
        {0, 0, 0.0f, 0, 0, 0.0f},    {7, 7, std::numeric_limits<float>::infinity(), 7, 7, std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : cases)
    {
        Held record = MakeRecord();
        record->numCornerVertices = c.corners;
        record->numCapVertices = c.caps;
        record->widthMultiplier = c.multiplier;
        // Alignment and texture mode are not checked.
        record->alignment = 7;
        record->textureMode = -3;
        record->CheckConsistency();
        EXPECT_EQ(record->numCornerVertices, c.expectedCorners) << c.corners;
        EXPECT_EQ(record->numCapVertices, c.expectedCaps) << c.caps;
        EXPECT_EQ(record->widthMultiplier, c.expectedMultiplier) << c.multiplier;
        EXPECT_EQ(record->alignment, 7);
        EXPECT_EQ(record->textureMode, -3);
    }
}

TEST(LineParametersTest, AWriterOfASharedRecordGetsAPrivateCopyAndTheOtherHolderKeepsItsValues)
{
    LineParameters* mine = LineParameters::Create(kMemRenderer);
    FillEveryField(*mine);
    // Raises the count from 1 to 2. The holder below takes over one of the references; the bare
    // pointer stands for the other, because MakeUnique needs a pointer it can redirect.
    mine->Retain();
    Held theirs(mine); // the second holder, as a geometry job
    LineParameters* before = mine;
    // With two holders the record is cloned: the old one goes from 2 references to 1, and the
    // pointer now names the clone, which has 1.
    LineParameters::MakeUnique(mine);
    ASSERT_NE(mine, before);
    Held copy(mine);
    EXPECT_EQ(mine->GetRefCount(), 1);
    EXPECT_EQ(theirs->GetRefCount(), 1) << "the writer's reference was dropped";
    EXPECT_EQ(mine->GetLabel(), kMemRenderer);
    ExpectSameRecord(*mine, *theirs);
    // Equal addresses would mean that the clone shares the key array, and a later write through
    // one record would change the other.
    EXPECT_NE(&mine->widthCurve.GetKey(0), &theirs->widthCurve.GetKey(0)) << "the keys have storage of their own";
    EXPECT_EQ(mine->widthCurve.GetKeys().capacity(), 3u) << "exactly the key count";
    mine->widthMultiplier = 9.0f;
    mine->numCapVertices = 1;
    EXPECT_EQ(theirs->widthMultiplier, 0.75f);
    EXPECT_EQ(theirs->numCapVertices, 5);

    // A record held once is written in place.
    LineParameters* alone = mine;
    // A second name for the same record is not a second reference, so the count is still 1, no
    // copy is made, and the holder above remains the owner.
    LineParameters::MakeUnique(alone);
    EXPECT_EQ(alone, mine);
}

TEST(LineParametersTest, ACopyOfACurveWithoutKeysHasNoKeyStorage)
{
    Held record = MakeRecord();
    record->widthCurve.ResizeKeys(0);
    // The zero end of the exact-capacity rule checked above with three keys: the clone of an empty
    // curve allocates nothing, so its capacity is 0 and its data pointer null.
    Held copy(LineParameters::Clone(*record));
    EXPECT_EQ(copy->widthCurve.GetKeyCount(), 0);
    EXPECT_EQ(copy->widthCurve.GetKeys().capacity(), 0u);
    EXPECT_EQ(copy->widthCurve.GetKeys().data(), nullptr);
}

TEST(LineParametersTest, TheStoredFormIsTheLayoutInBothByteOrders)
{
    Held record = MakeRecord();
    FillEveryField(*record);
    const std::vector<uint8_t> written = WriteRecord(*record);
    // The expected bytes come from the record's getters and not from Transfer, so a wrong field
    // order or padding in Transfer cannot cancel itself out.
    EXPECT_EQ(written, HandWrittenRecord(*record, false).Get()) << "the writer lays the fields out as the table says";

    Held little = MakeRecord();
    // Reads the hand-written bytes and not the writer's, which tests the reader on its own. The
    // plain read consumes the closing padding too, so the result is the full 256 bytes.
    EXPECT_EQ(ReadRecord<BinaryReadTransfer>(HandWrittenRecord(*record, false).Get(), *little), written.size());
    ExpectSameRecord(*little, *record);
    Held big = MakeRecord();
    EXPECT_EQ(ReadRecord<SwappedBinaryReadTransfer>(HandWrittenRecord(*record, true).Get(), *big), written.size());
    ExpectSameRecord(*big, *record);
}

TEST(LineParametersTest, TheTolerantReadTakesEveryFieldInBothByteOrders)
{
    Held record = MakeRecord();
    FillEveryField(*record);
    TypeTree tree;
    {
        // The tree describes the layout and holds no byte order, so one tree serves both passes
        // and the option flag alone changes.
        TypeTreeBuildTransfer build(tree);
        build.TransferWithTypeString(*record, "Base", LineParameters::kTypeName);
    }
    for (const bool bigEndian : {false, true})
    {
        const std::vector<uint8_t> stored = HandWrittenRecord(*record, bigEndian).Get();
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(stored.data(), stored.data() + stored.size());
        MemoryStreamCacheReader cache(bytes);
        Held read = MakeRecord();
        bool outOfBounds = true;
        // Of the 256 stored bytes 253 count as consumed here, against 256 in the plain read, which
        // also steps over the last padding.
        const uint64_t consumed =
            ReadWithTypeTree(*read, LineParameters::kTypeName, cache, 0, bytes.size(), tree.Root(),
                             bigEndian ? kTransferOptionSwapEndianess : kTransferOptionNone, kMemRenderer, &outOfBounds);
        EXPECT_FALSE(outOfBounds);
        // The read ends after the last byte it read (the lighting flag); the padding is not read.
        EXPECT_EQ(consumed, bytes.size() - 3);
        ExpectSameRecord(*read, *record);
    }
}

TEST(LineParametersTest, TheTypeTreeNamesTheRecordsFields)
{
    Held record = MakeRecord();
    TypeTree tree;
    {
        TypeTreeBuildTransfer build(tree);
        build.TransferWithTypeString(*record, "m_Parameters", LineParameters::kTypeName);
    }
    const TypeTreeCursor root = tree.Root();
    EXPECT_STREQ(root.TypeName(), "LineParameters");
    // The upgrade tests rest on this number: stored records marked 1 are converted, those marked 2
    // are read as they are.
    EXPECT_EQ(root.Node().version, 2);
    std::vector<std::string> children;
    // Walks the direct children, so the parts inside the curve and the gradient do not appear. The
    // order matters in the comparison below, since the plain binary read goes by position and not
    // by name.
    for (TypeTreeCursor child = root.FirstChild(); child.IsValid(); child = child.NextSibling())
        children.push_back(std::string(child.FieldName()) + ":" + child.TypeName());
    const std::vector<std::string> expected = {"widthMultiplier:float", "widthCurve:AnimationCurve", "colorGradient:Gradient",
                                               "numCornerVertices:int", "numCapVertices:int",        "alignment:int",
                                               "textureMode:int",       "generateLightingData:bool"};
    EXPECT_EQ(children, expected);
}

TEST(LineParametersTest, AKeyCountTheBytesCannotHoldKeepsTheCurvesKeysWithOneError)
{
    Held source = MakeRecord();
    FillEveryField(*source);
    // The bytes behind the count hold one key, 16 bytes. A count of -1 is negative and 1000 keys
    // would need 16,000 bytes; both must be turned down before the curve is resized, or its keys
    // would be lost.
    for (const int32_t badCount : {-1, 1000})
    {
        test::HandWrittenBytes bytes;
        bytes.Float(0.5f).Int32(badCount).Float(0.0f).Float(2.0f).Float(0.0f).Float(0.0f);
        Held read = MakeRecord();
        // Gives the target three keys of its own, so that kept keys can be told from cleared or
        // half-read ones.
        FillEveryField(*read);
        test::LogCapture log;
        bool outOfBounds = false;
        ReadRecord<BinaryReadTransfer>(bytes.Get(), *read, &outOfBounds);
        EXPECT_TRUE(outOfBounds) << badCount;
        // The reader reports the damaged data (once per bound the count oversteps) and nothing
        // else is logged.
        ASSERT_FALSE(log.Records().empty()) << badCount;
        for (const std::string& message : log.Messages())
            EXPECT_NE(message.find("is corrupted"), std::string::npos) << message;
        ASSERT_EQ(read->widthCurve.GetKeyCount(), 3) << "the curve keeps its keys";
        EXPECT_EQ(read->widthCurve.GetKey(1).value, source->widthCurve.GetKey(1).value);
    }
}

TEST(LineParametersTest, StoredGradientCountsAboveEightAreCutToEight)
{
    Held record = MakeRecord();
    test::HandWrittenBytes bytes = HandWrittenRecord(*record, false);
    std::vector<uint8_t> stored = bytes.Get();
    // The two counts follow the multiplier, the one-key curve, the eight keys, the times and the mode.
    const size_t countsAt = 4 + 4 + 16 + 12 + 128 + 32 + 4;
    // The offset adds up to 200 for the default curve of one key; a further key would move it by
    // 16. The value 200 written here is the count and is unrelated to the offset. The 9 in the
    // next byte is the smallest count over the limit.
    stored[countsAt] = 200;
    stored[countsAt + 1] = 9;
    Held read = MakeRecord();
    ReadRecord<BinaryReadTransfer>(stored, *read);
    // Stored counts are bytes and can claim up to 255 keys, but the gradient has eight slots; an
    // uncut count would let later loops index past them.
    EXPECT_EQ(read->colorGradient.GetColorKeyCount(), 8);
    EXPECT_EQ(read->colorGradient.GetAlphaKeyCount(), 8);
}

TEST(LineParametersTest, Version1WidthsBecomeTheMultiplierAndTwoEasedKeys)
{
    struct Case
    {
        float start;
        float end;
        float multiplier;
        float first;
        float last;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The multiplier is the largest of the two widths and 1, and the keys are the widths divided
    // by it. Widths 4 and 2 give 4 with keys 1 and 0.5; widths 0.5 and 0.25 stay below 1, so the
    // multiplier is 1 and the keys equal the widths. NaN loses the comparisons: the multiplier
    // stays 1 and the keys are NaN.
    const Case cases[] = {{0.5f, 0.25f, 1.0f, 0.5f, 0.25f},
                          {4.0f, 2.0f, 4.0f, 1.0f, 0.5f},
                          {1.0f, 3.0f, 3.0f, 1.0f / 3.0f, 1.0f},
                          {2.0f, 2.0f, 2.0f, 1.0f, 1.0f},
                          {nan, nan, 1.0f, nan, nan}};
    for (const Case& c : cases)
    {
        StoredParametersV1 stored;
        stored.startWidth = c.start;
        stored.endWidth = c.end;
        Held read = MakeRecord();
        read->widthMultiplier = 7.0f;
        ReadStoredLayout(stored, *read);
        EXPECT_EQ(read->widthMultiplier, c.multiplier) << c.start << " " << c.end;
        ASSERT_EQ(read->widthCurve.GetKeyCount(), 2);
        // NaN is equal to nothing, itself included, so ExpectKey cannot check this case.
        if (std::isnan(c.first))
        {
            EXPECT_TRUE(std::isnan(read->widthCurve.GetKey(0).value));
            EXPECT_TRUE(std::isnan(read->widthCurve.GetKey(1).value));
        }
        else
        {
            // ExpectKey also demands zero slopes, which make the width ease out of the first key
            // and into the last instead of running in a straight line.
            ExpectKey(read->widthCurve, 0, 0.0f, c.first);
            ExpectKey(read->widthCurve, 1, 1.0f, c.last);
        }
        // The present fields the old data holds are read too.
        EXPECT_EQ(read->numCornerVertices, 4);
        EXPECT_EQ(read->numCapVertices, 2);
    }
}

TEST(LineParametersTest, Version1ColoursBecomeExactlyTwoColourAndTwoAlphaKeys)
{
    for (const bool bigEndian : {false, true})
    {
        StoredParametersV1 stored;
        // Bytes become floats by division by 255: 128 gives 128/255, 51 gives 0.2 and 255 gives 1.
        // The two ends differ in each channel, so swapped ends would show.
        stored.startColor = ColorRGBA32(255, 0, 0, 128);
        stored.endColor = ColorRGBA32(0, 51, 255, 0);
        test::StoredLayoutImage image(stored, "LineParameters");
        if (bigEndian)
        {
            // The same values stored the other way round: every 4-byte word swapped (the floats
            // and ints), and the colour words too, whose bytes keep their stored order.
            for (size_t at = 0; at + 4 <= image.bytes.size(); at += 4)
                std::swap(image.bytes[at], image.bytes[at + 3]), std::swap(image.bytes[at + 1], image.bytes[at + 2]);
            // Undoes the loop for the two colours: at offset 8 the bytes 255, 0, 0, 128 became
            // 128, 0, 0, 255 and now return to their first order. A colour is four separate bytes,
            // so a stream of the other byte order does not reverse it.
            for (size_t at : {size_t(8), size_t(12)})
                std::swap(image.bytes[at], image.bytes[at + 3]), std::swap(image.bytes[at + 1], image.bytes[at + 2]);
        }
        MemoryStreamCacheReader cache(image.bytes);
        Held read = MakeRecord();
        ReadWithTypeTree(*read, LineParameters::kTypeName, cache, 0, image.bytes.size(), image.tree.Root(),
                         bigEndian ? kTransferOptionSwapEndianess : kTransferOptionNone, kMemRenderer);
        const Gradient& g = read->colorGradient;
        ASSERT_EQ(g.GetColorKeyCount(), 2) << bigEndian;
        ASSERT_EQ(g.GetAlphaKeyCount(), 2);
        EXPECT_EQ(g.GetKey(0).r, 1.0f);
        EXPECT_EQ(g.GetKey(0).g, 0.0f);
        EXPECT_EQ(g.GetKey(0).b, 0.0f);
        EXPECT_EQ(g.GetKey(0).a, 128.0f / 255.0f);
        EXPECT_EQ(g.GetKey(1).g, 51.0f / 255.0f);
        EXPECT_EQ(g.GetKey(1).b, 1.0f);
        EXPECT_EQ(g.GetKey(1).a, 0.0f);
        EXPECT_EQ(g.GetColorTime(0), 0);
        EXPECT_EQ(g.GetColorTime(1), 65535);
        EXPECT_EQ(g.GetAlphaTime(1), 65535);
        EXPECT_EQ(read->widthMultiplier, 1.0f);
    }
}

TEST(LineParametersTest, Version1DataWithoutItsOldFieldsTakesWidthsOneAndWhite)
{
    StoredParametersV1 stored;
    stored.withStartWidth = false;
    stored.withEndColor = false;
    // One width and one colour are missing while their partners are present, so each missing field
    // falls back by itself. The start width counts as 1; with an end width of 0.5 the multiplier
    // is 1 and the keys are 1 and 0.5.
    stored.endWidth = 0.5f;
    stored.startColor = ColorRGBA32(0, 0, 0, 0);
    Held read = MakeRecord();
    ReadStoredLayout(stored, *read);
    EXPECT_EQ(read->widthMultiplier, 1.0f);
    ExpectKey(read->widthCurve, 0, 0.0f, 1.0f);
    ExpectKey(read->widthCurve, 1, 1.0f, 0.5f);
    EXPECT_EQ(read->colorGradient.GetKey(0).r, 0.0f);
    EXPECT_EQ(read->colorGradient.GetKey(0).a, 0.0f);
    EXPECT_EQ(read->colorGradient.GetKey(1).r, 1.0f) << "a missing end colour is white";
    EXPECT_EQ(read->colorGradient.GetKey(1).a, 1.0f);
}

TEST(LineParametersTest, AVersion1GradientTakesItsKeysAsBytes)
{
    StoredParametersWithOldGradient stored;
    stored.gradient.keys[0] = ColorRGBA32(255, 0, 0, 128);
    stored.gradient.keys[1] = ColorRGBA32(51, 102, 204, 255);
    Held read = MakeRecord();
    ReadStoredLayout(stored, *read);
    EXPECT_EQ(read->widthMultiplier, 2.0f);
    const Gradient& g = read->colorGradient;
    EXPECT_EQ(g.GetKey(0).r, 1.0f);
    EXPECT_EQ(g.GetKey(0).a, 128.0f / 255.0f);
    EXPECT_EQ(g.GetKey(1).r, 51.0f / 255.0f);
    EXPECT_EQ(g.GetKey(1).g, 102.0f / 255.0f);
    EXPECT_EQ(g.GetKey(1).b, 204.0f / 255.0f);
    // The stored data had no curve, so the one default key stays. An upgrade from widths would
    // have left two keys.
    ASSERT_EQ(read->widthCurve.GetKeyCount(), 1) << "a version-2 record is not upgraded";
}

TEST(LineParametersTest, AGradientReadWithOneColourKeyEndsWithTwoKeysOfThatColour)
{
    StoredParametersWithOldGradient stored;
    stored.gradient.keys[0] = ColorRGBA32(0, 255, 0, 255);
    stored.gradient.colorCount = 1;
    stored.gradient.alphaCount = 1;
    // The single key is stored away from 0. In the result the key stands at 0 and its twin at
    // 65535, so the stored 300 is replaced and the colour covers the full range.
    stored.gradient.colorTimes[0] = 300;
    Held read = MakeRecord();
    ReadStoredLayout(stored, *read);
    const Gradient& g = read->colorGradient;
    ASSERT_EQ(g.GetColorKeyCount(), 2);
    ASSERT_EQ(g.GetAlphaKeyCount(), 2);
    EXPECT_EQ(g.GetKey(1).g, 1.0f);
    EXPECT_EQ(g.GetKey(1).r, 0.0f);
    EXPECT_EQ(g.GetColorTime(0), 0);
    EXPECT_EQ(g.GetColorTime(1), 65535);
    EXPECT_EQ(g.GetAlphaTime(1), 65535);
}

// The line's stored field once named "m_WorldSpace".
struct StoredOldLine
{
    // A new line has world space on, so a stored false must actually reach the field for the test
    // to pass; a skipped field would leave true.
    bool worldSpace = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(worldSpace, "m_WorldSpace");
    }
};

TEST(LineParametersTest, DataNamingTheOldWorldSpaceFieldFillsTheLinesUseWorldSpace)
{
    auto* line = static_cast<LineRenderer*>(ProduceObject(LineRenderer::GetStaticTypeRecord(), LineRenderer::GetStaticTypeRecord(), 0,
                                                          kMemBaseObject, CreationMode::kRegister));
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->GetUseWorldSpace());
    StoredOldLine stored;
    test::StoredLayoutImage image(stored, "LineRenderer");
    // The all-ones value is ruled out as the sign of a failed read; the flag check that follows
    // means something only if the read went through.
    EXPECT_NE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *line), ~uint64_t(0));
    EXPECT_FALSE(line->GetUseWorldSpace());
    Object::Delete(line);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
