using MorixEngine;

namespace Morix.Tests
{
    // Scripts rendering cameras the test made into cube textures: the call's outcome and answer.
    public static class CameraScripts
    {
        public static string RenderToRenderTexture(Camera camera, RenderTexture texture)
        {
            bool rendered = false;
            string outcome = Outcome.Of(() => rendered = camera.RenderToCubemap(texture));
            return outcome + " " + rendered;
        }

        public static string RenderToCubemap(Camera camera, Cubemap cubemap, int faceMask)
        {
            bool rendered = false;
            string outcome = Outcome.Of(() => rendered = camera.RenderToCubemap(cubemap, faceMask));
            return outcome + " " + rendered;
        }
    }
}
