// Writes the seed corpora of the serialization fuzz targets. TypeTreeFuzz gets one tree,
// with common and own names, a string, a reference and an array, in both byte orders and for
// every format version its first byte can name: the flat form as TypeTree::WriteFlat writes
// it, the recursive forms of versions 2 to 9 and 11 field by field. AssetFileFuzz gets an asset file of
// every format version 2 to 17 in both byte orders, with that tree for two types, three
// objects, a script reference, two externals and the trailing string, laid out by the
// byte-by-byte fixture builder of the asset-file tests; and files whose objects are of the
// asset-file test classes (the layout rows, the probe, and the probe stored under its later
// class), with and without type trees, so that the fuzz target's object reads start from
// data their classes read. JsonReadTransferFuzz gets the JSON fuzz record as the JSON write
// makes it, compact and indented, each also behind a blank (the first byte picks the reference
// form), and texts of the old layer-mask and gradient forms. Usage: morix_serialization_fuzz_seeds
// <corpus root>.

#include <cstdint>
#include <cstdio>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/BuildInformation.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/Serialization/SerializationLayer.h"
#include "Runtime/Serialization/Tests/Fixtures/AssetFileBytes.h"
#include "Runtime/Serialization/Tests/Fixtures/AssetFileTestClasses.h"
#include "Runtime/Serialization/Tests/Fixtures/BlobFamily.h"
#include "Runtime/Serialization/Tests/Fixtures/JsonFuzzRecord.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Tools/AssetFileWriter/TypeTreeByteWalker.h"
#include "Tools/TestSupport/LayoutImages.h"

namespace morix
{
namespace
{
// Returns the cursor of the new node so that the caller can hang further fields below it. The
// callers here pass a byte size of -1 for a field whose length depends on the data, such as a
// string or a vector.
TypeTreeCursor AddField(TypeTree& tree, const TypeTreeCursor& parent, const char* type, const char* name, int32_t byteSize)
{
    const TypeTreeCursor child = tree.AddChild(parent);
    tree.SetTypeName(child, type);
    tree.SetFieldName(child, name);
    tree.MutableNode(child).byteSize = byteSize;
    return child;
}

// Builds the three nodes an array is stored as: field, then "Array", then "size" followed by
// "data". The order of the last two matters, because children keep the order in which they are
// added. For m_Name this gives string > Array > int size, char data.
void AddArray(TypeTree& tree, const TypeTreeCursor& field, const char* elementType, int32_t elementSize)
{
    const TypeTreeCursor array = AddField(tree, field, "Array", "Array", -1);
    tree.MutableNode(array).isArray = 1;
    AddField(tree, array, "int", "size", 4);
    AddField(tree, array, elementType, "data", elementSize);
}

void BuildSampleTree(TypeTree& tree)
{
    const TypeTreeCursor root = tree.Root();
    tree.SetTypeName(root, "SeedBehaviour");
    tree.SetFieldName(root, "Base");
    AddField(tree, root, "int", "m_Enabled", 4);
    const TypeTreeCursor name = AddField(tree, root, "string", "m_Name", -1);
    AddArray(tree, name, "char", 1);
    // The 12 bytes are the sum of the two children below, 4 for m_FileID and 8 for m_PathID.
    // Change them together.
    const TypeTreeCursor parent = AddField(tree, root, "PPtr<Transform>", "m_Parent", 12);
    AddField(tree, parent, "int", "m_FileID", 4);
    AddField(tree, parent, "SInt64", "m_PathID", 8);
    const TypeTreeCursor weights = AddField(tree, root, "vector", "m_SeedWeights", -1);
    AddArray(tree, weights, "float", 4);
    tree.MutableNode(weights).metaFlags = kMetaFlagAlignBytes;
    // Runs last, when every node and the align flag are in place. A field added after this call
    // would miss the recomputation.
    tree.RecomputeSizesAndIndices();
}

bool SaveSeed(const String& root, const char* target, const char* name, const dynamic_array<uint8_t>& bytes)
{
    // The qualified name picks the pointer-and-length function of the fuzz namespace, so this is
    // not a call to itself.
    return fuzz::SaveSeed(root, target, name, bytes.data(), bytes.size());
}

// Runs through every value of the low five bits that TypeTreeFuzz reads from its first byte. The
// decoding in the loop has to stay the same as in that target, or a seed's tree would be read as
// another version or byte order.
bool WriteTypeTreeSeeds(const String& root)
{
    TypeTree tree;
    BuildSampleTree(tree);
    bool ok = true;
    for (uint8_t selector = 0; selector < 32; ++selector)
    {
        // Selector 26 (0x1A) has bit 4 set and low bits of 2, which gives version 2 + 2 = 4, and
        // bit 3 set, which gives swapped bytes: the seed is "tree-v4-swapped".
        const int32_t formatVersion = ((selector & 0x10) != 0 ? 2 : 10) + (selector & 7);
        const bool swapBytes = (selector & 8) != 0;
        test::ByteSink sink(swapBytes);
        sink.U8(selector);
        test::WriteTypeTree(sink, tree, formatVersion, swapBytes);
        const dynamic_array<uint8_t> bytes(sink.Bytes().data(), sink.Bytes().data() + sink.Size(), kMemTypeTree);
        char name[48];
        // Bit 4 splits the versions into 2 to 9 and 10 to 17, so the 32 selectors give 32
        // different names and no seed overwrites another.
        std::snprintf(name, sizeof(name), "tree-v%d-%s", static_cast<int>(formatVersion), swapBytes ? "swapped" : "native");
        // The save stands left of the && so that it still runs after an earlier failure. The other
        // writers here keep the same order.
        ok = SaveSeed(root, "TypeTreeFuzz", name, bytes) && ok;
    }
    return ok;
}
bool WriteAssetFileSeeds(const String& root)
{
    TypeTree tree;
    BuildSampleTree(tree);
    bool ok = true;
    for (int32_t version = 2; version <= 17; ++version)
    {
        for (const bool bigEndian : {false, true})
        {
            test::FixtureFile file;
            file.version = version;
            file.bigEndian = bigEndian;
            file.trailing = "seed";
            test::FixtureType plain;
            plain.classID = 1;
            plain.tree = &tree;
            test::FixtureType behaviour;
            behaviour.classID = 114;
            behaviour.tree = &tree;
            behaviour.scriptTypeIndex = 0;
            // The order counts: from version 16 on the objects below name their type by its
            // position in this list, 0 for plain and 1 for behaviour.
            file.types = {plain, behaviour};
            // Room for three objects at a stride of 32 bytes. They start at 0, 32 and 64 and take
            // 24 bytes each, which leaves 8 unclaimed bytes after each one.
            file.data.assign(96, 0x5A);
            for (int64_t pathID = 1; pathID <= 3; ++pathID)
            {
                test::FixtureObject object;
                object.pathID = pathID;
                object.byteStart = static_cast<uint32_t>((pathID - 1) * 32);
                object.byteSize = 24;
                const bool isBehaviour = pathID == 3;
                // The meaning of this field changes with the version. The third object stores 114,
                // its class ID, at version 15, but 1, its index in file.types, at version 16.
                object.type = version >= 16 ? (isBehaviour ? 1 : 0) : (isBehaviour ? 114 : 1);
                object.classID = static_cast<int16_t>(isBehaviour ? 114 : 1);
                // Index 0 is the one entry pushed to file.scripts below; -1 marks an object
                // without a script.
                object.scriptTypeIndex = static_cast<int16_t>(isBehaviour ? 0 : -1);
                file.objects.push_back(object);
            }
            LocalReference script;
            script.m_FileID = 1;
            script.m_PathID = 11500000;
            file.scripts.push_back(script);
            test::FixtureExternal library;
            library.path = "library/seed default resources";
            library.type = 0;
            test::FixtureExternal level;
            level.path = "level0";
            level.type = 3;
            file.externals = {library, level};
            const test::BuiltFile built = test::BuildAssetFile(file);
            dynamic_array<uint8_t> bytes(built.bytes.data(), built.bytes.data() + built.bytes.size(), kMemSerialization);
            char name[48];
            std::snprintf(name, sizeof(name), "asset-v%d-%s", static_cast<int>(version), bigEndian ? "big" : "little");
            ok = SaveSeed(root, "AssetFileFuzz", name, bytes) && ok;
        }
    }
    return ok;
}
// Stores objects of real test classes, with trees generated from live instances, so that tree and
// data agree. Versions 15 and 17 come with and without trees and version 9 with trees alone, each
// in two byte orders: 2 + 4 + 4 = 10 files.
bool WriteTestClassSeeds(const String& root)
{
    test::RegisterAssetTestClasses();
    test::AssetRowsObject rows;
    TypeTree rowsTree;
    GenerateTypeTree(rows, rowsTree, kTransferOptionNone);
    test::AssetProbe probe;
    test::FillProbe(probe);
    TypeTree probeTree;
    GenerateTypeTree(probe, probeTree, kTransferOptionNone);
    bool ok = true;
    for (int32_t version : {9, 15, 17})
    {
        for (const bool bigEndian : {false, true})
        {
            for (const bool hasTypeTrees : {true, false})
            {
                if (!hasTypeTrees && version < 13)
                    continue;
                test::FixtureFile file;
                file.version = version;
                file.bigEndian = bigEndian;
                file.hasTypeTrees = hasTypeTrees;
                file.engineVersion = GetEngineVersionWithoutRevision();
                const int32_t classIDs[] = {test::kAssetRowsClassID, test::kAssetProbeClassID, test::kAssetProbeV2ClassID};
                // Runs parallel to classIDs. The later probe class gets the tree of the earlier
                // one, so its object is stored in a layout other than its own class name suggests.
                const TypeTree* trees[] = {&rowsTree, &probeTree, &probeTree};
                for (int i = 0; i < 3; ++i)
                {
                    test::FixtureType type;
                    type.classID = classIDs[i];
                    type.tree = trees[i];
                    file.types.push_back(type);
                }
                const uint8_t* image = bigEndian ? test::kBigEndianImage : test::kLittleEndianImage;
                // The length is taken from the little-endian image for both byte orders, so the
                // big-endian image must be at least as long.
                file.data.assign(image, image + sizeof(test::kLittleEndianImage));
                // Written afresh for each file because the walk below changes the bytes in place.
                // A shared buffer would carry the big-endian form into the next file.
                dynamic_array<uint8_t> probeBytes = test::WriteToBytes(probe);
                if (bigEndian)
                    TypeTreeByteWalker(probeBytes.data(), probeBytes.size(), true, nullptr).Walk(probeTree);
                // Pads so that the probe starts at a multiple of 8. Image data of 61 bytes, for
                // example, would get three zeros.
                while (file.data.size() % 8 != 0)
                    file.data.push_back(0);
                // Must be taken after the padding and before the insertion, while the size of the
                // data is still the offset of the probe.
                const uint32_t probeStart = static_cast<uint32_t>(file.data.size());
                file.data.insert(file.data.end(), probeBytes.begin(), probeBytes.end());
                for (int i = 0; i < 3; ++i)
                {
                    test::FixtureObject object;
                    object.pathID = i + 1;
                    // Objects 2 and 3 point at the same bytes, one as the probe and one as its
                    // later class.
                    object.byteStart = i == 0 ? 0 : probeStart;
                    object.byteSize = static_cast<uint32_t>(i == 0 ? sizeof(test::kLittleEndianImage) : probeBytes.size());
                    object.type = version >= 16 ? i : classIDs[i];
                    object.classID = static_cast<int16_t>(classIDs[i]);
                    file.objects.push_back(object);
                }
                const test::BuiltFile built = test::BuildAssetFile(file);
                dynamic_array<uint8_t> bytes(built.bytes.data(), built.bytes.data() + built.bytes.size(), kMemSerialization);
                char name[64];
                std::snprintf(name, sizeof(name), "objects-v%d-%s-%s", static_cast<int>(version), bigEndian ? "big" : "little",
                              hasTypeTrees ? "trees" : "notrees");
                ok = SaveSeed(root, "AssetFileFuzz", name, bytes) && ok;
            }
        }
    }
    return ok;
}

bool SaveTextSeed(const String& root, const char* name, const String& text)
{
    // The terminating NUL is left out, since the fuzz target adds its own.
    const dynamic_array<uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.c_str()),
                                       reinterpret_cast<const uint8_t*>(text.c_str()) + text.length(), kMemSerialization);
    return SaveSeed(root, "JsonReadTransferFuzz", name, bytes);
}

bool WriteJsonSeeds(const String& root)
{
    test::JsonFuzzRecord record = test::MakeSampleJsonFuzzRecord();
    JsonWriteTransfer transfer;
    record.Transfer(transfer);
    bool ok = true;
    for (const bool pretty : {false, true})
    {
        String text;
        transfer.OutputToString(text, pretty);
        ok = SaveTextSeed(root, pretty ? "record-pretty" : "record-compact", text) && ok;
        // The first character is also the target's flag byte. '{' is 0x7B with bit 0 set, which
        // selects file-local references; a blank is 0x20 with bit 0 clear, which selects the other
        // form. JSON allows the leading blank, so the content stays the same.
        String blank(" ");
        blank.Append(text);
        ok = SaveTextSeed(root, pretty ? "record-pretty-ids" : "record-compact-ids", blank) && ok;
    }
    // Besides the old forms, this text leaves out most members and mixes kinds: key3 sets just one
    // channel, and the curve's list holds an object, a number and a null.
    ok = SaveTextSeed(root, "old-forms",
                      String(R"({"layers":{"m_Bits":32},"gradient":{"key0":{"r":255,"a":255},"key3":{"g":9},"m_NumColorKeys":9},)"
                             R"("curve":{"m_Curve":[{"time":1},2,null]},"reference":{"m_FileID":2,"m_PathID":5}})")) &&
         ok;
    return ok;
}
// The blob family's sample stream, after each target's selector byte.
bool WriteBlobSeeds(const String& root)
{
    // Declared before the sample because it owns the sample's storage and has to outlive each use
    // of it.
    BlockBlobAllocator allocator(kMemTempAlloc);
    test::BlobRoot* sample = test::BuildSampleRoot(allocator);
    const dynamic_array<uint8_t> stream = test::WriteBlobBinary(*sample, allocator);
    TypeTree tree;
    test::BuildBlobTypeTree(*sample, tree);
    // Lays out the input as the targets read it: selector, then the stored tree if asked for, then
    // the stream. The tree is written as version 17 in native order, so a selector passed with
    // storedTree must have bit 1 set and bit 0 clear.
    auto withSelector = [&](uint8_t selector, bool storedTree) {
        test::ByteSink sink(false);
        sink.U8(selector);
        if (storedTree)
            test::WriteTypeTree(sink, tree, 17, false);
        dynamic_array<uint8_t> bytes(sink.Bytes().data(), sink.Bytes().data() + sink.Size(), kMemTempAlloc);
        bytes.insert(bytes.end(), stream.begin(), stream.end());
        return bytes;
    };
    bool ok = SaveSeed(root, "BlobBinaryReadFuzz", "sample", withSelector(0, false));
    // The selector is 2 | 24 = 26. Bit 1 turns rationing on and 26 >> 2 = 6 is the ration, so six
    // allocations succeed and the seventh is refused.
    ok = SaveSeed(root, "BlobBinaryReadFuzz", "sample-rationed", withSelector(2 | (6 << 2), false)) && ok;
    // With bit 1 clear the target uses the family tree it built at startup, so the input holds no
    // tree.
    ok = SaveSeed(root, "BlobTypeTreeReadFuzz", "sample", withSelector(0, false)) && ok;
    ok = SaveSeed(root, "BlobTypeTreeReadFuzz", "sample-stored-tree", withSelector(2, true)) && ok;
    return ok;
}

bool WriteSeeds(const String& root)
{
    // Each result goes into its own variable before they are combined. Chaining the calls with &&
    // would skip the remaining corpora after the first failure.
    const bool trees = WriteTypeTreeSeeds(root);
    const bool assetFiles = WriteAssetFileSeeds(root);
    const bool objects = WriteTestClassSeeds(root);
    const bool json = WriteJsonSeeds(root);
    const bool blobs = WriteBlobSeeds(root);
    return trees && assetFiles && objects && json && blobs;
}
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeSerializationLayer, &morix::CleanupSerializationLayer,
                                      &morix::WriteSeeds);
}
