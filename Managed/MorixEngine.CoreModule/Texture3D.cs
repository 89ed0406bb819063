namespace MorixEngine
{
    // A volume texture: width x height x depth texels of one uncompressed format.
    public class Texture3D : Texture
    {
    }
}
