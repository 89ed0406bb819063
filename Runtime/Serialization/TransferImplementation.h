#pragma once
// Defines the per-kind transfer entries declared with MORIX_DECLARE_OBJECT_TRANSFER and
// instantiates the class's templated Transfer routine for every kind (see
// TransferDeclaration.h). Included by the source that defines a class's routine, never by a
// header. The type-tree build wraps the fields in the "Base" root typed with the name of the
// object's own class (a derived class that adds no fields and so declares no entries of its own
// is still described under its name); the tolerant read walks the stored tree from its root and
// looks old field names up under that same name.

#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#define MORIX_INSTANTIATE_TRANSFER_ROUTINE(Class)                                                                                    \
    template void Class::Transfer(::morix::BinaryWriteTransfer&);                                                                    \
    template void Class::Transfer(::morix::BinaryReadTransfer&);                                                                     \
    template void Class::Transfer(::morix::SwappedBinaryReadTransfer&);                                                              \
    template void Class::Transfer(::morix::PPtrRemapTransfer&);                                                                      \
    template void Class::Transfer(::morix::TypeTreeBuildTransfer&);                                                                  \
    template void Class::Transfer(::morix::TypeTreeReadTransfer&)

#define MORIX_IMPLEMENT_OBJECT_TRANSFER(Class)                                                                                       \
    MORIX_INSTANTIATE_TRANSFER_ROUTINE(Class);                                                                                       \
    void Class::VirtualTransfer(::morix::BinaryWriteTransfer& transfer) { Transfer(transfer); }                                      \
    void Class::VirtualTransfer(::morix::BinaryReadTransfer& transfer) { Transfer(transfer); }                                       \
    void Class::VirtualTransfer(::morix::SwappedBinaryReadTransfer& transfer) { Transfer(transfer); }                                \
    void Class::VirtualTransfer(::morix::PPtrRemapTransfer& transfer) { Transfer(transfer); }                                        \
    void Class::VirtualTransfer(::morix::TypeTreeBuildTransfer& transfer)                                                            \
    {                                                                                                                                \
        transfer.BeginTransfer("Base", GetTypeRecord()->className, this, 0);                                                         \
        Transfer(transfer);                                                                                                          \
        transfer.EndTransfer();                                                                                                      \
    }                                                                                                                                \
    void Class::VirtualTransfer(::morix::TypeTreeReadTransfer& transfer) { transfer.TransferRoot(*this, GetTypeRecord()->className); }
