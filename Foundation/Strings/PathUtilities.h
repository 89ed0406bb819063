#pragma once
// Pure functions that build and take apart paths in the engine's one form: components
// separated by '/'. A backslash is an ordinary character here unless a function says it
// converts backslashes. None of them touches the file system.
//
// New results are under the label "String"; a function that answers its input unchanged
// answers a copy of it (same label, and a borrowed input stays borrowed). The range forms
// and SkipPathPrefix return positions inside the caller's text and copy nothing.
//
// Every function may be called from any thread at once: they share no state.

#include <cstddef>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"

namespace morix
{
constexpr char kPathSeparator = '/';

// a/b joined with one '/': a trailing '/' of a and a leading '/' of b overlap by one
// character only, so 'a//' with '//b' gives 'a///b'.
String JoinPaths(const String& a, const String& b);
// The same text assigned to destination, whose label is kept.
void JoinPaths(const String& a, const String& b, String& destination);

// Trailing separators are ignored and a run of them counts as one: 'a/b/c/' gives 'a/b',
// '/a' gives '/', 'a' and '/' give an empty result. Any character of separators separates.
String ParentPath(const String& path, const char* separators = "/");

// The text after the last '/' (all of it when there is none), copied up to a NUL.
String LastPathComponent(const String& path);
const char* LastPathComponent(const char* characters, size_t length);

String PathWithoutFirstComponent(const String& path);
// '/a' gives 'a'; '//a', '/' and 'a' come back unchanged.
String RemoveLeadingSlash(const String& path);

// The text after the last '.' of the last component; 'a.' and 'x.y/z' have none.
String GetPathExtension(const String& path);
// Position of the extension's first character, or an empty text.
const char* GetPathExtension(const char* characters, size_t length);
String PathWithoutExtension(const String& path);
// path + '.' + extension; an empty extension gives the path unchanged. The extension is
// not inspected: 'a' with '.txt' gives 'a..txt'.
String AppendPathExtension(const String& path, const String& extension);
// Appends only when the path's own extension differs from it ignoring ASCII case.
String AppendPathExtensionIfMissing(const String& path, const String& extension);

// False for an empty path and for one with a component that begins with '.'.
bool IsVisiblePath(const String& path);
constexpr bool IsPathSeparator(char c) { return c == kPathSeparator; }
// In place, up to the terminating NUL.
void ConvertBackslashesToSlashes(char* text);
// '/' is already this platform's separator.
inline void ToPlatformPathSeparators(String&) {}

// Anchored: when the path begins with the prefix's first length characters, the position
// after them and after the '/' that follow; otherwise the path itself. Not anchored: after
// the first occurrence of the prefix anywhere (or from the start when there is none),
// moved past the '/' there.
const char* SkipPathPrefix(const char* path, const char* prefix, size_t length, bool anchored);
const char* SkipPathPrefixIgnoreCase(const char* path, const char* prefix, size_t length, bool anchored);

// Every maximal run of non-separator characters, in order; empty runs are skipped.
dynamic_array<String> SplitPath(const char* characters, size_t length, char separator);
bool PathContainsComponentIgnoreCase(const String& path, const String& name);
// new base joined with the path minus its first length(old base) characters; the path is
// not checked to begin with the old base. Backslashes of all three become '/'.
String RebasePath(const String& path, const String& oldBase, const String& newBase);
} // namespace morix
