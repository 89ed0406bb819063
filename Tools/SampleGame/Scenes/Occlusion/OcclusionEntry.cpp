/*
 * Reads a scene's occlusion JSON into an immutable ListedOcclusion, checking its indices against
 * the scene it belongs to. Cube indices are held to scene.cubes and the closing frame to
 * scene.frames, so both must be filled in before Read runs. Within the entry, the view cells are
 * read ahead of the portal, whose two cell indices are checked against their count.
 */
#include "Tools/SampleGame/Scenes/Occlusion/OcclusionEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace OcclusionEntryReading
{
std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    ListedOcclusion out;
    const JsonValue& occlusion = value;
    // Serves both cube lists. Indices keep the file's order and duplicates stay; an empty list is
    // accepted.
    const auto cubeIndices = [&](const char* name, std::vector<int32_t>& indices) {
        const JsonValue& list = read.Member(occlusion, name);
        if (!list.IsArray())
            return read.Failed(std::string("the scene file's occlusion \"") + name + "\" is not a list");
        for (rapidjson::SizeType i = 0; i < list.Size(); ++i)
        {
            // Anything but an int becomes -1, so one range check covers both faults. In a scene of
            // 3 cubes, 2 is kept while 3 and "2" are reported. The negative test comes before the
            // cast to size_t.
            const int32_t index = list[i].IsInt() ? list[i].GetInt() : -1;
            if (index < 0 || static_cast<size_t>(index) >= scene.cubes.size())
                read.Failed(std::string("the scene file's occlusion \"") + name + "\" names no cube of its scene");
            else
                indices.push_back(index);
        }
    };
    const JsonValue& cells = read.Member(occlusion, "cells");
    if (!cells.IsArray() || cells.Size() == 0)
        read.Failed("the scene file's occlusion \"cells\" is not a list of boxes");
    else
        for (rapidjson::SizeType i = 0; i < cells.Size(); ++i)
            out.cells.push_back({read.Vector3Of(cells[i], "min"), read.Vector3Of(cells[i], "max")});
    cubeIndices("occluders", out.occluders);
    cubeIndices("watched", out.watched);
    const JsonValue& portal = read.Member(occlusion, "portal");
    const JsonValue& corners = read.Member(portal, "corners");
    // Exactly four, the length of portalCorners, which the loop below fills by index.
    if (!corners.IsArray() || corners.Size() != 4)
        read.Failed("the scene file's occlusion portal has not four corners");
    else
        for (rapidjson::SizeType i = 0; i < 4; ++i)
        {
            float v[3];
            read.Numbers(corners[i], "corners", v, 3);
            out.portalCorners[i] = Vector3f(v[0], v[1], v[2]);
        }
    const JsonValue& joined = read.Member(portal, "cells");
    // Counted after the cells are read; with none read it is 0 and no portal index can pass.
    const int32_t cellCount = static_cast<int32_t>(out.cells.size());
    for (rapidjson::SizeType i = 0; i < 2; ++i)
    {
        // The tests run left to right so that joined is indexed only as an array of two. With 2
        // cells, [0, 1] passes and [0, 2] is reported for its second index; a list of three yields
        // -1 both times.
        const int32_t cell = joined.IsArray() && joined.Size() == 2 && joined[i].IsInt() ? joined[i].GetInt() : -1;
        if (cell < 0 || cell >= cellCount)
            read.Failed("the scene file's occlusion portal joins no two of its cells");
        out.portalCells[i] = cell;
    }
    out.closeAtFrame = read.Whole(portal, "closeAtFrame", 1, scene.frames);
    return std::make_shared<const ListedOcclusion>(std::move(out));
}
} // namespace OcclusionEntryReading

const SampleSceneKindReading kOcclusionReading = {&OcclusionEntryReading::Read};
} // namespace morix
