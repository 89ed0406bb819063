#pragma once
// What the tolerant read cannot fill from a stored layout: given the layout a class reads now
// and the one a file stored for it, the fields the class reads that the stored tree does not
// hold (by name or an old name), holds under a type no conversion reads, or holds in a shape or
// size that misplaces them. The asset file asks once per stored type, when the layouts differ,
// and warns with the list: a damaged tree reads as defaults and shows nothing else.
//
// Below a stored node of an older version than the class's the class reads its own older
// layouts (with their other names and fields), so nothing there is listed; a newer stored
// version is listed itself. Stored fields the class no longer reads are skipped by the read and
// not listed either.
//
// Any thread; the rename table and the conversion registry are read without locks.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"

namespace morix
{
class TypeTreeCursor;

// Appends one line per field that the current layout reads and the stored one cannot give,
// naming the field by its path of field names below the root (an array's elements as "[]").
void FindStoredLayoutGaps(const TypeTreeCursor& current, const TypeTreeCursor& stored, dynamic_array<String>& gaps);

// The warning about one stored type of a file: its class, the file and the gaps.
void ReportStoredLayoutGaps(const char* className, const String& filePath, const dynamic_array<String>& gaps);
} // namespace morix
