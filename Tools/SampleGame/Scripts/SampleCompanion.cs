using MorixEngine;

// A child of the driver with fields of each kind the builder sets.
public class SampleCompanion : MonoBehaviour
{
    public int count;
    public string label;
    public int[] values;
    public SampleDriver driver;

    internal int updates;
    internal bool startedAfterDriverAwake;
    // What the driver sends it through SendMessage.
    internal int lastMessage = -1;

    void Start()
    {
        startedAfterDriverAwake = driver != null && driver.awoke;
        if (driver != null)
            driver.companion = this;
    }

    void Update()
    {
        ++updates;
    }

    void OnSampleMessage(int value)
    {
        lastMessage = value;
    }
}
