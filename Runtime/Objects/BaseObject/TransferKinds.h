#pragma once
// The transfer kinds: each way of moving an object's fields has one virtual entry in Object's
// operation table. This list is the only place the kinds are named. The forward declarations
// below, Object's entries, MORIX_DECLARE_OBJECT_TRANSFER and the entry definitions and routine
// instantiations of MORIX_IMPLEMENT_OBJECT_TRANSFER all expand it, so a new kind is one row
// here plus the kind's own class, whose header TransferImplementation.h includes.
//
// A row is KIND(context, Kind, Declaration, Entry):
//   Kind         the type the entry takes (a class, or an alias of one);
//   Declaration  how the object core declares it without including the serialization layer;
//   Entry        what a class's entry calls as Entry(object, transfer): RunTransferRoutine
//                runs the class's Transfer routine as it is; a kind that wraps the routine
//                (in a root node) names its class's static ObjectEntry.
// context is handed to every KIND unchanged (the class whose entries are being defined).
//
// The rows are in table order: the entries follow each other in this order, and Object's
// one unused reserved entry comes after the last. A list macro rather than an included
// list, because the declaration macros expand it inside macros of their own.
#define MORIX_TRANSFER_KINDS(KIND, context)                                                                                                \
    KIND(context, BinaryWriteTransfer, class BinaryWriteTransfer, RunTransferRoutine)                                                      \
    KIND(context, BinaryReadTransfer, using BinaryReadTransfer = BasicBinaryReadTransfer<false>, RunTransferRoutine)                       \
    KIND(context, PPtrRemapTransfer, class PPtrRemapTransfer, RunTransferRoutine)                                                          \
    KIND(context, TypeTreeBuildTransfer, class TypeTreeBuildTransfer, TypeTreeBuildTransfer::ObjectEntry)                                  \
    KIND(context, SwappedBinaryReadTransfer, using SwappedBinaryReadTransfer = BasicBinaryReadTransfer<true>, RunTransferRoutine)          \
    KIND(context, TypeTreeReadTransfer, class TypeTreeReadTransfer, TypeTreeReadTransfer::ObjectEntry)                                  \
    KIND(context, JsonWriteTransfer, class JsonWriteTransfer, RunTransferRoutine)                                                          \
    KIND(context, JsonReadTransfer, class JsonReadTransfer, JsonReadTransfer::ObjectEntry)

namespace morix
{
// The binary read comes in two byte orders: the little-endian one of this platform, and the
// swapped one for big-endian data whose layout matches the class's.
template<bool kSwapBytes>
class BasicBinaryReadTransfer;

#define MORIX_FORWARD_DECLARE_TRANSFER_KIND(context, Kind, Declaration, Entry) Declaration;
MORIX_TRANSFER_KINDS(MORIX_FORWARD_DECLARE_TRANSFER_KIND, )
#undef MORIX_FORWARD_DECLARE_TRANSFER_KIND
} // namespace morix
