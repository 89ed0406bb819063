using System.Runtime.CompilerServices;

namespace MorixEngine.Rendering
{
    // Temporary render textures a command buffer takes from the pool while it runs, found by
    // their property name until released (or until the run is over), and mips of render textures.
    public sealed partial class CommandBuffer
    {
        public void GenerateMips(RenderTexture rt) { Internal_GenerateMips(rt); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_GenerateMips(RenderTexture rt);
        public void GetTemporaryRT(int nameID, int width, int height) { GetTemporaryRT(nameID, width, height, 0, FilterMode.Point, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 1, false, RenderTextureMemoryless.None, false); }
        public void GetTemporaryRT(int nameID, int width, int height, int depthBuffer) { GetTemporaryRT(nameID, width, height, depthBuffer, FilterMode.Point, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 1, false, RenderTextureMemoryless.None, false); }
        public void GetTemporaryRT(int nameID, int width, int height, int depthBuffer, FilterMode filter) { GetTemporaryRT(nameID, width, height, depthBuffer, filter, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 1, false, RenderTextureMemoryless.None, false); }
        public void GetTemporaryRT(int nameID, int width, int height, int depthBuffer, FilterMode filter, RenderTextureFormat format) { GetTemporaryRT(nameID, width, height, depthBuffer, filter, format, RenderTextureReadWrite.Default, 1, false, RenderTextureMemoryless.None, false); }
        public void GetTemporaryRT(int nameID, int width, int height, int depthBuffer, FilterMode filter, RenderTextureFormat format, RenderTextureReadWrite readWrite) { GetTemporaryRT(nameID, width, height, depthBuffer, filter, format, readWrite, 1, false, RenderTextureMemoryless.None, false); }
        public void GetTemporaryRT(int nameID, int width, int height, int depthBuffer, FilterMode filter, RenderTextureFormat format, RenderTextureReadWrite readWrite, int antiAliasing) { GetTemporaryRT(nameID, width, height, depthBuffer, filter, format, readWrite, antiAliasing, false, RenderTextureMemoryless.None, false); }
        public void GetTemporaryRT(int nameID, int width, int height, int depthBuffer, FilterMode filter, RenderTextureFormat format, RenderTextureReadWrite readWrite, int antiAliasing, bool enableRandomWrite) { GetTemporaryRT(nameID, width, height, depthBuffer, filter, format, readWrite, antiAliasing, enableRandomWrite, RenderTextureMemoryless.None, false); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void GetTemporaryRT(int nameID, int width, int height, int depthBuffer, FilterMode filter, RenderTextureFormat format, RenderTextureReadWrite readWrite, int antiAliasing, bool enableRandomWrite, RenderTextureMemoryless memorylessMode, bool useDynamicScale);
        public void GetTemporaryRT(int nameID, RenderTextureDescriptor desc) { GetTemporaryRT(nameID, desc, FilterMode.Point); }
        public void GetTemporaryRT(int nameID, RenderTextureDescriptor desc, FilterMode filter) { INTERNAL_CALL_GetTemporaryRT(this, nameID, ref desc, filter); }
        public void GetTemporaryRTArray(int nameID, int width, int height, int slices) { GetTemporaryRTArray(nameID, width, height, slices, 0, FilterMode.Point, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 1, false, false); }
        public void GetTemporaryRTArray(int nameID, int width, int height, int slices, int depthBuffer, FilterMode filter, RenderTextureFormat format) { GetTemporaryRTArray(nameID, width, height, slices, depthBuffer, filter, format, RenderTextureReadWrite.Default, 1, false, false); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void GetTemporaryRTArray(int nameID, int width, int height, int slices, int depthBuffer, FilterMode filter, RenderTextureFormat format, RenderTextureReadWrite readWrite, int antiAliasing, bool enableRandomWrite, bool useDynamicScale);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetTemporaryRT(CommandBuffer self, int nameID, ref RenderTextureDescriptor desc, FilterMode filter);
    }
}
