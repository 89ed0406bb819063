#pragma once
// Archives of named nodes written with the project's archive writer, for the handlers that
// serve archive nodes as files, and a reader of whole files through the virtual file
// system.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/Archive/ArchiveWriter.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsFile.h"
#include "Runtime/Files/VfsHandler.h"

namespace morix::test
{
struct NodeContent
{
    std::string path;
    std::string data;
    bool folder = false;
};

// The nodes in the given order, their bytes one after another; small chunks give several
// blocks per archive.
inline bool WriteNodeArchive(const std::string& path, const std::vector<NodeContent>& nodes, CompressionType type = kCompressionLz4,
                             uint32_t chunkSize = 64 * 1024)
{
    ArchiveWriter writer;
    if (!writer.Open(path.c_str(), false) || !writer.BeginChunkedBlock(type, 1, chunkSize))
        return false;
    for (const NodeContent& node : nodes)
    {
        const bool added = node.folder ? writer.AppendNode(node.path.c_str(), kArchiveNodeDirectory, 0)
                                       : writer.AddNodeData(node.path.c_str(), kArchiveNodeNone, node.data.data(), node.data.size());
        if (!added)
            return false;
    }
    return writer.Finish(nullptr);
}

// The whole contents of an open file read in small pieces, or "<not opened>".
inline std::string ReadOpenFile(VfsFile& file)
{
    std::string contents;
    char buffer[1000];
    uint64_t count = 0;
    while (file.Read(sizeof(buffer), buffer, &count) && count > 0)
        contents.append(buffer, count);
    return contents;
}

inline std::string ReadWholeFile(VfsEntry& entry)
{
    VfsFile file;
    if (!file.Open(entry, kVfsOpenRead, kVfsOpenFlagsNone))
        return "<not opened>";
    return ReadOpenFile(file);
}

inline std::string ReadWholePath(const std::string& path)
{
    VfsFile file;
    if (!file.OpenPath(path.c_str(), kVfsOpenRead, kVfsOpenFlagsNone))
        return "<not opened>";
    return ReadOpenFile(file);
}

// A text of the given size that tells its positions apart.
inline std::string PatternText(size_t size, char seed)
{
    std::string text(size, ' ');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + static_cast<size_t>(seed)) % 26);
    return text;
}
} // namespace morix::test
