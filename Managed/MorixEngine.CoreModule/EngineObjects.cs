using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // The managed twins of the engine's native classes, in the native class tree. A native
    // object is wrapped by the twin of its own class, or of its nearest ancestor that has one.
    public class EditorExtension : Object
    {
    }

    public class NamedObject : EditorExtension
    {
    }

    // Its members are in GameObject.cs.
    public partial class GameObject : EditorExtension
    {
    }

    // Its members are in Component.cs.
    public partial class Component : EditorExtension
    {
    }

    // Its members are in Component.cs.
    public partial class Behaviour : Component
    {
    }

    // The base of script components: every native MonoBehaviour's managed object is an
    // instance of a class derived from it. Its members are in MonoBehaviour.cs.
    public partial class MonoBehaviour : Behaviour
    {
    }

    // Script objects that live outside game objects; natively they are MonoBehaviours too.
    public partial class ScriptableObject : Object
    {
    }

    // Its members are in Transform.cs.
    public partial class Transform : Component
    {
    }

    // Its layout members are in RectTransform.cs.
    public partial class RectTransform : Transform
    {
        public delegate void ReapplyDrivenProperties(RectTransform driven);

        // Raised when the engine asks the drivers of a rectangle's properties to set them again.
        public static event ReapplyDrivenProperties reapplyDrivenProperties;

        static void SendReapplyDrivenProperties(RectTransform driven)
        {
            if (reapplyDrivenProperties != null)
                reapplyDrivenProperties(driven);
        }
    }

    public class GameManager : Object
    {
    }

    public class GlobalGameManager : GameManager
    {
    }

    public class LevelGameManager : GameManager
    {
    }

    // Its script properties are in LightProbes.cs.
    public sealed partial class LightmapSettings : LevelGameManager
    {
    }

    // Where light probes were placed; the player keeps no positions in it (the baked probes
    // are the lightmap settings' light probe set), so they always read as none.
    public sealed class LightProbeGroup : Behaviour
    {
        public extern Vector3[] probePositions
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public class TagManager : GlobalGameManager
    {
    }

    public class BuildSettings : GlobalGameManager
    {
    }

    public class DelayedCallManager : GlobalGameManager
    {
    }

    public class TimeManager : GlobalGameManager
    {
    }

    public class InputManager : GlobalGameManager
    {
    }

    public class MonoManager : GlobalGameManager
    {
    }

    public class RuntimeInitializeOnLoadManager : GlobalGameManager
    {
    }

    // Its script properties are in QualitySettings.cs.
    public partial class QualitySettings : GlobalGameManager
    {
    }

    public class PlayerSettings : GlobalGameManager
    {
    }

    public class PreloadData : NamedObject
    {
    }

    // Partial: its scripting members join it where the bundle bindings are.
    public partial class AssetBundle : NamedObject
    {
    }

    public partial class AssetBundleManifest : NamedObject
    {
    }

    // Its sizes and sampler wrap modes in Texture.cs; its render target in RenderTexture.cs.
    public partial class Texture : NamedObject
    {
    }

    // The screen's lower-resolution back buffer seen as a texture.
    public class LowerResBlitTexture : Texture
    {
    }

    public class TextAsset : NamedObject
    {
        public TextAsset()
        {
            Internal_CreateTextAsset(this);
        }

        // The content up to its first zero byte.
        public extern string text { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // All of the content's bytes.
        public extern byte[] bytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public override string ToString()
        {
            return text;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateTextAsset(TextAsset self);
    }

    public class MonoScript : TextAsset
    {
    }

    // A shader program source file kept as a text asset.
    public class CGProgram : TextAsset
    {
    }

    public class ResourceManager : GlobalGameManager
    {
    }

    public class ScriptMapper : GlobalGameManager
    {
    }

    // The baked occlusion data of one bake, for the scenes it covers.
    public sealed class OcclusionCullingData : NamedObject
    {
    }

    // A scene's fog, ambient light, halo and flare strength, sky and default reflection.
    public sealed partial class RenderSettings : LevelGameManager
    {
    }

    // A camera's own sky material in place of the scene's.
    public sealed partial class Skybox : Behaviour
    {
    }

    // A soft glow of fixed colour and size around its game object.
    internal sealed class Halo : Behaviour
    {
    }

    // Kept for old scenes; it does nothing.
    internal sealed class HaloLayer : Behaviour
    {
    }

    // Projects its material onto the renderers in a frustum at its game object.
    public sealed partial class Projector : Behaviour
    {
    }

    // The sprites of a lens flare.
    public sealed partial class Flare : NamedObject
    {
    }

    // A lens flare at its game object.
    public sealed partial class LensFlare : Behaviour
    {
    }

    // Makes its camera draw lens flares.
    public sealed partial class FlareLayer : Behaviour
    {
    }

    // A screen-space GUI element placed by its transform in viewport units.
    public partial class GUIElement : Behaviour
    {
    }

    // A texture drawn nine-sliced on the screen.
    public sealed partial class GUITexture : GUIElement
    {
    }

    // Makes its camera draw the GUI elements and answers which lies under a point.
    public sealed partial class GUILayer : Behaviour
    {
    }

    // A volume whose surroundings are captured into a cubemap that nearby renderers reflect;
    // its scripting side (ReflectionProbe.cs) names RenderTexture.
    public sealed partial class ReflectionProbe : Behaviour
    {
    }
}

namespace MorixEngine.Rendering
{
    // The project's built-in shaders, tiers, shader defines, pipeline asset and light rules
    // (GraphicsSettings.cs).
    public sealed partial class GraphicsSettings : GlobalGameManager
    {
    }
}
