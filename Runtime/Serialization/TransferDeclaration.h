#pragma once
// The per-kind transfer entries of an engine class. Each serialized class writes one templated
// routine, `template<class TransferFunction> void Transfer(TransferFunction& transfer)`, that
// calls its base's routine first and then moves its own fields; the virtual entries below
// forward to it, one per transfer kind.
//
//   class Component : public EditorExtension
//   {
//   public:
//       MORIX_DECLARE_OBJECT_TRANSFER();
//       template<class TransferFunction> void Transfer(TransferFunction& transfer);
//   };
//
// The class's source includes "Runtime/Serialization/TransferImplementation.h", defines the
// routine and writes MORIX_IMPLEMENT_OBJECT_TRANSFER(Component), which defines the entries and
// instantiates the routine for every kind there, so derived classes in other sources can call
// the base routine from their own. This header needs only the forward declarations Object.h
// already makes. Class templates and classes of a header define their entries in the class
// body instead, with MORIX_DEFINE_OBJECT_TRANSFER_IN_CLASS of TransferImplementation.h.

#include "Runtime/Objects/BaseObject/Object.h"

// The entries, one per row of the kinds' table (Runtime/Objects/BaseObject/TransferKinds.h).
#define MORIX_DECLARE_TRANSFER_ENTRY(context, Kind, Declaration, Entry) void VirtualTransfer(::morix::Kind& transfer) override;
#define MORIX_DECLARE_OBJECT_TRANSFER() MORIX_TRANSFER_KINDS(MORIX_DECLARE_TRANSFER_ENTRY, ) static_assert(true, "")
