using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // The component naming the mesh its game object draws. Setting either property hands the
    // mesh to the game object's MeshRenderer and sends "OnMeshFilterChanged", changed or not.
    public sealed class MeshFilter : Component
    {
        // The mesh as stored, shared with every other user of the asset.
        public extern Mesh sharedMesh { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // A mesh that belongs to this filter alone: on first read a copy of the shared mesh
        // (named after it with " Instance"), the same mesh on every later read.
        public extern Mesh mesh { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
