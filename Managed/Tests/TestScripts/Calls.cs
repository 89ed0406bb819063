using System.Collections;
using System.Globalization;
using MorixEngine;

// Methods called by name and by message with one argument of any type.
public class ArgumentReceiver : MonoBehaviour
{
    void TakeInt(int value) { ScriptLog.Add("int " + value); }
    void TakeFloat(float value) { ScriptLog.Add("float " + value.ToString(CultureInfo.InvariantCulture)); }
    void TakeDouble(double value) { ScriptLog.Add("double " + value.ToString(CultureInfo.InvariantCulture)); }
    void TakeString(string value) { ScriptLog.Add("string " + value); }
    void TakeTwo(int first, int second) { ScriptLog.Add("two"); }
    void TakeObject(object value) { ScriptLog.Add("object " + value); }
    void TakeData(PlainData value) { ScriptLog.Add("data"); }
    void NoParameters() { ScriptLog.Add("none"); }
    // Two names whose method-name hashes are equal.
    void Method16992() { }
    void Method120989() { }
    IEnumerator Routine(int steps)
    {
        for (int i = 0; i < steps; ++i)
        {
            ScriptLog.Add("routine " + i);
            yield return null;
        }
    }

    void OnTestEnabledOnly(bool value) { ScriptLog.Add("enabledOnly " + value); }
    void OnTestFloatMessage(float value) { ScriptLog.Add("floatMessage " + value.ToString(CultureInfo.InvariantCulture)); }
    void OnLevelWasLoaded(int level) { ScriptLog.Add("level " + level); }
    void OnTestObject(PlainData data) { ScriptLog.Add("objectMessage"); }
    void OnTestTracked() { ScriptLog.Add("tracked"); }
    void OnTransformParentChanged() { ScriptLog.Add("parentChanged"); }
}

public class OtherData
{
}
