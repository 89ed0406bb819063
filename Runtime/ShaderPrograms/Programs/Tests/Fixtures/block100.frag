#version 450
// A uniform block of 100 bytes: six vectors, then a float at offset 96.
layout(location = 0) out vec4 SV_Target0;
layout(std140, set = 0, binding = 2) uniform FBlock
{
    vec4 _Values[6];
    float _Scale;
};
void main()
{
    SV_Target0 = _Values[2] * _Scale;
}
