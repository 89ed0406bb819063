// The halo component's saved form: the type tree after the behaviour's fields, the colour as
// one "rgba" word with r in the lowest byte, against bytes written out by hand.
#include "Runtime/Rendering/Halos/Halo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::NodeRow;

// Compares the halo component's type tree and written bytes with expected rows and bytes, then
// reads the bytes back into a second object. Holder creates an object from its class's type record
// without a game object and deletes it when it goes out of scope, so a failed assertion does not
// leave it behind.
template<class T>
struct Holder
{
    T* object = static_cast<T*>(ProduceObject(&T::s_TypeRecord, &T::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    ~Holder() { Object::Delete(object); }
    T* operator->() { return object; }
    T& operator*() { return *object; }
};

TEST(HaloTransfer, TheColourIsOneWordThenTheSize)
{
    Holder<Halo> halo;
    TypeTree tree;
    GenerateTypeTree(*halo, tree, kTransferOptionNone);
    EXPECT_STREQ(tree.Root().TypeName(), "Halo");
    std::vector<NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    const std::vector<NodeRow> layout = {
        {1, "m_Color", "ColorRGBA", 4, 0},
        {2, "rgba", "unsigned int", 4, 0},
        {1, "m_Size", "float", 4, 0},
    };
    // Strictly greater, because the row just before the compared tail is read below as well.
    ASSERT_GT(rows.size(), layout.size());
    // Just the last three rows are compared, so the fields inherited from the behaviour are not
    // spelled out here.
    const std::vector<NodeRow> tail(rows.end() - static_cast<long>(layout.size()), rows.end());
    for (size_t i = 0; i < layout.size(); ++i)
        EXPECT_EQ(tail[i], layout[i]) << "row " << i << ": " << tail[i].name;
    EXPECT_EQ(rows[rows.size() - layout.size() - 1].name, "m_Enabled") << "the behaviour's fields come first";
    const TypeTreeCursor color = tree.Root().FindByPath("m_Color");
    ASSERT_TRUE(color.IsValid());
    EXPECT_EQ(color.Node().version, 2);

    // Four different bytes make a swapped channel visible. In the file they stand in the order r,
    // g, b, a, which read as a little-endian word is 0x44332211.
    halo->SetColor(ColorRGBA32(0x11, 0x22, 0x33, 0x44));
    halo->SetSize(2.5f);
    test::HandWrittenBytes expected;
    expected.UInt8(0x11).UInt8(0x22).UInt8(0x33).UInt8(0x44).Float(2.5f);
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*halo, kTransferOptionNoComponentLinks);
    // Guards the iterator arithmetic on the next line: the expected tail is 4 + 4 = 8 bytes long.
    ASSERT_GE(written.size(), expected.Size());
    EXPECT_EQ(std::vector<uint8_t>(written.end() - static_cast<long>(expected.Size()), written.end()), expected.Get());

    Holder<Halo> read;
    // The count read equals the count written, so reading leaves no bytes over.
    EXPECT_EQ(test::ReadObjectBytes(written, *read, kTransferOptionNoComponentLinks), written.size());
    EXPECT_EQ(read->GetColor(), ColorRGBA32(0x11, 0x22, 0x33, 0x44));
    EXPECT_EQ(read->GetSize(), 2.5f);
}

TEST(HaloTransfer, ResetGivesGreyOfSizeFive)
{
    Holder<Halo> halo;
    // Starts from values other than the defaults, so the result has to come from Reset and not
    // from the constructor.
    halo->SetColor(ColorRGBA32(1, 2, 3, 4));
    halo->SetSize(9.0f);
    halo->Reset();
    EXPECT_EQ(halo->GetColor(), ColorRGBA32(128, 128, 128, 255));
    EXPECT_EQ(halo->GetSize(), 5.0f);
}

// Pins both class numbers, so renumbering either class fails here.
TEST(HaloTransfer, TheClassesHaveTheirIDs)
{
    EXPECT_EQ(Halo::s_TypeRecord.classID, 122);
    EXPECT_EQ(HaloLayer::s_TypeRecord.classID, 125);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
