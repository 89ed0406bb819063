using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // How a particle system's particles are drawn. The settings are stored as given; none waits
    // for the system's update.
    public sealed partial class ParticleSystemRenderer : Renderer
    {
        public Vector3 pivot
        {
            get { Vector3 value; INTERNAL_get_pivot(out value); return value; }
            set { INTERNAL_set_pivot(ref value); }
        }
        public int meshCount { get { return Internal_GetMeshCount(); } }

        public void SetMeshes(Mesh[] meshes) { SetMeshes(meshes, meshes == null ? 0 : meshes.Length); }

        public void SetActiveVertexStreams(List<ParticleSystemVertexStream> streams) { SetActiveVertexStreamsInternal(streams); }
        public void GetActiveVertexStreams(List<ParticleSystemVertexStream> streams) { GetActiveVertexStreamsInternal(streams); }

    }
}
