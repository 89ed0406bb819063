/*
 * Walks the current and the stored type tree side by side, collects a sentence for each difference
 * it finds, and logs the collected sentences as one warning. FindStoredLayoutGaps settles the
 * root's version, then CompareChildren pairs each current child with a stored one and CompareField
 * judges the pair, recursing through CompareChildren for fields that have children. The current
 * tree drives the walk, so a stored field without a current counterpart is never named and shows
 * at most as a size difference of its parent. All steps append to the same gap list, and
 * CompareField relies on its length to tell whether the levels below reported something.
 */
#include "Runtime/Serialization/AssetFile/StoredLayoutReport.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"

namespace morix
{
namespace
{
// A warning names this many gaps and counts the rest.
constexpr size_t kListedGaps = 8;

// Looks at the parent, so it must be given a node that has one; ChildPath passes only children.
bool IsArrayElement(const TypeTreeCursor& node) { return node.Parent().Node().isArray != 0; }

// The "Array" node of a container field, which holds its count and elements.
bool IsContainerArray(const TypeTreeCursor& node) { return node.Node().isArray != 0 && std::strcmp(node.FieldName(), "Array") == 0; }

// The path of a child below the path of its parent: a container's "Array" node adds nothing of
// its own and the elements add "[]".
String ChildPath(const String& parentPath, const TypeTreeCursor& child)
{
    // For a field m_Items the path stays "m_Items" at its Array node, becomes "m_Items[]" at data,
    // and "m_Items[].x" at a field x of the element.
    if (IsContainerArray(child))
        return parentPath;
    String path(parentPath);
    if (IsArrayElement(child))
    {
        if (std::strcmp(child.FieldName(), "data") == 0)
        {
            path += "[]";
            return path;
        }
        // Children of an array node other than data keep their name, so one called size gives
        // "m_Items.size".
        path += ".";
        path += child.FieldName();
        return path;
    }
    if (!path.empty())
        path += ".";
    path += child.FieldName();
    return path;
}

// The stored child the tolerant read takes for a field: the one of its name, else one of an
// old name of the field under the enclosing type's name.
TypeTreeCursor FindStoredChild(const TypeTreeCursor& stored, const char* ownerType, const char* name)
{
    // The whole list is searched for the current name before any old name is tried, so a field
    // stored under its current name wins even when an old name comes earlier.
    for (TypeTreeCursor child = stored.FirstChild(); child.IsValid(); child = child.NextSibling())
        if (std::strcmp(child.FieldName(), name) == 0)
            return child;
    const FieldRenameSet* renames = FindFieldRenames(GetGlobalFieldRenames(), ownerType, name);
    if (renames == nullptr)
        return {};
    for (TypeTreeCursor child = stored.FirstChild(); child.IsValid(); child = child.NextSibling())
        if (renames->Contains(child.FieldName()))
            return child;
    return {};
}

// The path is empty when an Array node sits directly under the root, since it adds nothing to the
// root's empty path; the node's own name is shown then.
String Quoted(const String& path, const TypeTreeCursor& node)
{
    return FormatString("'%s' (%s)", path.empty() ? node.FieldName() : path.c_str(), node.TypeName());
}

// Declared ahead because CompareField and CompareChildren call each other.
void CompareChildren(const TypeTreeCursor& current, const TypeTreeCursor& stored, const String& path, dynamic_array<String>& gaps);

// A mismatch of version, leaf or array kind ends the comparison of the field, but an alignment
// difference does not, so one field can add an alignment gap and further ones after it.
void CompareField(const TypeTreeCursor& current, const TypeTreeCursor& stored, const String& path, dynamic_array<String>& gaps)
{
    const TypeTreeNode& now = current.Node();
    const TypeTreeNode& then = stored.Node();
    // Nothing below a field of another version is compared. Stored 1 against current 2 returns
    // silently, while stored 3 against 2 adds a gap.
    if (then.version != now.version)
    {
        // An older version is the class's to read; a newer one it cannot know.
        if (then.version > now.version)
            gaps.push_back(FormatString("%s is stored at version %d, newer than the %d this player reads", Quoted(path, current).c_str(),
                                        then.version, now.version));
        return;
    }
    if (HasAnyFlag(now.metaFlags, kMetaFlagAlignBytes) != HasAnyFlag(then.metaFlags, kMetaFlagAlignBytes))
        gaps.push_back(FormatString("%s is stored %s the alignment that follows it", Quoted(path, current).c_str(),
                                    HasAnyFlag(then.metaFlags, kMetaFlagAlignBytes) ? "with" : "without"));
    const bool currentLeaf = !current.FirstChild().IsValid();
    const bool storedLeaf = !stored.FirstChild().IsValid();
    if (currentLeaf)
    {
        // Sizes are compared only when the type names are equal, because a registered conversion
        // may join types of different sizes.
        if (std::strcmp(current.TypeName(), stored.TypeName()) != 0)
        {
            if (FindConversion(stored.TypeName(), current.TypeName()) == nullptr)
                gaps.push_back(
                    FormatString("%s is stored as '%s', which does not convert to it", Quoted(path, current).c_str(), stored.TypeName()));
        }
        else if (then.byteSize != now.byteSize)
            gaps.push_back(FormatString("%s is stored in %d bytes, not %d", Quoted(path, current).c_str(), then.byteSize, now.byteSize));
        return;
    }
    // The current field has children here, so a stored leaf offers nothing to pair them with.
    if (storedLeaf)
    {
        gaps.push_back(FormatString("%s is stored without its fields", Quoted(path, current).c_str()));
        return;
    }
    if ((then.isArray != 0) != (now.isArray != 0))
    {
        gaps.push_back(FormatString("%s is stored %s", Quoted(path, current).c_str(), then.isArray ? "as an array" : "as no array"));
        return;
    }
    // Taken after the alignment check, so an alignment gap of this field does not hide a size
    // difference. If a child is reported missing, the parent's size stays unmentioned; if the
    // stored type has an extra 4-byte field and no child differs, 16 against 12 bytes is reported
    // here.
    const size_t before = gaps.size();
    CompareChildren(current, stored, path, gaps);
    // A size that its own fields do not explain misplaces whatever is stored after it.
    if (gaps.size() == before && then.byteSize != now.byteSize)
        gaps.push_back(FormatString("%s is stored as %s, not %s", Quoted(path, current).c_str(),
                                    then.byteSize < 0 ? "of variable size" : FormatString("%d bytes", then.byteSize).c_str(),
                                    now.byteSize < 0 ? "of variable size" : FormatString("%d bytes", now.byteSize).c_str()));
}

void CompareChildren(const TypeTreeCursor& current, const TypeTreeCursor& stored, const String& path, dynamic_array<String>& gaps)
{
    for (TypeTreeCursor child = current.FirstChild(); child.IsValid(); child = child.NextSibling())
    {
        const String childPath = ChildPath(path, child);
        // Pairing goes by name, so a different order of the stored children is no gap by itself.
        // Renames are looked up under the current type's name, not the stored one.
        const TypeTreeCursor match = FindStoredChild(stored, current.TypeName(), child.FieldName());
        if (!match.IsValid())
        {
            // An array's parts are named after the field that holds them.
            if (IsContainerArray(child))
                gaps.push_back(FormatString("'%s' (%s) is stored without its elements", path.c_str(), current.TypeName()));
            else
                gaps.push_back(FormatString("%s is not stored", Quoted(childPath, child).c_str()));
            // One gap stands for the whole missing subtree; its own children are not listed.
            continue;
        }
        CompareField(child, match, childPath, gaps);
    }
}
} // namespace

// Appends to gaps without clearing it. Of the root itself only the version is compared, not its
// type name, size or alignment.
void FindStoredLayoutGaps(const TypeTreeCursor& current, const TypeTreeCursor& stored, dynamic_array<String>& gaps)
{
    // An invalid cursor on either side adds no gap, which the caller cannot tell from matching
    // layouts.
    if (!current.IsValid() || !stored.IsValid())
        return;
    const TypeTreeNode& now = current.Node();
    const TypeTreeNode& then = stored.Node();
    if (then.version != now.version)
    {
        if (then.version > now.version)
            gaps.push_back(
                FormatString("the type is stored at version %d, newer than the %d this player reads", then.version, now.version));
        return;
    }
    // The empty starting path keeps top-level names free of a leading dot.
    CompareChildren(current, stored, String(), gaps);
}

void ReportStoredLayoutGaps(const char* className, const String& filePath, const dynamic_array<String>& gaps)
{
    if (gaps.empty())
        return;
    String list;
    for (size_t i = 0; i < gaps.size() && i < kListedGaps; ++i)
    {
        if (i > 0)
            list += "; ";
        list += gaps[i];
    }
    // Ten gaps give eight sentences followed by "; and 2 more".
    if (gaps.size() > kListedGaps)
        list += FormatString("; and %zu more", gaps.size() - kListedGaps);
    MORIX_LOG_WARNING("The stored layout of %s in \"%s\" differs from the one this player reads, and its objects keep their defaults "
                      "where it does: %s.",
                      className != nullptr ? className : "an unknown class", filePath.c_str(), list.c_str());
}
} // namespace morix
