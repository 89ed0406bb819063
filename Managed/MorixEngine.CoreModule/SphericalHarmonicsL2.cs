using System.Runtime.CompilerServices;

namespace MorixEngine.Rendering
{
    // Second-order spherical harmonics of a colour: nine coefficients of red, then nine of
    // green, then nine of blue, laid out as the engine holds them.
    public struct SphericalHarmonicsL2
    {
        // Read and written through the indexer only.
#pragma warning disable 169, 649
        float shr0, shr1, shr2, shr3, shr4, shr5, shr6, shr7, shr8;
        float shg0, shg1, shg2, shg3, shg4, shg5, shg6, shg7, shg8;
        float shb0, shb1, shb2, shb3, shb4, shb5, shb6, shb7, shb8;
#pragma warning restore 169, 649

        // Channel 0 red, 1 green, 2 blue; coefficient 0 to 8.
        public unsafe float this[int rgb, int coefficient]
        {
            get
            {
                int index = rgb * 9 + coefficient;
                if (rgb < 0 || rgb > 2 || coefficient < 0 || coefficient > 8)
                    throw new System.IndexOutOfRangeException("Invalid index!");
                fixed (float* first = &shr0)
                    return first[index];
            }
            set
            {
                int index = rgb * 9 + coefficient;
                if (rgb < 0 || rgb > 2 || coefficient < 0 || coefficient > 8)
                    throw new System.IndexOutOfRangeException("Invalid index!");
                fixed (float* first = &shr0)
                    first[index] = value;
            }
        }

        public void Clear() { INTERNAL_CALL_ClearInternal(ref this); }

        // The colour's red, green and blue onto each channel's constant term.
        public void AddAmbientLight(Color color) { INTERNAL_CALL_AddAmbientLightInternal(ref color, ref this); }

        // A light of the colour times the intensity arriving from the direction (a unit vector).
        public void AddDirectionalLight(Vector3 direction, Color color, float intensity)
        {
            Color scaled = new Color(color.r * intensity, color.g * intensity, color.b * intensity, color.a * intensity);
            INTERNAL_CALL_AddDirectionalLightInternal(ref direction, ref scaled, ref this);
        }

        // The probe's colour in each direction (alpha 1), into the result of the same index.
        public void Evaluate(Vector3[] directions, Color[] results) { Evaluate(ref this, directions, results); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ClearInternal(ref SphericalHarmonicsL2 probe);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AddAmbientLightInternal(ref Color color, ref SphericalHarmonicsL2 probe);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AddDirectionalLightInternal(ref Vector3 direction, ref Color color, ref SphericalHarmonicsL2 probe);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Evaluate(ref SphericalHarmonicsL2 probe, Vector3[] directions, Color[] results);
    }
}
