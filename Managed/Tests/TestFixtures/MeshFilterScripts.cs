using MorixEngine;

namespace Morix.Tests
{
    // Scripts reading and setting the meshes of mesh filters the tests made.
    public static class MeshFilterScripts
    {
        public static object SharedMesh(MeshFilter filter) { return filter.sharedMesh; }
        public static void SetSharedMesh(MeshFilter filter, Mesh mesh) { filter.sharedMesh = mesh; }
        public static object OwnMesh(MeshFilter filter) { return filter.mesh; }
        public static void SetOwnMesh(MeshFilter filter, Mesh mesh) { filter.mesh = mesh; }

        // The outcome of one of the four calls on the filter: "returned", the mesh read or the exception.
        public static string Call(MeshFilter filter, string name)
        {
            switch (name)
            {
                case "get_sharedMesh": return Outcome.Value(() => filter.sharedMesh);
                case "set_sharedMesh": return Outcome.Of(() => filter.sharedMesh = null);
                case "get_mesh": return Outcome.Value(() => filter.mesh);
                case "set_mesh": return Outcome.Of(() => filter.mesh = null);
            }
            return "unknown call " + name;
        }
    }
}
