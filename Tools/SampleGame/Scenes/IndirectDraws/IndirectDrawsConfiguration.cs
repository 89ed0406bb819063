using System.Collections.Generic;
using MorixEngine;

// What the builder sets on the IndirectDraws scenes' scripts.
public static partial class SampleGameConfiguration
{
    // numbers: the quad's position and scale, the step, the colour (r, g, b, a) and the released
    // draw's offset.
    public static void ConfigureIndirectDraws(SampleIndirectDraws script, int count, string numbers)
    {
        List<float> n = Numbers(numbers);
        script.count = count;
        script.quadPosition = new Vector3(n[0], n[1], n[2]);
        script.quadScale = n[3];
        script.step = new Vector3(n[4], n[5], n[6]);
        script.color = new Color(n[7], n[8], n[9], n[10]);
        script.releasedOffset = new Vector3(n[11], n[12], n[13]);
    }
}
