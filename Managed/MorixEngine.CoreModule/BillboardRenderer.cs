using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // Places a billboard asset in the scene, turned toward the camera.
    public sealed class BillboardRenderer : Renderer
    {
        public extern BillboardAsset billboard { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
