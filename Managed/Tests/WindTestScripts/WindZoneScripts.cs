using System.Text;
using MorixEngine;
using Morix.Tests;

// Scripts driving wind zones the test made through the module's class.
public static class WindZoneScripts
{
    // Every property as the zone holds it, one line: mode as its number, then the five floats.
    public static string Read(WindZone zone)
    {
        return (int)zone.mode + " " + zone.radius.ToString("R") + " " + zone.windMain.ToString("R") + " " + zone.windTurbulence.ToString("R") + " " +
               zone.windPulseMagnitude.ToString("R") + " " + zone.windPulseFrequency.ToString("R");
    }

    // Writes every property (a mode the enumeration does not name too), then reads them back.
    public static string Write(WindZone zone, int mode, float radius, float main, float turbulence, float magnitude, float frequency)
    {
        zone.mode = (WindZoneMode)mode;
        zone.radius = radius;
        zone.windMain = main;
        zone.windTurbulence = turbulence;
        zone.windPulseMagnitude = magnitude;
        zone.windPulseFrequency = frequency;
        return Read(zone);
    }

    // Each of the twelve calls on the zone, one outcome a line.
    public static string Each(WindZone zone)
    {
        StringBuilder text = new StringBuilder();
        text.AppendLine(Outcome.Value(() => zone.mode));
        text.AppendLine(Outcome.Of(() => zone.mode = WindZoneMode.Spherical));
        text.AppendLine(Outcome.Value(() => zone.radius));
        text.AppendLine(Outcome.Of(() => zone.radius = 1.0f));
        text.AppendLine(Outcome.Value(() => zone.windMain));
        text.AppendLine(Outcome.Of(() => zone.windMain = 1.0f));
        text.AppendLine(Outcome.Value(() => zone.windTurbulence));
        text.AppendLine(Outcome.Of(() => zone.windTurbulence = 1.0f));
        text.AppendLine(Outcome.Value(() => zone.windPulseMagnitude));
        text.AppendLine(Outcome.Of(() => zone.windPulseMagnitude = 1.0f));
        text.AppendLine(Outcome.Value(() => zone.windPulseFrequency));
        text.AppendLine(Outcome.Of(() => zone.windPulseFrequency = 1.0f));
        return text.ToString();
    }
}
