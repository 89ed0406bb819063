#pragma once
// Stored terrain data written by hand in the tests: the binary form of empty splat and detail
// databases, which come between the name and the heightmap.

#include "Tools/TestSupport/HandWrittenBytes.h"

namespace morix::test
{
// "m_SplatDatabase" with no layers and its defaults, then "m_DetailDatabase" with no patches,
// prototypes or trees and its defaults.
inline HandWrittenBytes& EmptyTerrainDatabases(HandWrittenBytes& bytes)
{
    bytes.Int32(0).Int32(0).Int32(512).Int32(512).Int32(-1).UInt8(1).UInt8(1).Align();
    bytes.Int32(0).Int32(0).Int32(0).Int32(8).Int32(0);
    bytes.Float(0.7f).Float(0.6f).Float(0.5f).Float(0.0f).Float(0.5f).Float(0.5f).Float(0.5f);
    return bytes.Int32(0).Int32(0).Int32(0);
}
} // namespace morix::test
