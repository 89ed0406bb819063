#version 450
// A lit object's vertex stage: two matrices and a colour in one block; the normal's swizzle
// gives a short vector shuffle.
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec3 in_NORMAL0;
layout(location = 0) out vec3 vs_NORMAL0;
layout(location = 1) out vec4 vs_COLOR0;
layout(std140, set = 0, binding = 0) uniform VGlobals
{
    mat4 morix_ObjectToWorld;
    mat4 morix_MatrixVP;
    vec4 _Color;
};
void main()
{
    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * in_POSITION0);
    vs_NORMAL0 = (morix_ObjectToWorld * vec4(in_NORMAL0, 0.0)).xyz;
    vs_COLOR0 = _Color.wzyx;
}
