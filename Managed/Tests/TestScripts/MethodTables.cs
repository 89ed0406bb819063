using System.Collections;
using MorixEngine;

// Script classes whose callbacks and messages the method table resolves, one case each.

public class TableBase : MonoBehaviour
{
    void Update() { }
    void LateUpdate() { }
}

public class TableDerived : TableBase
{
    void Update() { }
}

public class ParameterFirst : MonoBehaviour
{
    void Update(int frame) { }
    void Update() { }
}

public class StaticCallbacks : MonoBehaviour
{
    static void Update() { }
    void update() { }
}

public class EnumeratorCallbacks : MonoBehaviour
{
    IEnumerator Start() { yield return null; }
    IEnumerator Main() { yield break; }
    IEnumerator Update() { yield return null; }
}

public class RenderImageOneParameter : MonoBehaviour
{
    void OnRenderImage(RenderTexture source) { }
}

public class RenderImageToBase : MonoBehaviour
{
    void OnRenderImage(RenderTexture source, Texture destination) { }
}

public class RenderImageInts : MonoBehaviour
{
    void OnRenderImage(int source, int destination) { }
}

public class RenderImageTextures : MonoBehaviour
{
    void OnRenderImage(Texture source, Texture destination) { }
}

public class NetworkViewThree : MonoBehaviour
{
    void OnSerializeNetworkView(int first, int second, int third) { }
}

public class MessageMethods : MonoBehaviour
{
    void OnTestTransform(Component component) { }
    void OnTransformParentChanged(int unexpected) { }
    void OnTransformChildrenChanged() { }
    void OnTestObject(PlainData data) { }
    void OnTestQuiet() { }
    void OnLevelWasLoaded(int level) { }
    void OnTestFloatMessage(float first, float second) { }
}

public class MessageUnrelated : MonoBehaviour
{
    void OnTestTransform(GameObject unrelated) { }
}

public abstract class AbstractScript : MonoBehaviour
{
}

public class GenericScript<T> : MonoBehaviour
{
}

public class ClosedGeneric : GenericScript<int>
{
}

public class RemoteBase : MonoBehaviour
{
    [RPC]
    void Receive() { }
    [RPC]
    static void StaticReceive() { }
}

public class RemoteDerived : RemoteBase
{
    [RPC]
    void Answer() { }
    void NotRemote() { }
}

[DefaultExecutionOrder(-30)]
public class OrderedScript : MonoBehaviour
{
    void Update() { ScriptLog.Add("OrderedUpdate"); }
}

public class Outer
{
    public class Middle
    {
        public class Inner : MonoBehaviour
        {
        }
    }

    public class Single : MonoBehaviour
    {
    }
}
