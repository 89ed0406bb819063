#pragma once
// The GI data files fuzz target's input: one byte naming the file kind (its index in kKinds,
// modulo their count), then the file's bytes, served under one hash in a memory folder.

#include <cstddef>
#include <cstdint>

namespace morix::fuzz
{
// The extensions of the eight kinds, in the order the first byte names them.
constexpr const char* kGIFileKinds[8] = {"iws.sse", "vis", "rsc.sse", "caw", "rgb", "ecm", "rpc.sse", "pos"};
constexpr size_t kGIFileKindCount = 8;
} // namespace morix::fuzz
