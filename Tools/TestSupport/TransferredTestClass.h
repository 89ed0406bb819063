#pragma once
// The per-kind transfer entries of a test class whose fields are described by one templated
// Derived::Transfer, as engine classes write theirs: the binary kinds call it directly, the
// type-tree build wraps it in the "Base" root named after the class, and the tolerant read
// goes through the stored tree. Base is Object or a test base derived from it.

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

namespace morix::test
{
template<class Derived, class Base = Object>
class TransferredTestClass : public Base
{
public:
    explicit TransferredTestClass(MemoryLabel label) : Base(label) {}

    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    void VirtualTransfer(BinaryWriteTransfer& transfer) override { Self().Transfer(transfer); }
    void VirtualTransfer(BinaryReadTransfer& transfer) override { Self().Transfer(transfer); }
    void VirtualTransfer(SwappedBinaryReadTransfer& transfer) override { Self().Transfer(transfer); }
    void VirtualTransfer(TypeTreeBuildTransfer& transfer) override
    {
        transfer.BeginTransfer("Base", s_TypeRecord.className, this, 0);
        Self().Transfer(transfer);
        transfer.EndTransfer();
    }
    void VirtualTransfer(TypeTreeReadTransfer& transfer) override { transfer.TransferRoot(Self(), s_TypeRecord.className); }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
};
} // namespace morix::test
