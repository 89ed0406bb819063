using System.Runtime.InteropServices;

namespace MorixEngine
{
    // A render texture whose contents a material's shader draws, over update zones, once, every
    // frame or on request.
    public class CustomRenderTexture : RenderTexture
    {
    }

    // One update zone, byte for byte the engine's own record (36 bytes, the last three padding).
    [StructLayout(LayoutKind.Sequential)]
    public struct CustomRenderTextureUpdateZone
    {
        public Vector3 updateZoneCenter;
        public Vector3 updateZoneSize;
        public float rotation;
        public int passIndex;
        [MarshalAs(UnmanagedType.U1)]
        public bool needSwap;
    }
}
