#pragma once
// The conversion registry of the tolerant read: a routine per pair (stored type name, field
// type name) that reads a field's stored value at its stored width and stores it converted
// into a field of another type. Pairs are ordered by strcmp on the stored name, then on the
// field name; the names are kept as given (they must outlive the registry).
//
// RegisterTypeConversions registers the engine's 79 routines: from "bool", "SInt8", "UInt8",
// "SInt16", "UInt16", "int", "unsigned int" and "UInt64" into each of the nine integer
// targets ("UInt64", "SInt64", "int", "unsigned int", "UInt16", "SInt16", "UInt8", "SInt8",
// "bool"), "float" <-> "double", "int" -> "float", and "int", "unsigned int", "UInt16",
// "SInt16" -> "Type*" (a class ID; all one bits is null, an unregistered ID a placeholder).
//
// Threads: registration and clearing belong to the main thread at start-up (the object
// store registers the routines when it is set up); lookups then run on any thread without
// a lock. The registry is created by a start-up entry, or by the first registration.

#include <cstddef>

namespace morix
{
class TypeTreeReadTransfer;

// Reads the transfer's current stored value and stores it converted at field; true when it
// did.
using ConversionFunction = bool (*)(void* field, TypeTreeReadTransfer& transfer);

// Inserts the pair, or replaces the routine of a pair already there.
void RegisterConversion(const char* storedType, const char* fieldType, ConversionFunction conversion);
// The routine of the pair, or null.
ConversionFunction FindConversion(const char* storedType, const char* fieldType);
void ClearConversions();
size_t GetConversionCount();
// The engine's routines (see above); registering them again replaces them.
void RegisterTypeConversions();

// The registry's start-up and shut-down (run by its start-up entry).
void CreateConversionRegistry();
void DestroyConversionRegistry();
} // namespace morix
