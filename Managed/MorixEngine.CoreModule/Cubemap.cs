namespace MorixEngine
{
    // A cube texture: six square faces of one size, format and mip chain.
    public class Cubemap : Texture
    {
    }
}
