/*
 * Checks a shader variant collection from three sides: which variants it accepts and how it orders
 * them, how it is stored and read back, and what its warm-up draws. The first tests work on bare
 * objects. The transfer tests compare the collection with hand-built bytes, a type tree, a remap
 * and a real asset file. The warm-up tests run against a device that counts draws and notes the
 * state at each one. There the shader keyword, pass context, layout and LOD settings are
 * process-wide, so the fixture sets them up before a test and puts them back after it.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderVariantCollection.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderWarmup.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderAssetTestSupport.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderRuntimeTestSupport.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/ObjectPointer.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::Keywords;
using test::TestPassDesc;

using test::ObjectPointer;

// Makes a registered object of the type, with 0 passed as instance ID so that the object system
// picks one; tests then tell two shaders apart by their IDs. The result is not checked here, so a
// test that cares about a failed creation has to assert on it.
template<class T>
ObjectPointer<T> Produce()
{
    return ObjectPointer<T>(static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister)));
}

// Lists the pass types in the order the collection holds them, so comparing the result also checks
// sorting. A shader that is not listed and one listed without variants both give an empty vector;
// GetShaderCount tells these two apart.
std::vector<int32_t> PassTypesOf(const ShaderVariantCollection& collection, const Shader& shader)
{
    std::vector<int32_t> types;
    const auto entry = collection.GetShaders().find(shader.GetInstanceID());
    if (entry != collection.GetShaders().end())
        for (const ShaderVariant& variant : entry->second)
            types.push_back(variant.passType);
    return types;
}

TEST(ShaderVariantCollectionClass, IsClass200OfTheCoreModule)
{
    // The lookup by name has to lead to the very record the class returns, hence the pointer
    // comparison; the ID, the name, the module and the base are then read from that one record.
    const TypeRecord* type = FindTypeByName("ShaderVariantCollection");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type, ShaderVariantCollection::GetStaticTypeRecord());
    EXPECT_EQ(type->classID, 200);
    EXPECT_STREQ(type->className, "ShaderVariantCollection");
    EXPECT_STREQ(type->module, "Core");
    EXPECT_EQ(type->base, NamedObject::GetStaticTypeRecord());
    ObjectPointer<ShaderVariantCollection> collection = Produce<ShaderVariantCollection>();
    ASSERT_NE(collection, nullptr);
    EXPECT_FALSE(collection->IsWarmedUp());
}

TEST(ShaderVariantCollectionContent, AddsRemovesAndFindsVariantsOnce)
{
    ObjectPointer<Shader> shader = Produce<Shader>();
    ObjectPointer<ShaderVariantCollection> collection = Produce<ShaderVariantCollection>();
    const ShaderKeywordSet fog = Keywords({3});
    EXPECT_TRUE(collection->AddVariant(shader.get(), 4, fog));
    EXPECT_FALSE(collection->AddVariant(shader.get(), 4, fog)) << "the same variant twice";
    EXPECT_EQ(collection->GetVariantCount(), 1);
    // Pass types run from 0 to 14. Here 15 and -1 lie just outside each end and 1000 far outside;
    // 14 is accepted further down and 0 in the ordering test. Find and remove refuse a bad type in
    // the same way as add, with false.
    for (const int32_t invalid : {15, -1, 1000})
    {
        EXPECT_FALSE(collection->AddVariant(shader.get(), invalid, fog)) << invalid;
        EXPECT_FALSE(collection->ContainsVariant(shader.get(), invalid, fog)) << invalid;
        EXPECT_FALSE(collection->RemoveVariant(shader.get(), invalid, fog)) << invalid;
    }
    EXPECT_FALSE(collection->AddVariant(nullptr, 4, fog));
    EXPECT_TRUE(collection->ContainsVariant(shader.get(), 4, fog));
    // A variant is the pair of pass type and exact keyword set. Pass 4 without keywords and pass 5
    // with the stored keywords each differ in one half, so neither is found.
    EXPECT_FALSE(collection->ContainsVariant(shader.get(), 4, Keywords({})));
    EXPECT_FALSE(collection->ContainsVariant(shader.get(), 5, fog));
    EXPECT_TRUE(collection->AddVariant(shader.get(), 14, Keywords({})));
    EXPECT_EQ(collection->GetVariantCount(), 2);
    EXPECT_TRUE(collection->RemoveVariant(shader.get(), 4, fog));
    EXPECT_FALSE(collection->RemoveVariant(shader.get(), 4, fog));
    // Removal needs the same pair as adding did; the empty keyword set is a value like others
    // here, not a wildcard for pass 14.
    EXPECT_TRUE(collection->RemoveVariant(shader.get(), 14, Keywords({})));
    EXPECT_EQ(collection->GetVariantCount(), 0);
    EXPECT_EQ(collection->GetShaderCount(), 1) << "a shader left without variants stays listed";
    collection->Clear();
    EXPECT_EQ(collection->GetShaderCount(), 0);
}

TEST(ShaderVariantCollectionContent, KeepsVariantsByPassTypeThenHighKeywordWordsFirst)
{
    ObjectPointer<Shader> shader = Produce<Shader>();
    ObjectPointer<ShaderVariantCollection> collection = Produce<ShaderVariantCollection>();
    struct Entry
    {
        int32_t passType;
        ShaderKeywordSet keywords;
    };
    // Keywords 63 and 64 sit on either side of a word boundary. If the low words were compared
    // first, {64} would come before {63}, because its low words are all zero; starting from the
    // high words puts 63, 64 and 200 in numeric order. The empty set sorts before them, and pass 0
    // leads even with keyword 255, since the pass type is compared first.
    const Entry entries[] = {{5, Keywords({1})}, {4, Keywords({200})}, {4, Keywords({63})}, {4, Keywords({64})}, {0, Keywords({255})}, {4, Keywords({})}};
    for (const Entry& entry : entries)
        ASSERT_TRUE(collection->AddVariant(shader.get(), entry.passType, entry.keywords));
    // The first map entry is enough because only one shader was added. The set is copied to a
    // vector so that entries can be compared by index.
    const ShaderVariantCollection::VariantList& stored = collection->GetShaders().begin()->second;
    const std::vector<ShaderVariant> variants(stored.begin(), stored.end());
    const Entry expected[] = {{0, Keywords({255})}, {4, Keywords({})}, {4, Keywords({63})}, {4, Keywords({64})}, {4, Keywords({200})}, {5, Keywords({1})}};
    ASSERT_EQ(variants.size(), std::size(expected));
    for (size_t index = 0; index < variants.size(); ++index)
    {
        EXPECT_EQ(variants[index].passType, expected[index].passType) << index;
        EXPECT_EQ(variants[index].keywords, expected[index].keywords) << index;
    }
}

TEST(ShaderVariantCollectionContent, KeywordNamesAreTrimmedAndEmptyOnesSkipped)
{
    ObjectPointer<Shader> shader = Produce<Shader>();
    ObjectPointer<ShaderVariantCollection> collection = Produce<ShaderVariantCollection>();
    const String plain[] = {String("FOG_LINEAR")};
    // Three raw names that reduce to one: the first loses its blank and tab, the second is empty,
    // and the third is empty once trimmed. The set therefore equals the one from the plain name,
    // and the add below counts as a repeat.
    const String padded[] = {String(" FOG_LINEAR\t"), String(""), String(" \t ")};
    EXPECT_TRUE(collection->AddVariantByNames(shader.get(), 4, plain, 1));
    EXPECT_FALSE(collection->AddVariantByNames(shader.get(), 4, padded, 3)) << "the same variant";
    EXPECT_TRUE(collection->ContainsVariantByNames(shader.get(), 4, padded, 3));
    // Checks the conversion on its own. A count of 1 shows that the empty names created no keyword
    // bit, which the add and find calls above could not show if both sides made the same mistake.
    const ShaderKeywordSet set = KeywordSetFromStringArray(padded, 3);
    EXPECT_EQ(set.Count(), 1);
    EXPECT_TRUE(set.IsEnabled(GetOrCreateShaderKeyword("FOG_LINEAR")));
    EXPECT_TRUE(collection->RemoveVariantByNames(shader.get(), 4, padded, 3));
}

// The bytes of a collection of one shader: name, count, reference (the instance ID and a
// 64-bit zero without file references), variants.
test::HandWrittenBytes CollectionBytes(InstanceID shader, const std::vector<std::pair<std::string, int32_t>>& variants)
{
    // The variants are written just as given, unsorted and with repeats, so a test can feed the
    // reader data that the collection itself would not write.
    test::HandWrittenBytes bytes;
    bytes.Text("Warm").Int32(1).Int32(shader).Int64(0).Int32(static_cast<int32_t>(variants.size()));
    for (const auto& [keywords, passType] : variants)
        bytes.Text(keywords).Int32(passType);
    return bytes;
}

TEST(ShaderVariantCollectionTransfer, WritesTheStoredLayoutByHand)
{
    ObjectPointer<Shader> shader = Produce<Shader>();
    ObjectPointer<ShaderVariantCollection> collection = Produce<ShaderVariantCollection>();
    collection->SetName("Warm");
    const int fog = GetOrCreateShaderKeyword("FOG_EXP");
    const int spot = GetOrCreateShaderKeyword("SPOT");
    // Keyword names are written in order of their index, not in the order they were passed. The
    // expected text "SPOT FOG_EXP" holds only while SPOT has the lower index, so that is asserted
    // first.
    ASSERT_LT(spot, fog);
    ASSERT_TRUE(collection->AddVariant(shader.get(), 4, Keywords({fog, spot})));
    // Added second, yet expected first in the bytes: the writer follows the sorted set, where pass
    // 1 comes before pass 4.
    ASSERT_TRUE(collection->AddVariant(shader.get(), 1, Keywords({})));
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*collection);
    const test::HandWrittenBytes expected = CollectionBytes(shader->GetInstanceID(), {{"", 1}, {"SPOT FOG_EXP", 4}});
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());
}

TEST(ShaderVariantCollectionTransfer, AReadPutsStoredVariantsInOrderWithOneWarning)
{
    ObjectPointer<Shader> shader = Produce<Shader>();
    ObjectPointer<ShaderVariantCollection> collection = Produce<ShaderVariantCollection>();
    ObjectPointer<Shader> other = Produce<Shader>();
    // Gives the collection old content and a raised flag before the read, so that the test can see
    // the first being dropped and the second being kept.
    collection->AddVariant(other.get(), 2, Keywords({}));
    collection->WarmUp();
    // Six stored variants shrink to two. Pass types 15 and -3 are out of range, the second and
    // third FOG_LINEAR entries repeat the first (one only after trimming), and pass 1 moves ahead
    // of pass 4, which leaves 1 and 4.
    const test::HandWrittenBytes bytes =
        CollectionBytes(shader->GetInstanceID(), {{"FOG_LINEAR", 4}, {"", 15}, {"", 1}, {"FOG_LINEAR", 4}, {"  FOG_LINEAR ", 4}, {"", -3}});
    test::LogCapture log;
    // The byte count shows that rejected variants are still read to their end; stopping early
    // would put the reader out of step with the data that follows.
    EXPECT_EQ(test::ReadObjectBytes(bytes.ToArray(), *collection), bytes.Size());
    EXPECT_EQ(PassTypesOf(*collection, *shader), (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(collection->GetShaderCount(), 1) << "a read empties the collection first";
    EXPECT_TRUE(collection->IsWarmedUp()) << "reading leaves the flag";
    int warnings = 0;
    // Counts just the records that name this collection, so other log output does not matter. Four
    // dropped variants and one out of order must still add up to a single warning.
    for (const test::CapturedRecord& record : log.Records())
        warnings += record.message.find("Shader variant collection 'Warm'") != std::string::npos ? 1 : 0;
    EXPECT_EQ(warnings, 1);

    // Stored in order: nothing to say.
    log.Clear();
    const test::HandWrittenBytes sorted = CollectionBytes(shader->GetInstanceID(), {{"", 1}, {"FOG_LINEAR", 4}});
    test::ReadObjectBytes(sorted.ToArray(), *collection);
    EXPECT_EQ(PassTypesOf(*collection, *shader), (std::vector<int32_t>{1, 4}));
    EXPECT_TRUE(log.Records().empty());
}

TEST(ShaderVariantCollectionTransfer, ARepeatedShaderKeepsItsFirstEntry)
{
    ObjectPointer<Shader> shader = Produce<Shader>();
    ObjectPointer<ShaderVariantCollection> collection = Produce<ShaderVariantCollection>();
    // Built by hand because CollectionBytes writes one shader, while this case needs the same
    // shader twice, with pass 8 in the first entry and pass 9 in the second. The second entry is
    // consumed but neither replaces the first nor merges with it.
    test::HandWrittenBytes bytes;
    bytes.Text("").Int32(2);
    bytes.Int32(shader->GetInstanceID()).Int64(0).Int32(1).Text("").Int32(8);
    bytes.Int32(shader->GetInstanceID()).Int64(0).Int32(1).Text("").Int32(9);
    EXPECT_EQ(test::ReadObjectBytes(bytes.ToArray(), *collection), bytes.Size());
    EXPECT_EQ(PassTypesOf(*collection, *shader), std::vector<int32_t>{8});
}

TEST(ShaderVariantCollectionTransfer, TheTypeTreeNamesTheStoredFieldsAndTypes)
{
    ObjectPointer<ShaderVariantCollection> collection = Produce<ShaderVariantCollection>();
    TypeTree tree(kMemTypeTree);
    test::BuildObjectTypeTree(*collection, tree);
    std::vector<std::string> fields;
    // Walks the tree depth first and indents by one space per level, so a plain list of strings
    // also pins the nesting. It is a std::function because the lambda has to call itself by name.
    std::function<void(const TypeTreeCursor&, const std::string&)> visit = [&](const TypeTreeCursor& node, const std::string& indent) {
        for (TypeTreeCursor child = node.FirstChild(); child.IsValid(); child = child.NextSibling())
        {
            fields.push_back(indent + child.FieldName() + " " + child.TypeName());
            visit(child, indent + " ");
        }
    };
    visit(tree.Root(), "");
    // The map appears as an array of pairs and the set as an array of its elements. The two fields
    // below "first" are the 32-bit and 64-bit numbers that CollectionBytes writes for a shader
    // reference.
    const std::vector<std::string> expected = {"m_Name string", " Array Array", "  size int", "  data char", "m_Shaders map", " Array Array",
                                               "  size int", "  data pair", "   first PPtr<Shader>", "    m_FileID int", "    m_PathID SInt64",
                                               "   second ShaderInfo", "    variants set", "     Array Array", "      size int",
                                               "      data VariantInfo", "       keywords string", "        Array Array", "         size int",
                                               "         data char", "       passType int"};
    EXPECT_EQ(fields, expected);
}

TEST(ShaderVariantCollectionTransfer, RemappingRewritesTheShaderKeys)
{
    ObjectPointer<Shader> first = Produce<Shader>();
    ObjectPointer<Shader> second = Produce<Shader>();
    ObjectPointer<ShaderVariantCollection> collection = Produce<ShaderVariantCollection>();
    collection->AddVariant(first.get(), 4, Keywords({}));
    collection->AddVariant(first.get(), 8, Keywords({}));
    test::RecordingRemap remap;
    remap.mapping = {{first->GetInstanceID(), second->GetInstanceID()}};
    PPtrRemapTransfer transfer(kTransferOptionNone, remap, true);
    collection->VirtualTransfer(transfer);
    // The shader was added with two variants but is visited once: the reference is the map key,
    // which the variants share.
    ASSERT_EQ(remap.visits.size(), 1u);
    EXPECT_EQ(remap.visits[0].first, first->GetInstanceID());
    // The entry has to move as a whole. The old ID no longer finds anything, and both variants, 4
    // and 8, are found under the new ID.
    EXPECT_EQ(PassTypesOf(*collection, *first), std::vector<int32_t>{});
    EXPECT_EQ(PassTypesOf(*collection, *second), (std::vector<int32_t>{4, 8}));
}

class ShaderVariantCollectionFile : public test::ShaderFileTest
{
};

TEST_F(ShaderVariantCollectionFile, RoundTripsThroughAnAssetFileWithItsShaders)
{
    ObjectPointer<Shader> first = Produce<Shader>();
    ObjectPointer<Shader> second = Produce<Shader>();
    first->SetName("Test/First");
    second->SetName("Test/Second");
    ObjectPointer<ShaderVariantCollection> collection = Produce<ShaderVariantCollection>();
    collection->SetName("Preloaded");
    const ShaderKeywordSet keywords = Keywords({GetOrCreateShaderKeyword("FOG_LINEAR"), GetOrCreateShaderKeyword("LIGHTMAP_ON")});
    // The shaders and variants go in out of order on purpose, so the order checked after loading
    // comes from the collection and not from this sequence.
    collection->AddVariant(second.get(), 8, Keywords({}));
    collection->AddVariant(first.get(), 4, keywords);
    collection->AddVariant(first.get(), 4, Keywords({}));
    collection->AddVariant(first.get(), 0, keywords);

    AssetFileWriter writer;
    // The returned numbers are the objects' IDs within the file. They are asserted because
    // LoadObject and InstanceIDForFileObject below address the objects by 1, 2 and 3.
    ASSERT_EQ(writer.AddObject(*first), 1);
    ASSERT_EQ(writer.AddObject(*second), 2);
    ASSERT_EQ(writer.AddObject(*collection), 3);
    const std::string path = Write(writer, "variants.assets");
    Object* loaded = LoadObject(path, 3);
    ASSERT_NE(loaded, nullptr);
    // Has to hold before the static_cast below, which does no check of its own.
    ASSERT_TRUE(loaded->IsDerivedFrom(ShaderVariantCollection::GetStaticTypeRecord()));
    const ShaderVariantCollection& read = *static_cast<ShaderVariantCollection*>(loaded);
    EXPECT_EQ(std::string(read.GetName()), "Preloaded");
    // The loaded collection refers to the shaders of the file, not to the two made above, so the
    // keys to look for are worked out from the path and the ID within the file.
    const InstanceID firstID = GetObjectStore().InstanceIDForFileObject(String(path.c_str()), 1);
    const InstanceID secondID = GetObjectStore().InstanceIDForFileObject(String(path.c_str()), 2);
    ASSERT_EQ(read.GetShaderCount(), 2);
    const auto& firstStored = read.GetShaders().at(firstID);
    const std::vector<ShaderVariant> firstVariants(firstStored.begin(), firstStored.end());
    ASSERT_EQ(firstVariants.size(), 3u);
    // Pass 0 comes first although it was added last; of the two pass 4 variants, the one without
    // keywords precedes the one with them.
    EXPECT_EQ(firstVariants[0].passType, 0);
    EXPECT_EQ(firstVariants[0].keywords, keywords);
    EXPECT_EQ(firstVariants[1].passType, 4);
    EXPECT_EQ(firstVariants[1].keywords, Keywords({}));
    EXPECT_EQ(firstVariants[2].keywords, keywords);
    ASSERT_EQ(read.GetShaders().at(secondID).size(), 1u);
    EXPECT_EQ(read.GetShaders().at(secondID).begin()->passType, 8);
}

// A device that counts the warm-up's draws, with the warm-up layout resolved and a shader
// beside the error shader whose passes have a forward base, a forward add and, in a
// sub-shader of LOD 400, another forward base.
class ShaderWarmupTest : public testing::Test
{
protected:
    // Buffers in host memory, so that the dynamic geometry buffer can hand out chunks.
    class CountingDevice : public test::PassTestDevice
    {
    public:
        using PassTestDevice::PassTestDevice;
        // The dynamic geometry buffer goes while the host buffers are still there.
        ~CountingDevice() override { DestroyDynamicGeometryBuffer(); }
        struct HostBuffer : GfxBuffer
        {
            std::vector<uint8_t> bytes;
        };
        // The device keeps ownership and hands out a raw pointer. Each buffer is its own heap
        // object, so earlier pointers stay good when m_Buffers grows. The initial data argument is
        // unnamed and ignored; the bytes start as zeros.
        GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void*) override
        {
            HostBuffer* buffer = m_Buffers.emplace_back(std::make_unique<HostBuffer>()).get();
            buffer->desc = desc;
            buffer->bytes.resize(static_cast<size_t>(desc.size));
            return buffer;
        }
        // Does nothing because m_Buffers is the owner; deleting here would free the buffer a
        // second time when the vector goes.
        void DeleteBuffer(GfxBuffer*) override {}
        // Returns a pointer straight into the host memory, or null if the range runs past the end.
        // In a buffer of 64 bytes, offset 60 with size 4 works and offset 60 with size 8 gives
        // null.
        void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
        {
            HostBuffer* host = static_cast<HostBuffer*>(buffer);
            return offset + size <= host->bytes.size() ? host->bytes.data() + offset : nullptr;
        }
        void EndBufferWrite(GfxBuffer*, size_t) override {}
        // Notes the state in force at the moment of the draw, before passing the call on, because
        // the warm-up sets the projection and instance count back afterwards and a later look
        // would miss them.
        void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int count, const DrawBuffersRange* ranges,
                         int rangeCount, VertexDeclaration* declaration, int instanceCount) override
        {
            ++draws;
            drawnWithInstances.push_back(instanceCountSet);
            lastStride = count > 0 ? strides[0] : 0;
            projectionAtDraw = GetProjectionMatrix();
            PassTestDevice::DrawBuffers(indexBuffer, vertexBuffers, strides, count, ranges, rangeCount, declaration, instanceCount);
        }
        void SetConstantBuffers(size_t count, const uint64_t* ids, const uint64_t* bindings, uint32_t value) override
        {
            // A call without buffers is taken as one that carries just the instance count, 0
            // meaning none. Calls that do bind buffers leave the noted count alone.
            if (count == 0)
                instanceCountSet = value;
            PassTestDevice::SetConstantBuffers(count, ids, bindings, value);
        }
        int draws = 0;
        uint32_t instanceCountSet = 0;
        std::vector<uint32_t> drawnWithInstances;
        int lastStride = 0;
        Matrix4x4f projectionAtDraw;

    private:
        // Destroyed after the body of ~CountingDevice but before the base class, which is why the
        // geometry buffer has to be released in that body.
        std::vector<std::unique_ptr<HostBuffer>> m_Buffers;
    };

    void SetUp() override
    {
        // Saved before anything else, since the tests overwrite this process-wide limit and
        // TearDown needs the old value.
        m_SavedLOD = GetGlobalMaximumShaderLOD();
        SetMainGfxDevice(&m_Device);
        SetCurrentGfxDevice(&m_Device);
        m_Device.vertexInputMask = 0x1;
        CreatePredefinedVertexLayouts();
        CreateGlobalShaderPassContext();
        m_Environment = std::make_unique<test::ErrorShaderEnvironment>();
        // Sub-shader 0 has LOD 400 and one pass, sub-shader 1 has LOD 100 and three. The tests
        // count on this: ForwardBase matches pass type 4 and occurs in both, ForwardAdd matches 5,
        // ShadowCaster matches 8.
        m_Shader = test::MakeTestShader("Test/Warm", test::MakeTestRuntime("Test/Warm",
            {test::MakeTestSubShader(400, {TestPassDesc{.lightMode = "ForwardBase"}}),
             test::MakeTestSubShader(100, {TestPassDesc{.lightMode = "ForwardBase"}, TestPassDesc{.lightMode = "ForwardAdd"}, TestPassDesc{.lightMode = "ShadowCaster"}})}));
        m_Collection = Produce<ShaderVariantCollection>();
    }
    void TearDown() override
    {
        // Undoes SetUp from the end: the collection, the shader and the error shader go while the
        // pass context, the layouts and the device are still in place. The shader is a raw pointer
        // and has to be deleted by hand.
        m_Collection.reset();
        Object::Delete(m_Shader);
        m_Environment.reset();
        DestroyGlobalShaderPassContext();
        ResetPredefinedVertexLayouts();
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
        StoreGlobalMaximumShaderLOD(m_SavedLOD);
    }

    int32_t m_SavedLOD = kUnlimitedShaderLOD;
    CountingDevice m_Device{GfxDeviceRenderer::OpenGLCore};
    std::unique_ptr<test::ErrorShaderEnvironment> m_Environment;
    Shader* m_Shader = nullptr;
    ObjectPointer<ShaderVariantCollection> m_Collection;
};

TEST_F(ShaderWarmupTest, DrawsOncePerVariantAndMatchingPassWithinTheGlobalLOD)
{
    m_Collection->AddVariant(m_Shader, 4, Keywords({}));
    m_Collection->AddVariant(m_Shader, 4, Keywords({7}));
    m_Collection->AddVariant(m_Shader, 5, Keywords({}));
    StoreGlobalMaximumShaderLOD(kUnlimitedShaderLOD);
    // An uneven projection that differs from the warm-up's own, so the checks below can tell a
    // restored matrix from one left behind.
    Matrix4x4f projection;
    projection.SetOrtho(-3.0f, 3.0f, -2.0f, 2.0f, 0.5f, 9.0f);
    m_Device.SetProjectionMatrix(projection);
    m_Collection->WarmUp();
    EXPECT_EQ(m_Device.draws, 2 * 2 + 1) << "two forward-base passes per pass-4 variant, one forward-add pass";
    EXPECT_EQ(m_Device.lastStride, 60);
    Matrix4x4f unit;
    unit.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    for (int element = 0; element < 16; ++element)
    {
        EXPECT_EQ(m_Device.projectionAtDraw.m_Data[element], unit.m_Data[element]) << element;
        EXPECT_EQ(m_Device.GetProjectionMatrix().m_Data[element], projection.m_Data[element]) << "restored " << element;
    }
    EXPECT_TRUE(m_Collection->IsWarmedUp());
    EXPECT_FALSE(m_Device.IsInsideFrame()) << "the frame it began is ended";

    // The first WarmUp raised the flag, so a second one with unchanged content returns without
    // drawing.
    m_Device.draws = 0;
    m_Collection->WarmUp();
    EXPECT_EQ(m_Device.draws, 0) << "nothing changed";
    StoreGlobalMaximumShaderLOD(200);
    m_Collection->AddVariant(m_Shader, 8, Keywords({}));
    m_Collection->WarmUp();
    // With the limit at 200 only the LOD 100 sub-shader is left. The two pass 4 variants draw one
    // pass each, and passes 5 and 8 add one apiece, which makes 4. The earlier variants are drawn
    // again, not just the added one.
    EXPECT_EQ(m_Device.draws, 2 + 1 + 1) << "the LOD 400 sub-shader is left out";
}

// Stands in for the instancing side of the warm-up. The members are static because the hooks are
// plain function pointers with no room for a context, so values last until they are set again;
// each case of the test sets all three.
struct InstancingHookState
{
    static inline bool prepared = true;
    static inline int32_t maxInstances = 70;
    static inline int releases = 0;
    static bool Supported() { return true; }
    // Reports the batch limit through the reference and success through the return value. The
    // limit is written even when the answer is false, so a caller that ignored the answer would
    // draw and fail the last case.
    static bool Prepare(RuntimeSubProgram* const* programs, Shader*, int32_t& maximum)
    {
        EXPECT_NE(programs[1], nullptr) << "the programs the pass chose";
        maximum = maxInstances;
        return prepared;
    }
    static void Release() { ++releases; }
};

TEST_F(ShaderWarmupTest, AnInstancedVariantDrawsPerInstanceCountUpToTheBatchLimit)
{
    // Handed over by address, so the table is static and stays valid for as long as the hooks are
    // installed.
    static const ShaderWarmupInstancingHooks hooks{&InstancingHookState::Supported, &InstancingHookState::Prepare, &InstancingHookState::Release};
    SetShaderWarmupInstancingHooks(&hooks);
    // Index 1 is the LOD 100 sub-shader, the one that remains under the limit of 200 set below.
    // Its pass 0 is then the single match for pass type 4, so the counts come from one pass.
    SubShader& subShader = m_Shader->GetRuntime()->GetSubShader(1);
    subShader.GetPass(0)->SetHasInstancingVariant(true);
    ShaderPassContext state(kMemTempAlloc);
    state.keywords = Keywords({kInstancingOnKeyword});
    struct Case
    {
        bool prepared;
        int32_t maxInstances;
        std::vector<uint32_t> counts;
    };
    // The counts are 32 and 64 as far as they fit, then the limit itself if it was not drawn yet.
    // A limit of 70 gives 32, 64, 70; a limit of 64 gives no second 64; a limit of 1 gives just 1.
    // If Prepare fails, nothing is drawn, not even a plain draw.
    for (const Case& c : {Case{true, 70, {32, 64, 70}}, Case{true, 64, {32, 64}}, Case{true, 1, {1}}, Case{false, 70, {}}})
    {
        InstancingHookState::prepared = c.prepared;
        InstancingHookState::maxInstances = c.maxInstances;
        InstancingHookState::releases = 0;
        m_Device.drawnWithInstances.clear();
        // Emptied and refilled for each case, because a collection that is already warmed and
        // unchanged would not draw.
        m_Collection->Clear();
        m_Collection->AddVariant(m_Shader, 4, state.keywords);
        StoreGlobalMaximumShaderLOD(200);
        m_Collection->WarmUp();
        EXPECT_EQ(m_Device.drawnWithInstances, c.counts) << c.maxInstances;
        EXPECT_EQ(m_Device.instanceCountSet, 0u) << "set back afterwards";
        // Release pairs with a successful Prepare: once per warm-up here, and not at all when
        // Prepare refused.
        EXPECT_EQ(InstancingHookState::releases, c.prepared ? 1 : 0);
    }
    // Without the pass's instancing variant the plain draw.
    subShader.GetPass(0)->SetHasInstancingVariant(false);
    m_Device.drawnWithInstances.clear();
    m_Collection->Clear();
    m_Collection->AddVariant(m_Shader, 4, state.keywords);
    m_Collection->WarmUp();
    // One entry of 0 means one draw with no instance count set. The variant still holds the
    // instancing keyword, so it is the flag on the pass that decides.
    EXPECT_EQ(m_Device.drawnWithInstances, std::vector<uint32_t>{0});
    // The hooks are global; clearing them keeps later tests from calling into this one's state.
    SetShaderWarmupInstancingHooks(nullptr);
}

TEST_F(ShaderWarmupTest, AllShadersAreWarmedOncePerPassAndCounted)
{
    test::ConsoleCapture console(true);
    WarmupAllShaders();
    // Test/Warm: 4 passes of one variant; the error shader: 1.
    EXPECT_EQ(m_Device.draws, 5);
    const std::string text = console.Text();
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // What follows the prefix is left out of the comparison, apart from the line end.
    EXPECT_EQ(text.rfind("Shader warmup: 2 shaders 5 combinations ", 0), 0u) << text;
    EXPECT_EQ(text.back(), '\n');
}

TEST(ShaderWarmupNullDevice, DrawsNothingAndStillFlagsTheCollection)
{
    test::ScopedPassTestDevice scoped(GfxDeviceRenderer::Null);
    ObjectPointer<Shader> shader = Produce<Shader>();
    // The shader has a pass that matches the variant added below, so it is the Null renderer that
    // prevents the draw and not a lack of work.
    shader->SetRuntime(test::MakeTestRuntime("N", {test::MakeTestSubShader(0, {TestPassDesc{.lightMode = "ForwardBase"}})}), true);
    ObjectPointer<ShaderVariantCollection> collection = Produce<ShaderVariantCollection>();
    collection->AddVariant(shader.get(), 4, Keywords({}));
    // Drops the calls recorded during set-up, so the loop below sees just those made by the two
    // warm-ups.
    scoped.device.ClearCalls();
    test::ConsoleCapture console(true);
    collection->WarmUp();
    WarmupAllShaders();
    EXPECT_TRUE(collection->IsWarmedUp());
    for (const std::string& call : scoped.device.Calls())
        EXPECT_NE(call, "SetShadersMainThread") << "no pass applied";
    // Both warm-ups ran by now; on this renderer WarmupAllShaders leaves out its summary line as
    // well.
    EXPECT_EQ(console.Text(), "");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
