using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // When a custom render texture is initialised or updated: once after it loads (and again when
    // a change reschedules it), every frame, or only when a script asks.
    public enum CustomRenderTextureUpdateMode
    {
        Once = 0,
        EveryFrame = 1,
        OnRequest = 2,
    }

    // What initialisation draws: the colour (times the texture when one is set), or a material.
    public enum CustomRenderTextureInitializationSource
    {
        ColorAndTexture = 0,
        FromMaterial = 1,
    }

    // The units of the update zones' centres and sizes: fractions of the texture, or texels.
    public enum CustomRenderTextureUpdateZoneSpace
    {
        Normalized = 0,
        Pixels = 1,
    }

    // A render texture whose contents a material's shader draws, over update zones, once, every
    // frame or on request. Initialize and Update ask for the work of the next frame.
    public class CustomRenderTexture : RenderTexture
    {
        public CustomRenderTexture(int width, int height, RenderTextureFormat format, RenderTextureReadWrite readWrite)
        {
            Internal_CreateCustomRenderTexture(this, readWrite);
            this.width = width;
            this.height = height;
            this.format = format;
        }

        public CustomRenderTexture(int width, int height, RenderTextureFormat format) : this(width, height, format, RenderTextureReadWrite.Default)
        {
        }

        public CustomRenderTexture(int width, int height) : this(width, height, RenderTextureFormat.Default, RenderTextureReadWrite.Default)
        {
        }

        // The material whose pass draws the updates.
        public extern Material material { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Material initializationMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Texture initializationTexture { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern CustomRenderTextureUpdateMode updateMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern CustomRenderTextureUpdateMode initializationMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern CustomRenderTextureInitializationSource initializationSource { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern CustomRenderTextureUpdateZoneSpace updateZoneSpace { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // The update material's pass used by zones whose own pass is -1.
        public extern int shaderPass { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Bit i updates cube face i.
        public extern uint cubemapFaceMask { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // A second buffer, so that the update pass can read the previous contents.
        public extern bool doubleBuffered { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Zones that cross an edge are drawn again on the opposite side.
        public extern bool wrapUpdateZones { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Color initializationColor
        {
            get
            {
                Color color;
                INTERNAL_get_initializationColor(out color);
                return color;
            }
            set { INTERNAL_set_initializationColor(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Initialize();

        public void Update() { Update(1); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Update(int count);

        // Back to one zone covering the whole texture.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ClearUpdateZones();

        public void SetUpdateZones(CustomRenderTextureUpdateZone[] updateZones) { SetUpdateZonesInternal(updateZones); }

        // Fills the list with the zones in their stored order (and space).
        public void GetUpdateZones(List<CustomRenderTextureUpdateZone> updateZones) { GetUpdateZonesInternal(updateZones); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateCustomRenderTexture(CustomRenderTexture rt, RenderTextureReadWrite readWrite);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_initializationColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_initializationColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetUpdateZonesInternal(CustomRenderTextureUpdateZone[] updateZones);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetUpdateZonesInternal(List<CustomRenderTextureUpdateZone> updateZones);
    }

    // One update zone, byte for byte the engine's own record (36 bytes, the last three padding).
    [StructLayout(LayoutKind.Sequential)]
    public struct CustomRenderTextureUpdateZone
    {
        public Vector3 updateZoneCenter;
        public Vector3 updateZoneSize;
        // About the centre, within x and y; handed to the shader as it is.
        public float rotation;
        // -1: the texture's shader pass.
        public int passIndex;
        // The second buffer is copied back before this zone is drawn.
        [MarshalAs(UnmanagedType.U1)]
        public bool needSwap;
    }
}
