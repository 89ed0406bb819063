// A Grid read from hostile bytes: the binary read in either byte order, the tolerant read under
// the class's own stored tree, or under a hostile tree given in front of the data. The first
// byte picks: bit 0 the byte order, bit 1 the tolerant read, bit 2 a tree from the input.
// What must hold: no read outside the bytes; after the load check a finite size and gap, layout
// 0 and a swizzle in 0..5; every conversion of extreme points runs (cells saturate instead of
// overflowing); the written form reads back to the same bytes.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Modules/Grid/Grid.h"
#include "Modules/Grid/Registration/GridModule.h"
#include "Tools/TestSupport/HostileObjectRead.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 1 << 16;

Grid* Produce() { return static_cast<Grid*>(ProduceObject(&Grid::s_TypeRecord, &Grid::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister)); }

const TypeTree& OwnTree()
{
    static TypeTree* tree = nullptr;
    if (tree == nullptr)
    {
        tree = new TypeTree();
        Grid* grid = Produce();
        test::BuildObjectTypeTree(*grid, *tree);
        Object::Delete(grid);
    }
    return *tree;
}

bool Finite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The module's class entry lives beside its registration function: naming it links both.
    volatile auto keepModule = &morix::RegisterGridModule;
    (void)keepModule;
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSceneContentLayer);
    morix::RegisterTypeConversions();
    (void)OwnTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::HostileObjectInput input;
    if (!fuzz::SplitHostileObjectInput(data, size, kMaxInputSize, input))
        return 0;
    Grid* grid = Produce();
    fuzz::ReadHostileObject(input, *grid, OwnTree());
    // Conversions before the repair, of whatever was read.
    const float extremes[] = {0.0f, -1e30f, 1e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (float value : extremes)
    {
        const Vector3f point(value, -value, 0.5f);
        (void)grid->LocalToCell(point);
        (void)grid->WorldToCell(point);
        (void)grid->GetBoundsLocal(grid->LocalToCell(point));
        (void)grid->GetBoundsLocal(point, point);
    }
    grid->CheckConsistency();
    if (!Finite(grid->GetCellSize()) || !Finite(grid->GetCellGap()) || grid->GetCellLayout() != 0 || grid->GetCellSwizzle() < 0 ||
        grid->GetCellSwizzle() > 5)
        std::abort();

    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*grid);
    Grid* again = Produce();
    if (test::ReadObjectBytes<BinaryReadTransfer>(written, *again) != written.size())
        std::abort();
    const dynamic_array<uint8_t> rewritten = test::WriteObjectBytes(*again);
    if (rewritten.size() != written.size() || !std::equal(written.begin(), written.end(), rewritten.begin()))
        std::abort();
    Object::Delete(again);
    Object::Delete(grid);
    return 0;
}
