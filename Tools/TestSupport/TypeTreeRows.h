#pragma once
// A type tree flattened into rows (depth, field name, type name, byte size, meta flags) in
// depth-first order, for comparing the trees of classes with their field tables.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "Runtime/Serialization/TypeTree.h"

namespace morix::test
{
struct NodeRow
{
    int depth;
    std::string name;
    std::string type;
    int32_t byteSize;
    uint32_t metaFlags;
    bool operator==(const NodeRow&) const = default;
};

inline void PrintTo(const NodeRow& row, std::ostream* out)
{
    *out << row.depth << " " << row.name << " " << row.type << " " << row.byteSize << " 0x" << std::hex << row.metaFlags;
}

inline void Flatten(const TypeTreeCursor& node, int depth, std::vector<NodeRow>& rows)
{
    rows.push_back(NodeRow{depth, node.FieldName(), node.TypeName(), node.Node().byteSize, node.Node().metaFlags});
    for (TypeTreeCursor child = node.FirstChild(); child.IsValid(); child = child.NextSibling())
        Flatten(child, depth + 1, rows);
}

// The root's own fields (depth 1) from the named one to the last: a class's fields after its
// base's.
inline std::vector<NodeRow> TopFieldsFrom(const TypeTree& tree, const std::string& firstName)
{
    std::vector<NodeRow> rows;
    Flatten(tree.Root(), 0, rows);
    std::vector<NodeRow> own;
    bool after = false;
    for (const NodeRow& row : rows)
    {
        if (row.depth != 1)
            continue;
        after = after || row.name == firstName;
        if (after)
            own.push_back(row);
    }
    return own;
}
} // namespace morix::test
