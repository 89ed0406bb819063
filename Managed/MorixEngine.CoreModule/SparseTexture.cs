namespace MorixEngine
{
    // A 2D texture whose tiles are made resident on the device one at a time.
    public class SparseTexture : Texture
    {
    }
}
