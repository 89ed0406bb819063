// The stored form of ComputeShader: its bytes against a layout written out by hand, its type
// tree with the alignment points, the thread-group sizes read from longer and shorter stored
// lists by both reads, and a file written by the asset writer loaded and woken by the object
// store.
#include "Runtime/GraphicsAssets/Compute/ComputeShader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ComputeTestSupport.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderAssetTestSupport.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ConstantBuffer;
using test::HandWrittenBytes;
using test::Kernel;
using test::MakeComputeShader;
using test::Param;
using test::Resource;
using test::Variant;

// One Vulkan variant: a kernel with one entry of every list, three code bytes and groups of
// 8 x 4 x 1, and a constant buffer of one parameter.
test::ComputeShaderPointer SampleShader()
{
    // Nearly every number in this shader differs from its neighbours, so two fields swapped in the
    // stored form would show up as a wrong value instead of passing unnoticed.
    ComputeShaderKernel kernel = Kernel("Main", {0xA1, 0xA2, 0xA3});
    kernel.cbs.push_back(Resource("Globals", 2));
    kernel.textures.push_back(Resource("_Noise", 1));
    ComputeShaderBuiltinSampler sampler;
    sampler.sampler = 0x55;
    sampler.bindPoint = 3;
    kernel.builtinSamplers.push_back(sampler);
    // Bind point 4, with a counter at bind point 5 and offset 8. The file test below expects the
    // last two packed into one 64-bit value.
    kernel.outBuffers.push_back(Resource("Result", 4, 5, 8));
    kernel.threadGroupSize[0] = 8;
    kernel.threadGroupSize[1] = 4;
    kernel.threadGroupSize[2] = 1;
    // The parameter takes four floats from offset 16, so it fills bytes 16 to 31, the second half
    // of the 32-byte buffer. A non-zero offset lets the tests tell a value that was read from one
    // left at zero.
    ComputeShaderVariant variant = Variant(21, 0, {kernel}, {ConstantBuffer("Globals", 32, {Param("scale", 16, 0, 1, 4)})});
    variant.resourcesResolved = true;
    return MakeComputeShader("CS", {variant});
}

// Writes one resource record and returns the same builder. Callers pass in the result of writing
// the list's count, so the count and its single element form one expression. The field order must
// match the order in which the resource is stored.
HandWrittenBytes& ResourceBytes(HandWrittenBytes& bytes, const char* name, int32_t bindPoint, int32_t counterBind = 0,
                                int32_t counterOffset = 0)
{
    // A default generated name is no name, stored as "<noninit>".
    return bytes.Text(name).Text("<noninit>").Int32(bindPoint).Int32(counterBind).Int32(counterOffset);
}

// The kernel's bytes up to its thread-group size, whose count and values follow.
HandWrittenBytes KernelBytesBeforeGroups(const char* kernelName = "Main")
{
    // The lists come in stored order: constant buffers, textures, built-in samplers, input
    // buffers, output buffers, code. This builder pads relative to its own start, so its bytes fit
    // the whole layout when they are appended at a multiple of four.
    HandWrittenBytes bytes;
    bytes.Text(kernelName);
    ResourceBytes(bytes.Int32(1), "Globals", 2);
    ResourceBytes(bytes.Int32(1), "_Noise", 1);
    // One built-in sampler: the count, the sampler value, then its bind point.
    bytes.Int32(1).UInt32(0x55).Int32(3);
    // The sample kernel has no input buffers, and an empty list is still stored as a count of
    // zero.
    bytes.Int32(0);
    ResourceBytes(bytes.Int32(1), "Result", 4, 5, 8);
    // Three code bytes after their count leave the position one short of a multiple of four, so
    // one padding byte follows before the thread-group count.
    bytes.Int32(3).Bytes({0xA1, 0xA2, 0xA3}).Align();
    return bytes;
}

// Builds the whole object as SampleShader stores it, except that the thread-group list is the
// caller's. Its length is free, so a test can produce lists with fewer or more than three values.
HandWrittenBytes ShaderBytes(const std::vector<uint32_t>& groups)
{
    HandWrittenBytes bytes;
    // The shader's name, one variant, renderer 21, level 0, then the count of one kernel, whose
    // bytes are appended next.
    bytes.Text("CS").Int32(1).Int32(21).Int32(0).Int32(1);
    bytes.Append(KernelBytesBeforeGroups());
    // The list is a count followed by 32-bit values. No padding call follows it, because the type
    // tree sets no alignment there and the values end on a multiple of four anyway.
    bytes.Int32(int32_t(groups.size()));
    for (uint32_t value : groups)
        bytes.UInt32(value);
    // One constant buffer of 32 bytes with one parameter, whose numbers are type 0, offset 16,
    // array size 0, one row and four columns. The type comes before the offset, unlike the
    // argument order of the Param helper.
    bytes.Int32(1).Text("Globals").Int32(32).Int32(1).Text("scale").Int32(0).Int32(16).Int32(0).Int32(1).Int32(4);
    // The resolved flag takes one byte and the alignment adds three more. The tolerant read below
    // stops before those three.
    bytes.UInt8(1).Align();
    return bytes;
}

// Comparing with bytes put together by hand catches a layout change that a write followed by a
// read would hide, since both directions would change together.
TEST(ComputeShaderTransfer, WritesTheStoredLayoutByHand)
{
    test::ComputeShaderPointer shader = SampleShader();
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*shader);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), ShaderBytes({8, 4, 1}).Get());
}

// The target starts with another name and no variants, so the values checked here must come from
// the bytes and not from the object's earlier state.
TEST(ComputeShaderTransfer, ReadsTheHandWrittenLayout)
{
    test::ComputeShaderPointer shader = MakeComputeShader("Empty");
    const HandWrittenBytes bytes = ShaderBytes({8, 4, 1});
    // The number of bytes consumed has to equal the whole size, including the padding after the
    // flag. A field skipped or read twice would usually show here first, and the assertion stops
    // the test before the lists are indexed.
    ASSERT_EQ(test::ReadObjectBytes(bytes.ToArray(), *shader), bytes.Size());
    EXPECT_STREQ(shader->GetName(), "CS");
    ASSERT_EQ(shader->GetVariants().size(), 1u);
    const ComputeShaderVariant& variant = shader->GetVariants()[0];
    EXPECT_EQ(variant.targetRenderer, 21);
    EXPECT_TRUE(variant.resourcesResolved);
    ASSERT_EQ(variant.kernels.size(), 1u);
    const ComputeShaderKernel& kernel = variant.kernels[0];
    EXPECT_EQ(kernel.name.GetId(), FastPropertyName("Main").GetId()) << "names are interned";
    // The stored text "<noninit>" turns back into the id -1 of a default name instead of being
    // interned as a name of its own.
    EXPECT_EQ(kernel.cbs[0].generatedName.GetId(), -1);
    EXPECT_EQ(kernel.outBuffers[0].counter.offset, 8);
    EXPECT_EQ(kernel.builtinSamplers[0].sampler, 0x55u);
    EXPECT_EQ(std::vector<uint8_t>(kernel.code.begin(), kernel.code.end()), (std::vector<uint8_t>{0xA1, 0xA2, 0xA3}));
    EXPECT_EQ(kernel.threadGroupSize[1], 4u);
    ASSERT_EQ(variant.constantBuffers.size(), 1u);
    EXPECT_EQ(variant.constantBuffers[0].byteSize, 32);
    EXPECT_EQ(variant.constantBuffers[0].params[0].offset, 16);
    EXPECT_EQ(variant.constantBuffers[0].params[0].colCount, 4);
}

// Both reads keep the first three stored values; fewer leave the rest as they were.
TEST(ComputeShaderTransfer, TheThreadGroupSizeKeepsAtMostThreeValues)
{
    // This shader serves to build the tree that describes the stored fields. The tolerant read
    // follows that tree, while the binary read relies on the order of fields in the code.
    test::ComputeShaderPointer current = SampleShader();
    TypeTree tree(kMemTypeTree);
    test::BuildObjectTypeTree(*current, tree);
    struct Case
    {
        std::vector<uint32_t> stored;
        std::vector<uint32_t> expected;
    };
    // Five stored values keep the first three, and 99 and 98 are passed over. Two stored values
    // replace the first two and leave the third at 7. An empty list leaves all three at 7.
    const Case cases[] = {{{16, 8, 2, 99, 98}, {16, 8, 2}}, {{32, 16}, {32, 16, 7}}, {{}, {7, 7, 7}}};
    for (const Case& c : cases)
    {
        const HandWrittenBytes bytes = ShaderBytes(c.stored);
        for (const bool tolerant : {false, true})
        {
            // A fresh sample for each read already holds one variant with one kernel, the same
            // counts as in the bytes. The 7s set below can therefore survive in the existing
            // kernel where the stored list is too short.
            test::ComputeShaderPointer shader = SampleShader();
            uint32_t* size = shader->GetVariants()[0].kernels[0].threadGroupSize;
            size[0] = size[1] = size[2] = 7;
            const uint64_t consumed =
                tolerant ? test::ReadObjectWithStoredTree(tree, bytes.ToArray(), *shader) : test::ReadObjectBytes(bytes.ToArray(), *shader);
            // The tolerant read ends at the flag's byte, before the padding that follows it.
            EXPECT_EQ(consumed, tolerant ? bytes.Size() - 3 : bytes.Size()) << c.stored.size() << (tolerant ? " tolerant" : " binary");
            // The address is fetched again after the read, because reading the lists may have
            // replaced the storage that the earlier pointer referred to.
            const uint32_t* read = shader->GetVariants()[0].kernels[0].threadGroupSize;
            EXPECT_EQ(std::vector<uint32_t>(read, read + 3), c.expected) << c.stored.size() << (tolerant ? " tolerant" : " binary");
            EXPECT_EQ(shader->GetVariants()[0].constantBuffers[0].params[0].offset, 16) << "what follows is read in place";
        }
    }
}

// The stored fields carry no "m_" prefix; alignment follows every string and list and the flag,
// but not the thread-group size.
TEST(ComputeShaderTransfer, TheTypeTreeNamesTheStoredFields)
{
    // The tree is flattened into one text row per node and compared as a whole, so a renamed,
    // missing, extra or reordered field fails the test.
    test::ComputeShaderPointer shader = SampleShader();
    TypeTree tree(kMemTypeTree);
    test::BuildObjectTypeTree(*shader, tree);
    std::vector<std::string> rows;
    std::vector<std::string> aligned;
    // Walks the tree depth first and adds one space of indent per level. It is a std::function
    // because the lambda calls itself by name.
    std::function<void(const TypeTreeCursor&, const std::string&)> visit = [&](const TypeTreeCursor& node, const std::string& indent) {
        for (TypeTreeCursor child = node.FirstChild(); child.IsValid(); child = child.NextSibling())
        {
            rows.push_back(indent + child.FieldName() + " " + child.TypeName());
            // Aligned nodes are noted as parent/child by field name. An array node is called
            // "Array" under whichever field holds it, so the parent's name is needed to tell them
            // apart.
            if ((child.Node().metaFlags & kMetaFlagAlignBytes) != 0)
                aligned.push_back(std::string(node.FieldName()) + "/" + child.FieldName());
            visit(child, indent + " ");
        }
    };
    visit(tree.Root(), "");
    // A string takes four rows: the field, its array, and the size and character rows two levels
    // below the field.
    auto text = [](const std::string& indent, const char* field) {
        return std::vector<std::string>{indent + field + " string", indent + " Array Array", indent + "  size int", indent + "  data char"};
    };
    // A list has the same four rows with its own container and element types. The element row sits
    // two levels below the field, so the fields of a structured element start three spaces further
    // in.
    auto list = [](const std::string& indent, const char* field, const char* type, const char* element) {
        return std::vector<std::string>{indent + field + " " + type, indent + " Array Array", indent + "  size int",
                                        indent + "  data " + element};
    };
    std::vector<std::string> expected;
    auto add = [&](const std::vector<std::string>& more) { expected.insert(expected.end(), more.begin(), more.end()); };
    auto resources = [&](const std::string& indent, const char* field) {
        add(list(indent, field, "vector", "ComputeShaderResource"));
        const std::string inner = indent + "   ";
        add(text(inner, "name"));
        add(text(inner, "generatedName"));
        add({inner + "bindPoint int", inner + "counter ComputeBufferCounter", inner + " bindpoint int", inner + " offset int"});
    };
    // The object's name comes from the base and keeps its prefix, unlike the shader's own fields.
    add(text("", "m_Name"));
    add(list("", "variants", "vector", "ComputeShaderVariant"));
    add({"   targetRenderer int", "   targetLevel int"});
    add(list("   ", "kernels", "vector", "ComputeShaderKernel"));
    // Six spaces: the kernels list sits at three as a field of a variant, and the fields of its
    // elements are three further in. The fields of a constant buffer have the same depth, so the
    // indent is used again for them.
    const std::string k = "      ";
    add(text(k, "name"));
    resources(k, "cbs");
    resources(k, "textures");
    add(list(k, "builtinSamplers", "vector", "ComputeShaderBuiltinSampler"));
    add({k + "   sampler unsigned int", k + "   bindPoint int"});
    resources(k, "inBuffers");
    resources(k, "outBuffers");
    add(list(k, "code", "vector", "UInt8"));
    // The fixed array of three is described as a list with a size. This is what lets stored lists
    // of other lengths be read.
    add(list(k, "threadGroupSize", "staticvector", "unsigned int"));
    add(list("   ", "constantBuffers", "vector", "ComputeShaderCB"));
    add(text(k, "name"));
    add({k + "byteSize int"});
    add(list(k, "params", "vector", "ComputeShaderParam"));
    add(text(k + "   ", "name"));
    for (const char* field : {"type", "offset", "arraySize", "rowCount", "colCount"})
        add({k + "   " + field + " int"});
    add({"   resourcesResolved bool"});
    EXPECT_EQ(rows, expected);

    auto has = [&](const std::string& entry) { return std::find(aligned.begin(), aligned.end(), entry) != aligned.end(); };
    for (const char* field : {"variants", "kernels", "cbs", "textures", "builtinSamplers", "inBuffers", "outBuffers", "code",
                              "constantBuffers", "params", "name", "generatedName"})
        EXPECT_TRUE(has(std::string(field) + "/Array")) << field;
    // The flag belongs to a variant, which is the "data" element of the variants array, hence the
    // parent's name.
    EXPECT_TRUE(has("data/resourcesResolved"));
    EXPECT_FALSE(has("threadGroupSize/Array"));
}

// Written by the asset writer into a file, loaded through the object store and woken there:
// the kernels are built for the device current at load.
class ComputeShaderFile : public test::ShaderFileTest
{
};

// Needs the device scope in place before the load, because waking the shader builds its kernels on
// the device current at that moment.
TEST_F(ComputeShaderFile, LoadsAndBuildsItsKernelsForTheDevice)
{
    test::ComputeSpyDevice device;
    test::ScopedComputeDevice scope(&device, true);
    test::ComputeShaderPointer written = SampleShader();
    AssetFileWriter writer;
    // The returned number is the object's id within the file, and the load below asks for that
    // same id.
    ASSERT_EQ(writer.AddObject(*written), 1);
    const std::string path = Write(writer, "compute.assets");
    // The original is destroyed and the call log emptied, so the calls and objects checked
    // afterwards belong to the loaded shader.
    written.reset();
    device.ClearCalls();

    Object* loaded = LoadObject(path, 1);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->IsDerivedFrom(ComputeShader::GetStaticTypeRecord()));
    ComputeShader& shader = *static_cast<ComputeShader*>(loaded);
    EXPECT_STREQ(shader.GetName(), "CS");
    ASSERT_EQ(shader.GetKernelCount(), 1);
    EXPECT_EQ(shader.FindKernel(FastPropertyName("Main").GetId()), 0);
    EXPECT_NE(shader.GetRuntimeKernel(0)->program.object, 0u);
    // The counter's offset fills the upper 32 bits and its bind point the lower ones: offset 8 and
    // bind point 5 give 0x800000005.
    EXPECT_EQ(shader.GetRuntimeKernel(0)->outputCounters[0], (uint64_t(8) << 32) | 5u);
    EXPECT_EQ(shader.GetConstantBlockSize(), 32u);
    const std::vector<std::string> names = device.Names();
    EXPECT_NE(std::find(names.begin(), names.end(), "CreateComputeConstantBuffers"), names.end());
    const float scale[4] = {1, 2, 3, 4};
    EXPECT_TRUE(shader.SetValueParam(FastPropertyName("scale").GetId(), sizeof(scale), scale));
    float read[4] = {};
    // The parameter's offset of 16 is counted from the start of the constant block, whose only
    // buffer begins at zero. The fourth float is therefore found in bytes 28 to 31.
    std::memcpy(read, shader.GetConstantBlock() + 16, sizeof(read));
    EXPECT_EQ(read[3], 4.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
