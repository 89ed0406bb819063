using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // A grid of interpolated light probes over large renderers. Changing a setting makes the
    // volume rebuild its grid on its next update; setting a value it already has does not.
    public sealed class LightProbeProxyVolume : Behaviour
    {
        public enum BoundingBoxMode { AutomaticLocal = 0, AutomaticWorld = 1, Custom = 2 }
        public enum ResolutionMode { Automatic = 0, Custom = 1 }
        public enum ProbePositionMode { CellCorner = 0, CellCenter = 1 }
        public enum RefreshMode { Automatic = 0, EveryFrame = 1, ViaScripting = 2 }

        public extern BoundingBoxMode boundingBoxMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern ResolutionMode resolutionMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern RefreshMode refreshMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern ProbePositionMode probePositionMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int gridResolutionX { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int gridResolutionY { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int gridResolutionZ { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float probeDensity { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Vector3 sizeCustom
        {
            get { Vector3 value; INTERNAL_get_sizeCustom(out value); return value; }
            set { INTERNAL_set_sizeCustom(ref value); }
        }
        public Vector3 originCustom
        {
            get { Vector3 value; INTERNAL_get_originCustom(out value); return value; }
            set { INTERNAL_set_originCustom(ref value); }
        }
        // The world bounds the volume last computed.
        public Bounds boundsGlobal
        {
            get { Bounds value; INTERNAL_get_boundsGlobal(out value); return value; }
        }

        // Rebuilds the grid on the volume's next update.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Update();

        // The device can hold the volumes' textures and the active graphics tier enables them.
        public static extern bool isFeatureSupported { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_sizeCustom(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_sizeCustom(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_originCustom(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_originCustom(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_boundsGlobal(out Bounds value);
    }
}
