/*
 * Checks that a render pass attachment can be produced from its class ID yet has no serialized
 * data. The type record found by ID makes the object, and the same object then passes through a
 * write, a read from an empty buffer and a type tree.
 */
#include "Runtime/Rendering/ScriptablePipeline/RenderPassAttachment.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Lets a unique_ptr own the produced object, which is released through Object::Delete and not by a
// plain delete.
struct AttachmentDeleter
{
    void operator()(Object* object) const
    {
        if (object != nullptr)
            Object::Delete(object);
    }
};

TEST(RenderPassAttachment, MadeByItsClassIDAndStoringNothing)
{
    const TypeRecord* type = FindTypeByClassID(RenderPassAttachment::kClassID);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->className, "RenderPassAttachment");
    EXPECT_EQ(type->base, &Object::s_TypeRecord) << "derived from Object directly";
    std::unique_ptr<Object, AttachmentDeleter> made(ProduceObject(type, type, 0, kMemBaseObject, CreationMode::kRegister));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetTypeRecord(), &RenderPassAttachment::s_TypeRecord);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(made.get()) % 16, 0u);
    auto& attachment = static_cast<RenderPassAttachment&>(*made);
    EXPECT_EQ(attachment.loadAction, 0);
    EXPECT_EQ(attachment.clearStencil, 0u);
    EXPECT_EQ(attachment.clearColor.a, 0.0f);

    // Values other than the defaults, so that the empty write and the unchanged read below say
    // something about these fields.
    attachment.loadAction = 2;
    attachment.format = 1;
    EXPECT_TRUE(test::WriteObjectBytes(attachment).empty()) << "nothing is stored";
    const dynamic_array<uint8_t> none(kMemTempAlloc);
    EXPECT_EQ(test::ReadObjectBytes(none, attachment), 0u);
    EXPECT_EQ(attachment.loadAction, 2) << "a read changes nothing";

    TypeTree tree(kMemTempAlloc);
    test::BuildObjectTypeTree(attachment, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    // A single row is the root itself: the type tree lists no fields beneath it.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "Base");
    EXPECT_EQ(rows[0].type, "RenderPassAttachment");
    EXPECT_EQ(test::ReadObjectWithStoredTree(tree, none, attachment), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
