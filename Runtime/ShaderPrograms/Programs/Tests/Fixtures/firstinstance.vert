#version 450
#extension GL_ARB_shader_draw_parameters : require
// Per-instance colours indexed from the draw's first instance, as the packer's vertex programs
// count instances; MORIX_READ_BASE_VERTEX also reads another draw parameter.
layout(location = 0) in vec4 in_POSITION0;
layout(location = 0) out vec4 vs_COLOR0;
layout(std140, set = 0, binding = 0) uniform VGlobals
{
    mat4 morix_MatrixVP;
    vec4 colors[8];
};
void main()
{
    int instance = gl_InstanceIndex - gl_BaseInstanceARB;
#ifdef MORIX_READ_BASE_VERTEX
    instance += gl_BaseVertexARB;
#endif
    gl_Position = morix_MatrixVP * in_POSITION0;
    vs_COLOR0 = colors[instance & 7];
}
