#pragma once
// Defines the per-kind transfer entries declared with MORIX_DECLARE_OBJECT_TRANSFER and
// instantiates the class's templated Transfer routine for every kind (see
// TransferDeclaration.h). Included by the source that defines a class's routine, never by an
// engine header. Every entry is the same call, the kind's entry function of the kinds' table
// (Runtime/Objects/BaseObject/TransferKinds.h) with the object and the transfer; the kinds
// that wrap the routine in a root say how in their ObjectEntry.

#include <type_traits>

#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Json/JsonReadTransfer.h"
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

namespace morix
{
// What a routine that treats some kinds apart asks of its kind; a kind not named here takes
// the routine's general path.
template<class TransferFunction>
inline constexpr bool kIsBinaryReadKind =
    std::is_same_v<TransferFunction, BinaryReadTransfer> || std::is_same_v<TransferFunction, SwappedBinaryReadTransfer>;
template<class TransferFunction>
inline constexpr bool kIsBinaryWriteKind = std::is_same_v<TransferFunction, BinaryWriteTransfer>;
template<class TransferFunction>
inline constexpr bool kIsTypeTreeBuildKind = std::is_same_v<TransferFunction, TypeTreeBuildTransfer>;
template<class TransferFunction>
inline constexpr bool kIsTypeTreeReadKind = std::is_same_v<TransferFunction, TypeTreeReadTransfer>;
template<class TransferFunction>
inline constexpr bool kIsReferenceRemapKind = std::is_same_v<TransferFunction, PPtrRemapTransfer>;

// The entry of the kinds that run the class's routine as it is.
template<class T, class TransferFunction>
inline void RunTransferRoutine(T& object, TransferFunction& transfer)
{
    object.Transfer(transfer);
}
} // namespace morix

#define MORIX_INSTANTIATE_TRANSFER_KIND(Class, Kind, Declaration, Entry) template void Class::Transfer(::morix::Kind&);
#define MORIX_INSTANTIATE_TRANSFER_ROUTINE(Class) MORIX_TRANSFER_KINDS(MORIX_INSTANTIATE_TRANSFER_KIND, Class) static_assert(true, "")

#define MORIX_DEFINE_TRANSFER_ENTRY(Class, Kind, Declaration, Entry)                                                                       \
    void Class::VirtualTransfer(::morix::Kind& transfer) { ::morix::Entry(*this, transfer); }
#define MORIX_IMPLEMENT_OBJECT_TRANSFER(Class)                                                                                             \
    MORIX_INSTANTIATE_TRANSFER_ROUTINE(Class);                                                                                             \
    MORIX_TRANSFER_KINDS(MORIX_DEFINE_TRANSFER_ENTRY, Class)

// The same entries defined in the class body, for class templates and classes that live in a
// header. self is the object whose routine runs: *this, or the derived class of a base that
// defines the entries for it.
#define MORIX_DEFINE_TRANSFER_ENTRY_IN_CLASS(self, Kind, Declaration, Entry)                                                               \
    void VirtualTransfer(::morix::Kind& transfer) override { ::morix::Entry(self, transfer); }
#define MORIX_DEFINE_OBJECT_TRANSFER_IN_CLASS(self) MORIX_TRANSFER_KINDS(MORIX_DEFINE_TRANSFER_ENTRY_IN_CLASS, self) static_assert(true, "")
