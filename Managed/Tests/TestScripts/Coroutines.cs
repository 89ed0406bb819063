using System;
using System.Collections;
using MorixEngine;

// Coroutines of every yield kind; each step writes an entry to the script log.
public class CoroutineRecorder : MonoBehaviour
{
    public IEnumerator YieldNull()
    {
        ScriptLog.Add("null:0");
        yield return null;
        ScriptLog.Add("null:1");
    }

    public IEnumerator WaitSeconds(float seconds)
    {
        ScriptLog.Add("seconds:0");
        yield return new WaitForSeconds(seconds);
        ScriptLog.Add("seconds:1");
    }

    public IEnumerator WaitFixed()
    {
        ScriptLog.Add("fixed:0");
        yield return new WaitForFixedUpdate();
        ScriptLog.Add("fixed:1");
    }

    public IEnumerator WaitEnd()
    {
        ScriptLog.Add("end:0");
        yield return new WaitForEndOfFrame();
        ScriptLog.Add("end:1");
    }

    public IEnumerator Outer()
    {
        ScriptLog.Add("outer:0");
        yield return Inner();
        ScriptLog.Add("outer:1");
    }

    public IEnumerator Inner()
    {
        ScriptLog.Add("inner:0");
        yield return null;
        ScriptLog.Add("inner:1");
    }

    public IEnumerator OuterOfImmediate()
    {
        ScriptLog.Add("outer:0");
        yield return Immediate();
        ScriptLog.Add("outer:1");
    }

    IEnumerator Immediate()
    {
        ScriptLog.Add("immediate");
        yield break;
    }

    public IEnumerator Finishes()
    {
        ScriptLog.Add("finishes");
        yield break;
    }

    static bool s_Throw = true;

    public IEnumerator Throws()
    {
        ScriptLog.Add("throws");
        if (s_Throw)
            throw new InvalidOperationException("first step");
        yield break;
    }

    public IEnumerator Forever()
    {
        while (true)
        {
            ScriptLog.Add("forever");
            yield return null;
        }
    }

    public IEnumerator WaitForCoroutine(Coroutine other)
    {
        ScriptLog.Add("waiter:0");
        yield return other;
        ScriptLog.Add("waiter:1");
    }

    public IEnumerator WaitForOperation(AsyncOperation operation)
    {
        ScriptLog.Add("operation:0");
        yield return operation;
        ScriptLog.Add("operation:1");
    }

    public IEnumerator DestroysOwner()
    {
        ScriptLog.Add("destroys:0");
        ScriptHooks.DestroyImmediate(this);
        yield return null;
        ScriptLog.Add("destroys:1");
    }

    public IEnumerator YieldsValue()
    {
        ScriptLog.Add("value:0");
        yield return 5;
        ScriptLog.Add("value:1");
    }
}

// Start as a coroutine: it runs from the delayed start call.
public class StartCoroutineScript : MonoBehaviour
{
    IEnumerator Start()
    {
        ScriptLog.Add("start:0");
        yield return null;
        ScriptLog.Add("start:1");
    }
}
