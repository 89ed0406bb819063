using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // Rendering the scene around the camera into the faces of a cube texture: bit i of the face
    // mask renders face i (+X, -X, +Y, -Y, +Z, -Z), 63 all six.
    public sealed partial class Camera
    {
        public bool RenderToCubemap(Cubemap cubemap) { return Internal_RenderToCubemapTexture(cubemap, 63); }
        public bool RenderToCubemap(Cubemap cubemap, int faceMask) { return Internal_RenderToCubemapTexture(cubemap, faceMask); }
        public bool RenderToCubemap(RenderTexture cubemap) { return Internal_RenderToCubemapRT(cubemap, 63); }
        public bool RenderToCubemap(RenderTexture cubemap, int faceMask) { return Internal_RenderToCubemapRT(cubemap, faceMask); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool Internal_RenderToCubemapRT(RenderTexture cubemap, int faceMask);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool Internal_RenderToCubemapTexture(Cubemap cubemap, int faceMask);
    }
}
