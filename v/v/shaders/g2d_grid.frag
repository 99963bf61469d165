#version 410

layout(push_constant) uniform PushConstants {
    layout(offset = 64) vec4 res_offset;        // resolution (x, y), top-left grid offset (z, w)
    layout(offset = 80) vec4 minor_size_space;  // line size (x, y), spacing (z, w)
    layout(offset = 96) vec4 minor_color;
    layout(offset = 112) vec4 major_size_space;
    layout(offset = 128) vec4 major_color;
} fs_pcs;

layout(location = 0) in vec4 v_color;
layout(location = 1) in vec2 v_texcoord;

layout(location = 0) out vec4 fragColor;

bool OnLine(vec2 p, vec4 sizeSpace)
{
    return mod(ceil(p.x) + sizeSpace.x / 2.0, sizeSpace.z) < sizeSpace.x ||
           mod(ceil(p.y) + sizeSpace.y / 2.0, sizeSpace.w) < sizeSpace.y;
}

void main()
{
    vec2 p = vec2(v_texcoord.x * fs_pcs.res_offset.x, (1.0 - v_texcoord.y) * fs_pcs.res_offset.y) -
             fs_pcs.res_offset.zw;
    if (OnLine(p, fs_pcs.major_size_space)) {
        fragColor = fs_pcs.major_color;
    } else if (OnLine(p, fs_pcs.minor_size_space)) {
        fragColor = fs_pcs.minor_color;
    } else {
        fragColor = vec4(0.0, 0.0, 0.0, 0.0);
    }
}
