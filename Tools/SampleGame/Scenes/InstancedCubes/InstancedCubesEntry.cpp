/*
 * Turns the "instancedCubes" value of a scene file into a ListedInstancedCubes: one colour, two
 * shadow switches and a world matrix per cube. At least one matrix is required.
 */
#include "Tools/SampleGame/Scenes/InstancedCubes/InstancedCubesEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace InstancedCubesEntryReading
{
std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    (void)scene;
    ListedInstancedCubes out;
    // The texture may be left out; only one that is named is checked to be the white one.
    if (value.IsObject() && value.HasMember("texture") && !ReadWhiteTexture(read, value))
        read.Failed("the scene file's instanced cubes take the white texture only");
    out.color = read.ColorOf(read.Member(value, "color"), "color", 4);
    out.castShadows = read.BoolOr(value, "castShadows", true);
    out.receiveShadows = read.BoolOr(value, "receiveShadows", false);
    const JsonValue& matrices = read.Member(value, "matrices");
    if (!matrices.IsArray() || matrices.Size() == 0)
        read.Failed("the scene file's instanced cubes have no matrices");
    else
        for (rapidjson::SizeType i = 0; i < matrices.Size(); ++i)
        {
            // Sixteen numbers, row by row: the one at index 7 goes to row 1, column 3, as 1 * 4 +
            // 3 = 7. Writing through Get(row, column) keeps this independent of how the matrix
            // stores its elements.
            float rows[16];
            read.Numbers(matrices[i], "matrices", rows, 16);
            Matrix4x4f matrix;
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    matrix.Get(row, column) = rows[row * 4 + column];
            out.matrices.push_back(matrix);
        }
    return std::make_shared<const ListedInstancedCubes>(std::move(out));
}
} // namespace InstancedCubesEntryReading

const SampleSceneKindReading kInstancedCubesReading = {&InstancedCubesEntryReading::Read};
} // namespace morix
