using System;
using System.Runtime.CompilerServices;

namespace MorixEngine.Rendering
{
    // The colour gamut the output is shown in.
    public enum ColorGamut
    {
        sRGB = 0,
        Rec709 = 1,
        Rec2020 = 2,
        DisplayP3 = 3,
        HDR10 = 4,
        DolbyHDR = 5,
    }
}

namespace MorixEngine
{
    // Random-write targets that pixel shaders write into while they draw, the blit with one
    // texture coordinate per tap, and the output's colour gamut.
    public sealed partial class Graphics
    {
        public static extern MorixEngine.Rendering.ColorGamut activeColorGamut
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Binds the render texture (it must have random write enabled; null clears the slot) at
        // the index, until ClearRandomWriteTargets.
        public static void SetRandomWriteTarget(int index, RenderTexture uav) { Internal_SetRandomWriteTargetRT(index, uav); }

        // Binds the buffer at the index; an append or counter buffer's counter starts again
        // from 0 unless it is preserved.
        public static void SetRandomWriteTarget(int index, ComputeBuffer uav, bool preserveCounterValue = false)
        {
            if (uav == null)
                throw new ArgumentNullException("uav");
            Internal_SetRandomWriteTargetBuffer(index, uav, preserveCounterValue);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearRandomWriteTargets();

        // Copies the source through every pass of the material, sampling it once per offset
        // (in pixels) through the texture coordinate of that tap.
        public static void BlitMultiTap(Texture source, RenderTexture dest, Material mat, params Vector2[] offsets)
        {
            Internal_BlitMultiTap(source, dest, mat, offsets);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetRandomWriteTargetRT(int index, RenderTexture uav);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetRandomWriteTargetBuffer(int index, ComputeBuffer uav, bool preserveCounterValue);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_BlitMultiTap(Texture source, RenderTexture dest, Material mat, Vector2[] offsets);
    }
}
