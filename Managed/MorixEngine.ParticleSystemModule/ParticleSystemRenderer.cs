using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // How a particle system's particles are drawn. The settings are stored as given; none waits
    // for the system's update.
    public sealed partial class ParticleSystemRenderer : Renderer
    {
        public extern ParticleSystemRenderMode renderMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern ParticleSystemSortMode sortMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float lengthScale { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float velocityScale { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float cameraVelocityScale { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float normalDirection { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern ParticleSystemRenderSpace alignment { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float sortingFudge { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float minParticleSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float maxParticleSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Vector3 pivot
        {
            get { Vector3 value; INTERNAL_get_pivot(out value); return value; }
            set { INTERNAL_set_pivot(ref value); }
        }
        public extern SpriteMaskInteraction maskInteraction { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // The first of the four particle meshes.
        public extern Mesh mesh { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public int meshCount { get { return Internal_GetMeshCount(); } }
        public extern int activeVertexStreamsCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Material slot 1, which trails draw with.
        public extern Material trailMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public void SetMeshes(Mesh[] meshes) { SetMeshes(meshes, meshes == null ? 0 : meshes.Length); }
        // The first min(size, 4) meshes (all of the array for a negative size); the other slots
        // are cleared.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetMeshes(Mesh[] meshes, int size);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetMeshes(Mesh[] meshes);

        public void SetActiveVertexStreams(List<ParticleSystemVertexStream> streams) { SetActiveVertexStreamsInternal(streams); }
        public void GetActiveVertexStreams(List<ParticleSystemVertexStream> streams) { GetActiveVertexStreamsInternal(streams); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_pivot(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_pivot(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int Internal_GetMeshCount();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetActiveVertexStreamsInternal(List<ParticleSystemVertexStream> streams);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetActiveVertexStreamsInternal(List<ParticleSystemVertexStream> streams);
    }
}
