#version 410

layout(push_constant) uniform PushConstants {
    // Resolution (x, y) and square size (z).
    layout(offset = 64) vec3 res_size;
} fs_pcs;

layout(location = 0) in vec4 v_color;
layout(location = 1) in vec2 v_texcoord;

layout(location = 0) out vec4 fragColor;

void main()
{
    vec2 cells = vec2(fs_pcs.res_size.x / fs_pcs.res_size.z, fs_pcs.res_size.y / fs_pcs.res_size.z);
    vec2 p = vec2(v_texcoord.x, 1.0 - v_texcoord.y) * cells;
    float c = mod(floor(p.x) + floor(p.y), 2.0) == 0.0 ? 0.5 : 0.4;
    fragColor = vec4(c, c, c, c);
}
