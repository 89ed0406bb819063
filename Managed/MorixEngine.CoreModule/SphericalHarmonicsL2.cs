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
    }
}
