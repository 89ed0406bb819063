// Scripts of the webcam texture's internal-call tests: each drives WebCamTexture as a game does
// and answers what it saw as text ("exception <type> [<message>]" for a throw).
using System;
using System.Text;
using MorixEngine;
using Object = MorixEngine.Object;

namespace Morix.AudioTests
{
    public static class WebCamScripts
    {
        static WebCamTexture s_Camera;

        static string Try(Func<string> action)
        {
            try
            {
                return action();
            }
            catch (Exception e)
            {
                return "exception " + e.GetType().FullName + " [" + e.Message + "]";
            }
        }

        static string Text(Color32 c) { return c.r + " " + c.g + " " + c.b + " " + c.a; }
        static string Text(Color c) { return Text((Color32)c); }

        // The device list, then the name a texture made without one reads.
        public static string Devices(string unused)
        {
            var text = new StringBuilder();
            foreach (WebCamDevice device in WebCamTexture.devices)
                text.Append(device.name).Append(device.isFrontFacing ? " 1" : " 0").Append('\n');
            text.Append("default ").Append(new WebCamTexture().deviceName);
            return text.ToString();
        }

        // A texture for the named camera at 320 x 240, 30 a second; its pixel calls before it
        // plays, then its state once playing.
        public static string Open(string name)
        {
            s_Camera = new WebCamTexture(name, 320, 240, 30);
            var text = new StringBuilder();
            text.Append("idle pixel ").Append(Text(s_Camera.GetPixel(1, 1))).Append('\n');
            Color32[] idle = s_Camera.GetPixels32();
            text.Append("idle pixels32 ").Append(idle == null ? "null" : idle.Length.ToString()).Append('\n');
            s_Camera.requestedFPS = 15.5f;
            text.Append("fps ").Append(s_Camera.requestedFPS.ToString(System.Globalization.CultureInfo.InvariantCulture)).Append('\n');
            s_Camera.Play();
            text.Append("playing ").Append(s_Camera.isPlaying).Append('\n');
            text.Append("size ").Append(s_Camera.requestedWidth).Append(' ').Append(s_Camera.requestedHeight).Append('\n');
            text.Append("name ").Append(s_Camera.deviceName).Append('\n');
            text.Append("rotation ").Append(s_Camera.videoRotationAngle).Append(" mirrored ").Append(s_Camera.videoVerticallyMirrored);
            return text.ToString();
        }

        // The playing texture's pixels read four ways; "x y" names the pixel.
        public static string Pixels(string at)
        {
            string[] parts = at.Split(' ');
            int x = int.Parse(parts[0]), y = int.Parse(parts[1]);
            var text = new StringBuilder();
            text.Append("updated ").Append(s_Camera.didUpdateThisFrame).Append('\n');
            text.Append("pixel ").Append(Text(s_Camera.GetPixel(x, y))).Append('\n');
            Color[] block = s_Camera.GetPixels(x, y, 2, 1);
            text.Append("block ").Append(Text(block[0])).Append(", ").Append(Text(block[1])).Append('\n');
            Color32[] all = s_Camera.GetPixels32();
            text.Append("pixels32 ").Append(all.Length).Append(' ').Append(Text(all[y * 320 + x])).Append('\n');
            Color32[] given = new Color32[320 * 240];
            text.Append("into given ").Append(ReferenceEquals(s_Camera.GetPixels32(given), given)).Append('\n');
            text.Append("wrong length ").Append(s_Camera.GetPixels32(new Color32[5]) == null).Append('\n');
            text.Append("overflow ").Append(s_Camera.GetPixels(0, 0, 65536, 65536) == null);
            return text.ToString();
        }

        // Stop, then every call on the texture once it is destroyed.
        public static string StopAndDestroy(string unused)
        {
            s_Camera.Stop();
            string stopped = "stopped " + s_Camera.isPlaying;
            WebCamTexture gone = s_Camera;
            Object.DestroyImmediate(gone);
            s_Camera = null;
            return stopped + "\n" + Try(() => { gone.Play(); return "ok"; }) + "\n" + Try(() => gone.deviceName) + "\n" +
                   Try(() => gone.GetPixels32().Length.ToString());
        }
    }
}
