/*
 * Joins, splits and trims '/'-separated paths by scanning their characters, with no state kept
 * between calls. The pointer forms do the searching and answer positions in the caller's text; the
 * String forms wrap them and copy the part found. Both JoinPaths overloads go through JoinInto,
 * which cannot write into its own inputs, so the overload with a destination handles that overlap.
 * The two prefix skippers share SkipPrefix and differ only in how they compare. RebasePath is a
 * cut by length followed by a join.
 */
#include "Foundation/Strings/PathUtilities.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/StringUtilities.h"

namespace morix
{
namespace
{
// Writes a joined with b into out, which must be neither of them.
void JoinInto(const String& a, const String& b, String& out)
{
    // An empty side adds no separator: joining '' with 'b' gives 'b', not '/b'.
    if (a.empty())
    {
        out.Assign(b);
        return;
    }
    if (b.empty())
    {
        out.Assign(a);
        return;
    }
    const bool aEndsWithSlash = a[a.length() - 1] == kPathSeparator;
    const bool bBeginsWithSlash = b[0] == kPathSeparator;
    // Clearing out before a and b are read is the reason it must be a different string from both.
    out.clear();
    out.Reserve(a.length() + b.length() + 1);
    out.Append(a);
    if (aEndsWithSlash && bBeginsWithSlash)
        out.Append(b.c_str() + 1, b.length() - 1);
    else
    {
        if (!aEndsWithSlash && !bBeginsWithSlash)
            out.push_back(kPathSeparator);
        out.Append(b);
    }
}

// This text lies outside the caller's characters, so a position returned from here must not be
// subtracted from the path's start to get an offset.
const char* EmptyRangeResult() { return ""; }

// Never past the path's own end, even when its NUL comes before count characters.
const char* AdvanceWithinText(const char* text, size_t count) { return text + strnlen(text, count); }

// Relies on the terminating NUL to stop, since no length is passed.
const char* SkipSlashes(const char* text)
{
    while (*text == kPathSeparator)
        ++text;
    return text;
}

// function is the public caller's name, used in the log. A null path gives an empty text and a
// null prefix gives the path as it is, so the result is never null.
const char* SkipPrefix(const char* path, const char* prefix, size_t length, bool anchored, bool ignoreCase, const char* function)
{
    if (path == nullptr)
    {
        MORIX_LOG_ERROR("%s: null path", function);
        return "";
    }
    if (prefix == nullptr)
    {
        MORIX_LOG_ERROR("%s: null prefix", function);
        return path;
    }
    if (anchored)
    {
        // Characters are compared, not components: with the prefix 'root/sub' and length 8,
        // 'root/sub/x' gives 'x' and 'root/subway' gives 'way'.
        const int difference = ignoreCase ? CompareIgnoreCaseN(path, prefix, length) : CompareCStringN(path, prefix, length);
        if (difference != 0)
            return path;
        return SkipSlashes(AdvanceWithinText(path, length));
    }
    // The search takes the prefix up to its NUL; length only sets how far to advance after a hit.
    // Without a hit the path's leading slashes are still skipped, unlike in the anchored case.
    const char* found = ignoreCase ? FindSubstringIgnoreCase(path, prefix) : FindSubstring(path, prefix);
    const char* start = found != nullptr ? AdvanceWithinText(found, length) : path;
    return SkipSlashes(start);
}
} // namespace

String JoinPaths(const String& a, const String& b)
{
    String result;
    JoinInto(a, b, result);
    return result;
}

void JoinPaths(const String& a, const String& b, String& destination)
{
    if (&destination != &a && &destination != &b)
    {
        JoinInto(a, b, destination);
        return;
    }
    // The destination is also an input here, so the result is built aside, under the destination's
    // label, and assigned once both inputs have been read.
    String joined(destination.GetLabel());
    JoinInto(a, b, joined);
    destination.Assign(joined);
}

String ParentPath(const String& path, const char* separators)
{
    if (separators == nullptr)
    {
        MORIX_LOG_ERROR("ParentPath: null separator set taken as \"/\"");
        separators = "/";
    }
    const char* text = path.c_str();
    // strchr would match the set's own terminator, so a NUL inside the path is ruled out first.
    auto isSeparator = [separators](char c) { return c != '\0' && std::strchr(separators, c) != nullptr; };
    // Signed, because the loops below step to -1 when they run out of characters. For 'a/b/c/' i
    // goes from 5 to 4 past the trailing slash, to 3 past 'c' and to 2 past the separator, so the
    // first 3 characters, 'a/b', are the parent.
    ptrdiff_t i = static_cast<ptrdiff_t>(path.length()) - 1;
    while (i >= 0 && isSeparator(text[i]))
        --i;
    if (i < 0)
        return String();
    while (i >= 0 && !isSeparator(text[i]))
        --i;
    if (i < 0)
        return String();
    while (i >= 0 && isSeparator(text[i]))
        --i;
    // Only separators precede the last component, so the parent is the root, written as '/'
    // whatever the separator set holds.
    if (i < 0)
        return String("/");
    return String(text, static_cast<size_t>(i) + 1, path.GetLabel());
}

// Scans back from the end, so 'a/b/' answers the position after its last slash, an empty
// component. The result is not terminated at length: the caller's text must end there or the
// caller must keep track of the end.
const char* LastPathComponent(const char* characters, size_t length)
{
    if (characters == nullptr)
    {
        MORIX_LOG_ERROR("LastPathComponent: null path");
        return EmptyRangeResult();
    }
    for (size_t i = length; i > 0; --i)
        if (characters[i - 1] == kPathSeparator)
            return characters + i;
    return characters;
}

String LastPathComponent(const String& path) { return String(LastPathComponent(path.c_str(), path.length())); }

// A leading slash counts as the end of an empty first component: '/a/b' gives 'a/b', 'a/b/c' gives
// 'b/c', and 'a' gives an empty result.
String PathWithoutFirstComponent(const String& path)
{
    const char* text = path.c_str();
    const char* slash = static_cast<const char*>(std::memchr(text, kPathSeparator, path.length()));
    if (slash == nullptr)
        return String();
    return String(slash + 1, path.length() - static_cast<size_t>(slash + 1 - text));
}

String RemoveLeadingSlash(const String& path)
{
    if (path.length() > 1 && path[0] == kPathSeparator && path[1] != kPathSeparator)
        return String(path.c_str() + 1, path.length() - 1);
    return path;
}

const char* GetPathExtension(const char* characters, size_t length)
{
    if (characters == nullptr)
    {
        MORIX_LOG_ERROR("GetPathExtension: null path");
        return EmptyRangeResult();
    }
    // Going backwards, whichever of '/' and '.' comes first decides. 'x.y/z' meets the slash first
    // and has no extension; 'a.' answers the position at its end, which reads as empty.
    for (size_t i = length; i > 0; --i)
    {
        const char c = characters[i - 1];
        if (c == kPathSeparator)
            return EmptyRangeResult();
        if (c == '.')
            return characters + i;
    }
    return EmptyRangeResult();
}

String GetPathExtension(const String& path) { return String(GetPathExtension(path.c_str(), path.length())); }

String PathWithoutExtension(const String& path)
{
    const char* text = path.c_str();
    ptrdiff_t dot = -1;
    ptrdiff_t slash = -1;
    for (size_t i = 0; i < path.length(); ++i)
    {
        if (text[i] == '.')
            dot = static_cast<ptrdiff_t>(i);
        else if (text[i] == kPathSeparator)
            slash = static_cast<ptrdiff_t>(i);
    }
    // A dot before the last slash belongs to a directory: 'a.b/c' has dot = 1 and slash = 3 and
    // stays whole, while 'a/b.tar.gz' loses only '.gz'.
    if (dot >= 0 && dot > slash)
        return String(text, static_cast<size_t>(dot));
    return path;
}

String AppendPathExtension(const String& path, const String& extension)
{
    if (extension.empty())
        return path;
    String result;
    result.Reserve(path.length() + extension.length() + 1);
    result.Append(path);
    result.push_back('.');
    result.Append(extension);
    return result;
}

String AppendPathExtensionIfMissing(const String& path, const String& extension)
{
    if (path.empty() || extension.empty())
        return path;
    const char last = path[path.length() - 1];
    // A path that ends in '/' or '.' has no extension of its own, so one is appended: 'dir/' with
    // 'txt' gives 'dir/.txt'. 'a.TXT' with 'txt' is left alone, and 'a.png' becomes 'a.png.txt'.
    const char* own = (last == kPathSeparator || last == '.') ? "" : GetPathExtension(path.c_str(), path.length());
    if (CompareIgnoreCase(own, extension.c_str()) != 0)
        return AppendPathExtension(path, extension);
    return path;
}

bool IsVisiblePath(const String& path)
{
    if (path.empty() || path[0] == '.')
        return false;
    const char* text = path.c_str();
    // The bound i + 1 keeps the look-ahead inside the text. The components '.' and '..' begin with
    // a dot too, so 'a/../b' is not visible.
    for (size_t i = 0; i + 1 < path.length(); ++i)
        if (text[i] == kPathSeparator && text[i + 1] == '.')
            return false;
    return true;
}

void ConvertBackslashesToSlashes(char* text)
{
    if (text == nullptr)
    {
        MORIX_LOG_ERROR("ConvertBackslashesToSlashes: null text");
        return;
    }
    for (; *text != '\0'; ++text)
        if (*text == '\\')
            *text = '/';
}

const char* SkipPathPrefix(const char* path, const char* prefix, size_t length, bool anchored)
{
    return SkipPrefix(path, prefix, length, anchored, false, "SkipPathPrefix");
}

const char* SkipPathPrefixIgnoreCase(const char* path, const char* prefix, size_t length, bool anchored)
{
    return SkipPrefix(path, prefix, length, anchored, true, "SkipPathPrefixIgnoreCase");
}

dynamic_array<String> SplitPath(const char* characters, size_t length, char separator)
{
    dynamic_array<String> components;
    if (characters == nullptr)
    {
        if (length != 0)
            MORIX_LOG_ERROR("SplitPath: null path with a length of %zu", length);
        return components;
    }
    size_t start = 0;
    // Runs one step past the last character to close the final run; i == length is tested first,
    // so characters[length] is never read. '/a//b' closes 'a' at i = 2 and 'b' at i = 5, and the
    // empty runs at 0 and 3 add nothing.
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || characters[i] == separator)
        {
            if (i > start)
                components.emplace_back(characters + start, i - start, kMemString);
            start = i + 1;
        }
    }
    return components;
}

bool PathContainsComponentIgnoreCase(const String& path, const String& name)
{
    const String lowerPath = AssignLowercase(path);
    const String lowerName = AssignLowercase(name);
    const dynamic_array<String> components = SplitPath(lowerPath.c_str(), lowerPath.length(), kPathSeparator);
    // Whole components are compared, so 'asset' does not match 'Assets'. An empty name or one
    // containing '/' cannot match, because SplitPath yields no such component.
    for (const String& component : components)
        if (component == lowerName)
            return true;
    return false;
}

String RebasePath(const String& path, const String& oldBase, const String& newBase)
{
    String pathCopy(path);
    String oldCopy(oldBase);
    String newCopy(newBase);
    ConvertBackslashesToSlashes(pathCopy);
    ConvertBackslashesToSlashes(oldCopy);
    ConvertBackslashesToSlashes(newCopy);
    // Clamped so that a path shorter than the old base leaves an empty remainder and the result is
    // the new base alone. Moving '/old/a/f' from '/old' to '/new' removes 4 characters, and
    // JoinPaths puts '/a/f' after '/new' without doubling the slash.
    const size_t removed = oldCopy.length() < pathCopy.length() ? oldCopy.length() : pathCopy.length();
    const String remainder(pathCopy.c_str() + removed, pathCopy.length() - removed);
    String result;
    JoinPaths(newCopy, remainder, result);
    return result;
}
} // namespace morix
