using MorixEngine;
using MorixEngine.Rendering;

namespace Morix.Benchmarks
{
    // A script whose Update does the least a script does: the dispatch is what is timed.
    public class UpdateScript : MonoBehaviour
    {
        int m_Frames;

        void Update()
        {
            ++m_Frames;
        }
    }

    // A script whose OnGUI does nothing: the GUI dispatch is what is timed.
    public class EmptyGUIScript : MonoBehaviour
    {
        void OnGUI() { }
    }

    // A script class of 40 methods: callbacks, messages and plain methods, for the method table's build.
    public class ManyMethods : MonoBehaviour
    {
        void Update() { }
        void LateUpdate() { }
        void FixedUpdate() { }
        void Awake() { }
        void Start() { }
        void OnEnable() { }
        void OnDisable() { }
        void OnDestroy() { }
        void OnGUI() { }
        void OnValidate() { }
        void OnTransformParentChanged() { }
        void OnTransformChildrenChanged() { }
        void OnApplicationPause(bool paused) { }
        void OnApplicationQuit() { }
        public void Method00() { }
        public void Method01() { }
        public void Method02() { }
        public void Method03() { }
        public void Method04() { }
        public void Method05() { }
        public void Method06() { }
        public void Method07() { }
        public void Method08() { }
        public void Method09() { }
        public void Method10() { }
        public void Method11() { }
        public void Method12() { }
        public void Method13() { }
        public void Method14() { }
        public void Method15() { }
        public void Method16() { }
        public void Method17() { }
        public void Method18() { }
        public void Method19() { }
        public void Method20() { }
        public void Method21() { }
        public void Method22() { }
        public void Method23() { }
        public void Method24() { }
        public void Method25() { }
    }

    // The receiver of the message benchmark; the send's lookup and call are what is timed.
    public class MessageTarget : MonoBehaviour
    {
        int m_Count;

        void Ping()
        {
            ++m_Count;
        }
    }

    // The script the component-query benchmarks look for.
    public class QueriedScript : MonoBehaviour
    {
    }

    public static class BenchmarkLists
    {
        public static System.Collections.Generic.List<Transform> TransformList(int capacity)
        {
            return new System.Collections.Generic.List<Transform>(capacity);
        }
    }

    // A script setting a float of a property block over and over.
    public static class PropertyBlockLoops
    {
        static readonly MaterialPropertyBlock s_Block = new MaterialPropertyBlock();

        public static void SetFloats(int nameID, int count)
        {
            MaterialPropertyBlock block = s_Block;
            for (int i = 0; i < count; ++i)
                block.SetFloat(nameID, i);
        }
    }
    // One command buffer of SetGlobalFloat commands, run at once by Graphics.ExecuteCommandBuffer
    // again and again.
    public static class CommandBufferLoops
    {
        static CommandBuffer s_Buffer;

        public static void Record(int firstNameID, int commands)
        {
            if (s_Buffer != null)
                s_Buffer.Release();
            s_Buffer = new CommandBuffer();
            for (int i = 0; i < commands; ++i)
                s_Buffer.SetGlobalFloat(firstNameID + (i & 63), i);
        }

        public static void Execute(int times)
        {
            CommandBuffer buffer = s_Buffer;
            for (int i = 0; i < times; ++i)
                Graphics.ExecuteCommandBuffer(buffer);
        }

        public static void Release()
        {
            if (s_Buffer != null)
                s_Buffer.Release();
            s_Buffer = null;
        }
    }
}

namespace Morix.Benchmarks
{
    // A script filter whose body does nothing: the block's way to the script and back is timed.
    public class EmptyAudioFilter : MonoBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels) { }
    }
}
