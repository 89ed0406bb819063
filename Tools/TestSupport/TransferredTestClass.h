#pragma once
// The per-kind transfer entries of a test class whose fields are described by one templated
// Derived::Transfer, as engine classes write theirs: every kind runs Derived's routine through
// the entries the engine's classes have. Base is Object or a test base derived from it.

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TransferImplementation.h"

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

    MORIX_DEFINE_OBJECT_TRANSFER_IN_CLASS(Self());

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
};
} // namespace morix::test
