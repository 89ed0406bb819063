#version 450
// The per-instance data of an instanced draw, an array of MORIX_INSTANCE_COUNT structures in a
// block whose name starts with "MorixInstancing".
layout(location = 0) in vec4 in_POSITION0;
layout(location = 0) out vec4 vs_COLOR0;
struct MorixInstanceData
{
    mat4 objectToWorld;
    vec4 color;
};
layout(std140, set = 0, binding = 1) uniform MorixInstancingProps
{
    MorixInstanceData instances[MORIX_INSTANCE_COUNT];
};
layout(std140, set = 0, binding = 0) uniform VGlobals
{
    mat4 morix_MatrixVP;
};
void main()
{
    MorixInstanceData data = instances[gl_InstanceIndex];
    gl_Position = morix_MatrixVP * (data.objectToWorld * in_POSITION0);
    vs_COLOR0 = data.color;
}
