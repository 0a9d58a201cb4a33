#version 110

#define DATA_TYPE_LINE 0
#define DATA_TYPE_DASH 1
#define DATA_TYPE_DASH_DOT 2
#define DATA_TYPE_POINT 3
#define DATA_TYPE_TRIANGLE 4

uniform mat4 p_matrix;
uniform mat4 v_matrix;
uniform mat4 m_matrix;

attribute vec4 a_position;
attribute vec4 a_color;
attribute vec4 a_data;
attribute float a_type;

varying vec2 v_start;
varying vec2 v_position;
varying vec2 v_texcoord;
varying float v_type;

void main()
{
    mat4 mvp = p_matrix * v_matrix * m_matrix;
    // The type arrives as a float; 0.1 keeps 2.9999 from truncating to 2.
    int type = int(a_type + 0.1);

    if (type == DATA_TYPE_DASH || type == DATA_TYPE_DASH_DOT) {
        v_start = (mvp * a_data).xy;
        v_position = (mvp * a_position).xy;
    } else if (type == DATA_TYPE_POINT) {
        gl_PointSize = a_data.x;
    } else if (type == DATA_TYPE_TRIANGLE) {
        v_texcoord = vec2(a_data.y, a_data.z);
    }

    // The built-in colour, which the context's shading model may draw flat:
    // lines that share vertices take each its own colour from its last.
    gl_FrontColor = a_color;
    v_type = a_type;
    gl_Position = mvp * a_position;
}
