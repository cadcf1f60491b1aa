#include "engine/platform/web/WebGlRenderDevice.h"

#include "engine/base/ErrorLog.h"
#include "engine/platform/web/WebTextures.h"

#include <GLES3/gl3.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstddef>
#include <cstring>

namespace engine {

namespace {

// Target pixels (y down) to clip space; colours are straight alpha, multiplied by the texel.
constexpr const char* vertexSource = R"(#version 300 es
uniform vec2 u_size;
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_uv;
out vec4 v_color;
out vec2 v_uv;
void main() {
    v_color = a_color;
    v_uv = a_uv;
    gl_Position = vec4(a_position.x * 2.0 / u_size.x - 1.0, 1.0 - a_position.y * 2.0 / u_size.y, 0.0, 1.0);
}
)";

// The software rasterizer's arithmetic on whole 0..255 values, so both draw the same pixels: the
// texel times the colour rounded down; for additive blending the source is also multiplied by its
// alpha (rounded down) here and the blend only adds. Alpha blending is left to the blend unit,
// whose rounding to nearest is the rasterizer's.
constexpr const char* texturedSource = R"(#version 300 es
precision highp float;
uniform sampler2D u_texture;
uniform float u_additive;
in vec4 v_color;
in vec2 v_uv;
out vec4 o_color;
void main() {
    vec4 t = floor(texture(u_texture, v_uv) * 255.0 + 0.5);
    vec4 c = floor(v_color * 255.0 + 0.5);
    vec4 s = floor(t * c / 255.0);
    o_color = u_additive > 0.5 ? vec4(floor(s.rgb * s.a / 255.0) / 255.0, 0.0) : s / 255.0;
}
)";

constexpr const char* solidSource = R"(#version 300 es
precision highp float;
uniform float u_additive;
in vec4 v_color;
in vec2 v_uv;
out vec4 o_color;
void main() {
    vec4 s = floor(v_color * 255.0 + 0.5);
    o_color = u_additive > 0.5 ? vec4(floor(s.rgb * s.a / 255.0) / 255.0, 0.0) : s / 255.0;
}
)";

GLuint compile(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        ErrorLog::reportOnce(std::string("WebGL shader does not compile: ") + log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint link(const char* fragmentSource) {
    const GLuint vs = compile(GL_VERTEX_SHADER, vertexSource);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource);
    if (!vs || !fs) {
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        ErrorLog::reportOnce("WebGL program does not link");
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

} // namespace

std::unique_ptr<WebGlRenderDevice> WebGlRenderDevice::create(const char* target) {
    std::unique_ptr<WebGlRenderDevice> device(new WebGlRenderDevice);
    if (!device->init(target)) {
        return nullptr;
    }
    return device;
}

bool WebGlRenderDevice::init(const char* target) {
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    // An opaque buffer: the page never shows through the frame's borders.
    attrs.alpha = false;
    attrs.depth = false;
    attrs.stencil = false;
    attrs.antialias = false;
    attrs.premultipliedAlpha = false;
    attrs.preserveDrawingBuffer = false;
    attrs.failIfMajorPerformanceCaveat = false;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(target, &attrs);
    if (context <= 0) {
        return false;
    }
    _context = context;
    emscripten_webgl_make_context_current(context);

    _textured = link(texturedSource);
    _solid = link(solidSource);
    if (!_textured || !_solid) {
        return false;
    }
    _texturedSize = glGetUniformLocation(_textured, "u_size");
    _solidSize = glGetUniformLocation(_solid, "u_size");
    _texturedAdditive = glGetUniformLocation(_textured, "u_additive");
    _solidAdditive = glGetUniformLocation(_solid, "u_additive");
    glUseProgram(_textured);
    glUniform1i(glGetUniformLocation(_textured, "u_texture"), 0);

    glGenVertexArrays(1, &_vao);
    glBindVertexArray(_vao);
    glGenBuffers(1, &_vertexBuffer);
    glGenBuffers(1, &_indexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    const auto stride = static_cast<GLsizei>(sizeof(DeviceVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(DeviceVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(DeviceVertex, r)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(DeviceVertex, u)));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    return true;
}

WebGlRenderDevice::~WebGlRenderDevice() {
    if (_context > 0) {
        emscripten_webgl_destroy_context(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(_context));
    }
}

void WebGlRenderDevice::beginFrame(const Size& frameSize, const Rect& viewport, const Color4B& clear) {
    _width = static_cast<int>(std::lround(frameSize.width));
    _height = static_cast<int>(std::lround(frameSize.height));
    glViewport(0, 0, _width, _height);
    // Whole pixels covered by the design area, as the software target rounds them; around it the
    // letterbox's bars and edge line.
    const int x0 = static_cast<int>(std::lround(viewport.origin.x));
    const int y0 = static_cast<int>(std::lround(viewport.origin.y));
    const int x1 = static_cast<int>(std::lround(viewport.origin.x + viewport.size.width));
    const int y1 = static_cast<int>(std::lround(viewport.origin.y + viewport.size.height));
    const auto clearTo = [](const Color4B& c) {
        glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    glDisable(GL_SCISSOR_TEST);
    if (!(x0 <= 0 && y0 <= 0 && x1 >= _width && y1 >= _height)) {
        clearTo(Letterbox::barColor);
        glEnable(GL_SCISSOR_TEST);
        for (const Letterbox::Strip& e : Letterbox::edges(x0, y0, x1, y1)) {
            glScissor(e.x, _height - (e.y + e.h), e.w, e.h);
            clearTo(Letterbox::edgeColor);
        }
    }
    glEnable(GL_SCISSOR_TEST);
    // GL counts rows from the bottom.
    glScissor(x0, _height - y1, x1 - x0, y1 - y0);
    glClearColor(clear.r / 255.0f, clear.g / 255.0f, clear.b / 255.0f, clear.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    _program = 0;
    _blend = -1;
}

bool WebGlRenderDevice::drawGeometry(const Texture* texture, BlendMode blend, const DeviceVertex* vertices,
                                     int vertexCount, const uint32_t* indices, int indexCount) {
    if (vertexCount < 0 || indexCount < 0) {
        return false;
    }
    for (int i = 0; i < indexCount; ++i) {
        if (indices[i] >= static_cast<uint32_t>(vertexCount)) {
            return false;
        }
    }
    if (indexCount == 0) {
        return true;
    }
    const GLuint program = texture ? _textured : _solid;
    if (texture) {
        WebTextures::Entry* entry = WebTextures::prepare(*texture);
        if (!entry) {
            return false;
        }
        if (entry->glName == 0) {
            glGenTextures(1, &entry->glName);
            entry->stale = true;
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, entry->glName);
        if (entry->stale) {
            // Nearest texels and clamped edges: the software rasterizer's sampling.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, entry->image.width, entry->image.height, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, entry->rgba.data());
            entry->stale = false;
        }
    }
    const int mode = blend == BlendMode::Additive ? 1 : 0;
    if (program != _program) {
        glUseProgram(program);
        glUniform2f(texture ? _texturedSize : _solidSize, static_cast<float>(_width), static_cast<float>(_height));
        _program = program;
        _blend = -1;
    }
    if (mode != _blend) {
        glUniform1f(texture ? _texturedAdditive : _solidAdditive, static_cast<float>(mode));
        if (mode == 1) {
            // rgb = dst + src·a (the shader multiplied), saturated; alpha kept.
            glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
        } else {
            // rgb = src·a + dst·(1 − a), a = a + dst_a·(1 − a).
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        }
        _blend = mode;
    }
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount) * sizeof(DeviceVertex), vertices,
                 GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount) * sizeof(uint32_t), indices,
                 GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
    return true;
}

void WebGlRenderDevice::endFrame() {
    // The browser shows the drawing buffer when the frame's callback returns.
}

std::vector<uint8_t> WebGlRenderDevice::readPixels(int& width, int& height) const {
    width = _width;
    height = _height;
    std::vector<uint8_t> flipped(static_cast<std::size_t>(_width) * _height * 4);
    if (flipped.empty()) {
        return flipped;
    }
    glReadPixels(0, 0, _width, _height, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    std::vector<uint8_t> out(flipped.size());
    const std::size_t row = static_cast<std::size_t>(_width) * 4;
    for (int y = 0; y < _height; ++y) {
        std::memcpy(out.data() + row * y, flipped.data() + row * (_height - 1 - y), row);
    }
    return out;
}

} // namespace engine
