using MorixEngine;

// What the builder sets on the InstancedCubes scenes' scripts.
public static partial class SampleGameConfiguration
{
    // The matrices as the scene file gives them, row by row, in one text of numbers.
    public static void ConfigureInstancedCubes(SampleInstancedCubes cubes, Mesh mesh, Material material, string matrices, bool castShadows,
                                               bool receiveShadows)
    {
        cubes.mesh = mesh;
        cubes.material = material;
        cubes.matrices = Numbers(matrices).ToArray();
        cubes.castShadows = castShadows;
        cubes.receiveShadows = receiveShadows;
    }
}
