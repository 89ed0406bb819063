#pragma once
// The body of a fuzz target that reads one class's stored form from hostile bytes through the
// shared read (HostileObjectRead.h says what the first byte picks). What must hold: no read
// outside the bytes, the target's own check (the class's load check and the values it must
// leave in range), and the written form reading back to the same bytes. A failure aborts, so
// libFuzzer keeps the input.
//
// A target file names its class, the layer its start-up needs, the read's extra flags and its
// check:
//   LLVMFuzzerInitialize:   StartStoredObjectFuzz<T>(argc, argv, &InitializeSceneContentLayer);
//   LLVMFuzzerTestOneInput: return FuzzStoredObjectRead<T>(data, size, flags, check);

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/TestSupport/HostileObjectRead.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::fuzz
{
constexpr size_t kStoredObjectFuzzMaxInput = 1 << 16;

inline void CheckStoredObject(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "stored object fuzz check failed: %s\n", what);
    std::abort();
}

template<class T>
T* ProduceStoredObject()
{
    return static_cast<T*>(ProduceObject(&T::s_TypeRecord, &T::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

// The class's own stored tree, built once under the flags the target reads with.
template<class T>
const TypeTree& OwnStoredTree(TransferOptionFlags flags)
{
    static TypeTree* tree = nullptr;
    if (tree == nullptr)
    {
        tree = new TypeTree();
        T* object = ProduceStoredObject<T>();
        test::BuildObjectTypeTree(*object, *tree, flags);
        Object::Delete(object);
    }
    return *tree;
}

template<class T>
void StartStoredObjectFuzz(int* argc, char*** argv, LayerInitialization initializeLayers, TransferOptionFlags flags = kTransferOptionNone)
{
    StartEngine(*argc, *argv, true, initializeLayers);
    RegisterTypeConversions();
    (void)OwnStoredTree<T>(flags);
}

// The seeds of such a target, written by its area's seed writer: the object's written form for
// the binary read (selector 0) and for the tolerant read under the class's own tree (selector 2).
inline bool SaveStoredObjectSeeds(const String& root, const char* target, const std::string& name, Object& object,
                                  TransferOptionFlags flags = kTransferOptionNone)
{
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(object, flags);
    const bool binary = SaveSelectedSeed(root, target, name, 0, bytes);
    const bool tolerant = SaveSelectedSeed(root, target, name, 2, bytes);
    return binary && tolerant;
}

// How the written form of a read object is held to its copy read back: the same bytes, or (a
// class that writes a hash table in bucket order, which follows the order its entries went in)
// only read back whole, the target's check comparing the entries.
enum class WrittenForm
{
    kStable,
    kReadsBackWhole,
};

template<class T, class Check>
int FuzzStoredObjectRead(const uint8_t* data, size_t size, TransferOptionFlags flags, Check check,
                         WrittenForm writtenForm = WrittenForm::kStable)
{
    HostileObjectInput input;
    if (!SplitHostileObjectInput(data, size, kStoredObjectFuzzMaxInput, input))
        return 0;
    T* object = ProduceStoredObject<T>();
    ReadHostileObject(input, *object, OwnStoredTree<T>(flags), flags);
    check(*object);

    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*object, flags);
    T* again = ProduceStoredObject<T>();
    CheckStoredObject(test::ReadObjectBytes<BinaryReadTransfer>(written, *again, flags) == written.size(),
                      "the written form reads back whole");
    const dynamic_array<uint8_t> rewritten = test::WriteObjectBytes(*again, flags);
    CheckStoredObject(writtenForm == WrittenForm::kReadsBackWhole ||
                          (rewritten.size() == written.size() && std::equal(written.begin(), written.end(), rewritten.begin())),
                      "the written form is stable");
    Object::Delete(again);
    Object::Delete(object);
    return 0;
}
} // namespace morix::fuzz
