using System.Collections;
using System.Text;
using MorixEngine;

// Script methods that remote procedure calls reach; each writes what it received to the script
// log, values in round-trip form.
public class RPCTarget : MonoBehaviour
{
    public static string V(Vector3 v) { return "(" + v.x.ToString("R") + "," + v.y.ToString("R") + "," + v.z.ToString("R") + ")"; }
    public static string Q(Quaternion q)
    {
        return "(" + q.x.ToString("R") + "," + q.y.ToString("R") + "," + q.z.ToString("R") + "," + q.w.ToString("R") + ")";
    }
    public static string Info(NetworkMessageInfo info)
    {
        return "ts=" + info.timestamp.ToString("R") + " sender=" + info.sender + " view=" + info.networkView;
    }

    [RPC] void TakeBool(bool value) { ScriptLog.Add("bool:" + value); }
    [RPC] void TakeInt(int value) { ScriptLog.Add("int:" + value); }
    [RPC] void TakeIntInfo(int value, NetworkMessageInfo info) { ScriptLog.Add("intinfo:" + value + " " + Info(info)); }
    [RPC] void TakeInfo(NetworkMessageInfo info) { ScriptLog.Add("info:" + Info(info)); }
    [RPC] void TakeFloat(float value) { ScriptLog.Add("float:" + value.ToString("R")); }
    [RPC] void TakeString(string value)
    {
        ScriptLog.Add("string:" + (value == null ? "null" : value.Length + ":" + (value.Length > 12 ? value.Substring(0, 12) : value)));
    }
    [RPC] void TakePlayer(NetworkPlayer value) { ScriptLog.Add("player:" + value); }
    [RPC] void TakeViewID(NetworkViewID value) { ScriptLog.Add("view:" + value); }
    [RPC] void TakeVector3(Vector3 value) { ScriptLog.Add("vector3:" + V(value)); }
    [RPC] void TakeQuaternion(Quaternion value) { ScriptLog.Add("quaternion:" + Q(value)); }
    [RPC] void TakeMix(int a, float b, Vector3 c) { ScriptLog.Add("mix:" + a + "," + b.ToString("R") + "," + V(c)); }
    [RPC] void TakeArrays(bool[] a, byte[] b, int[] c, float[] d, NetworkPlayer[] e, NetworkViewID[] f, Vector3[] g, Quaternion[] h)
    {
        StringBuilder text = new StringBuilder("arrays:");
        foreach (bool x in a) text.Append(x ? "T" : "F");
        text.Append("|");
        foreach (byte x in b) text.Append(x).Append(' ');
        text.Append("|");
        foreach (int x in c) text.Append(x).Append(' ');
        text.Append("|");
        foreach (float x in d) text.Append(x.ToString("R")).Append(' ');
        text.Append("|");
        foreach (NetworkPlayer x in e) text.Append(x).Append(' ');
        text.Append("|");
        foreach (NetworkViewID x in f) text.Append(x).Append(';');
        text.Append("|");
        foreach (Vector3 x in g) text.Append(V(x));
        text.Append("|");
        foreach (Quaternion x in h) text.Append(Q(x));
        ScriptLog.Add(text.ToString());
    }
    [RPC] void TakeInts(int[] values) { ScriptLog.Add("ints:" + values.Length); }
    [RPC] void TakeStrings(string[] values) { ScriptLog.Add("strings"); }
    [RPC] void TakeDouble(double value) { ScriptLog.Add("double"); }
    [RPC] void TakeByte(byte value) { ScriptLog.Add("byte"); }
    [RPC] void Throws(int value)
    {
        ScriptLog.Add("throws:" + value);
        throw new System.InvalidOperationException("thrown by the call");
    }
    [RPC] IEnumerator Later(int value)
    {
        ScriptLog.Add("later:" + value);
        yield return null;
        ScriptLog.Add("resumed");
    }
    void NotMarked(int value) { ScriptLog.Add("unmarked"); }
    // Which copy of the object ran the call, with what, from whom and whether it was stamped.
    [RPC] void Tagged(int value, NetworkMessageInfo info)
    {
        ScriptLog.Add(gameObject.name + ":" + value + ":" + info.sender + ":" + (info.timestamp >= 0 ? "stamped" : "unstamped"));
    }
}

// A second script declaring some of the same methods.
public class RPCSecondTarget : MonoBehaviour
{
    [RPC] void TakeInt(int value) { ScriptLog.Add("second-int:" + value); }
    [RPC] void Throws(int value) { ScriptLog.Add("second-throws:" + value); }
    [RPC] void TakeFloat(string value) { ScriptLog.Add("second-float"); }
    [RPC] void OnlyHere(int value) { ScriptLog.Add("only-here:" + value); }
}

// One that declares TakeInt without the attribute.
public class RPCUnmarkedTarget : MonoBehaviour
{
    void TakeInt(int value) { ScriptLog.Add("unmarked-int"); }
}

public class RPCInstantiated : MonoBehaviour
{
    void OnNetworkInstantiate(NetworkMessageInfo info) { ScriptLog.Add("instantiated:" + gameObject.name + " " + RPCTarget.Info(info)); }
}

// Argument arrays as a script's call hands them over.
public static class RPCArguments
{
    // An array that is not of objects, as native code might hand one over.
    public static int[] NotObjects() { return new int[] { 5 }; }
    public static object[] One(int value) { return new object[] { value }; }
    // A script's own "Tagged" call through the view, and its removal of a player's buffered calls.
    public static void SendTagged(NetworkView view, int mode, int value) { view.RPC("Tagged", (RPCMode)mode, value); }
    public static void RemovePlayersCalls(int index) { Network.RemoveRPCs(new NetworkPlayer(index)); }

    public static object[] Make(string which)
    {
        switch (which)
        {
            case "none": return null;
            case "bool": return new object[] { true };
            case "int": return new object[] { -123456789 };
            case "float": return new object[] { 2.5f };
            case "floatForInt": return new object[] { 2.5f };
            case "twoInts": return new object[] { 1, 2 };
            case "mixTwo": return new object[] { 7, 0.125f };
            case "null": return new object[] { null };
            case "string": return new object[] { "h\u00e9llo" };
            case "longString": return new object[] { new string('x', 5000) };
            case "player": return new object[] { new NetworkPlayer(3) };
            case "vector3": return new object[] { new Vector3(1.5f, -2f, 3.25f) };
            case "quaternion": return new object[] { new Quaternion(0.5f, -0.5f, 0.25f, 0.75f) };
            case "mix": return new object[] { 7, 0.125f, new Vector3(1f, 2f, 3f) };
            case "ints": return new object[] { new int[] { 1, -2, 3 } };
            case "strings": return new object[] { new string[] { "a" } };
            case "double": return new object[] { 1.0 };
            case "byte": return new object[] { (byte)1 };
            case "arrays":
                return new object[] {
                    new bool[] { true, false, true }, new byte[] { 0, 255 }, new int[] { 1, -2, 3 }, new float[] { 0.5f },
                    new NetworkPlayer[] { new NetworkPlayer(1), new NetworkPlayer(-1) }, new NetworkViewID[] { NetworkViewID.unassigned },
                    new Vector3[] { new Vector3(1f, 2f, 3f) }, new Quaternion[] { new Quaternion(0f, 0f, 0f, 1f), new Quaternion(1f, 0f, 0f, 0f) } };
        }
        return null;
    }
}

// A script a network view observes: its state passes through "OnSerializeNetworkView", and each
// pass logs its direction, the values after the pass and the message info it was given (the
// view ID without spaces: the log's entries are space-separated).
public class StateTarget : MonoBehaviour
{
    public int count;
    public float speed;
    public Vector3 place;
    public Quaternion turn = Quaternion.identity;
    public bool flag;
    public string label = "";

    // The last stream a pass handed over, kept past its call.
    public static BitStream kept;

    void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
    {
        kept = stream;
        stream.Serialize(ref count);
        stream.Serialize(ref speed);
        stream.Serialize(ref place);
        stream.Serialize(ref turn);
        stream.Serialize(ref flag);
        stream.Serialize(ref label);
        ScriptLog.Add((stream.isWriting ? "write:" : "read:") + name + ":" + count + ":" + speed.ToString("R") + ":" + RPCTarget.V(place) + ":"
                      + RPCTarget.Q(turn) + ":" + flag + ":" + label + ":" + (info.timestamp < 0 ? "unstamped" : "stamped") + ":" + info.sender
                      + ":" + info.networkView.ToString().Replace(" ", ""));
    }

    // What using the kept stream throws, "none" when nothing.
    public static string UseKept()
    {
        try
        {
            int value = 1;
            kept.Serialize(ref value);
            return "none";
        }
        catch (System.Exception exception)
        {
            return exception.GetType().Name + ":" + exception.Message;
        }
    }

    // From the tests: the place is (x, 2x, -x) and the turn (0.5, -0.5, 0.25, x).
    public static void Put(StateTarget target, int count, float speed, float x, bool flag, string label)
    {
        target.count = count;
        target.speed = speed;
        target.place = new Vector3(x, 2f * x, -x);
        target.turn = new Quaternion(0.5f, -0.5f, 0.25f, x);
        target.flag = flag;
        target.label = label;
    }
}
