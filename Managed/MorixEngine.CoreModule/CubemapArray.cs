namespace MorixEngine
{
    // An array of cube textures of one face size, format and mip chain, sampled as one.
    public class CubemapArray : Texture
    {
    }
}
