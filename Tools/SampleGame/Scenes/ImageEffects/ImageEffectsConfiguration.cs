using System.Collections.Generic;
using MorixEngine;

// What the builder sets on the ImageEffects scenes' scripts.
public static partial class SampleGameConfiguration
{
    // The scale, the offset and the divisor, four numbers each.
    public static void ConfigureImageEffect(SampleImageEffect script, string numbers)
    {
        List<float> values = Numbers(numbers);
        script.scale = new Color(values[0], values[1], values[2], values[3]);
        script.offset = new Color(values[4], values[5], values[6], values[7]);
        script.divisor = new Color(values[8], values[9], values[10], values[11]);
    }
}
