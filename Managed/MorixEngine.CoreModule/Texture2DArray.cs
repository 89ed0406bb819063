namespace MorixEngine
{
    // An array of equally sized 2D textures, each with its own mip chain, sampled as one.
    public class Texture2DArray : Texture
    {
    }
}
