using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // The camera's render-texture side: its target and the texture it draws into now.
    public sealed partial class Camera
    {
        public extern RenderTexture targetTexture { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern RenderTexture activeTexture { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
