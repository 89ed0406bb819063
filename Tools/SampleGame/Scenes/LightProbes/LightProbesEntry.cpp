/*
 * Reads a scene's light probes from JSON and checks that the lists fit together, so that the level
 * builder can index positions by the tetrahedra's corners. The overall shape is checked first, and
 * a wrong one yields an empty result; after that the positions and colours are read in step, then
 * the tetrahedra against the finished position list.
 */
#include "Tools/SampleGame/Scenes/LightProbes/LightProbesEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace LightProbesEntryReading
{
// The probes' positions and colours (one each, three channels) and the tetrahedra, each of four
// distinct probes the list has.
ListedLightProbes ReadLightProbes(SceneReader& read, const JsonValue& entry)
{
    ListedLightProbes out;
    const JsonValue& positions = read.Member(entry, "positions");
    const JsonValue& colors = read.Member(entry, "colors");
    const JsonValue& tetrahedra = read.Member(entry, "tetrahedra");
    // Each IsArray test stands before the Size call on the same value, which needs an array. The
    // equal sizes are what let the loop below index both lists with one counter.
    if (!positions.IsArray() || positions.Size() < 4 || !colors.IsArray() || colors.Size() != positions.Size() || !tetrahedra.IsArray() ||
        tetrahedra.Size() == 0)
    {
        read.Failed("the scene file's \"lightProbes\" needs 4 or more positions, one colour each and a tetrahedron or more");
        return out;
    }
    for (rapidjson::SizeType i = 0; i < positions.Size(); ++i)
    {
        float v[3];
        read.Numbers(positions[i], "positions", v, 3);
        out.positions.push_back(Vector3f(v[0], v[1], v[2]));
        out.colors.push_back(read.ColorOf(colors[i], "colors", 3));
    }
    for (rapidjson::SizeType i = 0; i < tetrahedra.Size(); ++i)
    {
        float v[4];
        read.Numbers(tetrahedra[i], "tetrahedra", v, 4);
        std::array<int32_t, 4> cell{};
        for (int k = 0; k < 4; ++k)
        {
            cell[k] = int32_t(v[k]);
            // Corners are read as floats, so a fraction shows up as a difference after the round
            // trip: 2.5 becomes 2 and is refused. The sign is tested before the conversion to
            // size_t, where -1 would turn into a huge index. With 5 positions, 4 is the last index
            // accepted.
            if (!(v[k] >= 0.0f) || v[k] != float(cell[k]) || size_t(cell[k]) >= out.positions.size())
                read.Failed("the scene file's tetrahedra name probes the list does not have");
            // Comparing with the earlier corners covers each pair once: 0, 1, 2, 1 is caught at k
            // = 3, j = 1. A repeated corner makes a flat cell, whose edge matrix has no inverse.
            for (int j = 0; j < k; ++j)
                if (cell[j] == cell[k])
                    read.Failed("the scene file's tetrahedra name a probe twice");
        }
        out.tetrahedra.push_back(cell);
    }
    return out;
}

std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    (void)scene;
    return std::make_shared<const ListedLightProbes>(ReadLightProbes(read, value));
}
} // namespace LightProbesEntryReading

const SampleSceneKindReading kLightProbesReading = {&LightProbesEntryReading::Read};
} // namespace morix
