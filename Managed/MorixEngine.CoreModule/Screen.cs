using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // A screen mode: size in pixels and refresh rate in Hz (0 when the platform reports none).
    public struct Resolution
    {
        int m_Width;
        int m_Height;
        int m_RefreshRate;

        public int width { get { return m_Width; } set { m_Width = value; } }
        public int height { get { return m_Height; } set { m_Height = value; } }
        public int refreshRate { get { return m_RefreshRate; } set { m_RefreshRate = value; } }

        public override string ToString() { return width + " x " + height + " @ " + refreshRate + "Hz"; }
    }

    public enum ScreenOrientation
    {
        Unknown = 0,
        Portrait = 1,
        PortraitUpsideDown = 2,
        LandscapeLeft = 3,
        LandscapeRight = 4,
        AutoRotation = 5,
        Landscape = 3,
    }

    // The orientations automatic rotation may turn to, as bits.
    internal enum EnabledOrientation
    {
        kAutorotateToPortrait = 1,
        kAutorotateToPortraitUpsideDown = 2,
        kAutorotateToLandscapeLeft = 4,
        kAutorotateToLandscapeRight = 8,
    }

    // The window as a screen: its size and modes. A resolution or full-screen change asked
    // for is applied at the end of the frame.
    public sealed class Screen
    {
        public static extern int width { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int height { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float dpi { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static Resolution currentResolution
        {
            get
            {
                Resolution result;
                INTERNAL_get_currentResolution(out result);
                return result;
            }
        }

        public static extern Resolution[] resolutions { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern bool fullScreen
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern ScreenOrientation orientation
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Seconds; -1 never sleeps, -2 keeps the system's setting.
        public static extern int sleepTimeout
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static bool autorotateToPortrait
        {
            get { return IsOrientationEnabled(EnabledOrientation.kAutorotateToPortrait); }
            set { SetOrientationEnabled(EnabledOrientation.kAutorotateToPortrait, value); }
        }

        public static bool autorotateToPortraitUpsideDown
        {
            get { return IsOrientationEnabled(EnabledOrientation.kAutorotateToPortraitUpsideDown); }
            set { SetOrientationEnabled(EnabledOrientation.kAutorotateToPortraitUpsideDown, value); }
        }

        public static bool autorotateToLandscapeLeft
        {
            get { return IsOrientationEnabled(EnabledOrientation.kAutorotateToLandscapeLeft); }
            set { SetOrientationEnabled(EnabledOrientation.kAutorotateToLandscapeLeft, value); }
        }

        public static bool autorotateToLandscapeRight
        {
            get { return IsOrientationEnabled(EnabledOrientation.kAutorotateToLandscapeRight); }
            set { SetOrientationEnabled(EnabledOrientation.kAutorotateToLandscapeRight, value); }
        }

        // The part of the screen not covered by the system's own display.
        public static Rect safeArea
        {
            get
            {
                Rect result;
                get_safeArea_Injected(out result);
                return result;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetResolution(int width, int height, bool fullscreen, int preferredRefreshRate);
        public static void SetResolution(int width, int height, bool fullscreen) { SetResolution(width, height, fullscreen, 0); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_currentResolution(out Resolution value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool IsOrientationEnabled(EnabledOrientation orientation);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetOrientationEnabled(EnabledOrientation orientation, bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void get_safeArea_Injected(out Rect ret);
    }
}
