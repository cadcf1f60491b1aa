#include "engine/platform/web/WebGlRenderDevice.h"

#include "engine/base/ErrorLog.h"
#include "engine/platform/web/WebTextures.h"

#include <GLES3/gl3.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

/// Row records per row of the row texture.
constexpr int rowTextureWidth = 1024;
/// Row textures taken in turn, frame by frame.
constexpr int rowTextureCount = 3;
/// Bound of the 16.16 values a row hands the shader: theirs and their steps' sums stay in 32 bits.
constexpr int64_t rowValueLimit = int64_t{1} << 29;

// Each shape is a box of whole pixels, target pixels (y down) mapped to clip space;
// its four corners carry the box's values (two triangles each; no instancing, which a GPU of
// software, as headless browsers have, runs draw by draw).
constexpr const char* vertexSource = R"(#version 300 es
uniform vec2 u_size;
layout(location = 0) in ivec4 a_box;
layout(location = 6) in vec2 a_corner;
layout(location = 1) in int a_firstRow;
layout(location = 2) in ivec2 a_step;
layout(location = 3) in ivec4 a_colorStep;
layout(location = 4) in uvec4 a_color;
layout(location = 5) in int a_tint;
flat out int v_boxX;
flat out int v_boxY;
flat out int v_firstRow;
flat out ivec2 v_step;
flat out ivec4 v_colorStep;
flat out ivec4 v_color;
flat out int v_tint;
void main() {
    v_boxX = a_box.x;
    v_boxY = a_box.y;
    v_firstRow = a_firstRow;
    v_step = a_step;
    v_colorStep = a_colorStep;
    v_color = ivec4(a_color);
    v_tint = a_tint;
    gl_Position = vec4(a_corner.x * 2.0 / u_size.x - 1.0, 1.0 - a_corner.y * 2.0 / u_size.y, 0.0, 1.0);
}
)";

// The rasterizer's pixel, from its traced row: the span, the texel at the 16.16 coordinates
// stepped from the row's start, the colour likewise (shaded) or the shape's, the texel times the
// colour rounded down. The additive source is multiplied by its alpha (rounded down) here, the
// blend unit only adds; alpha blending is the blend unit's, rounded to nearest as the rasterizer
// rounds. Tint: 0 the texel alone, 1 times the shape's colour, 2 times the row's colours; plus 4
// for an upright box that needs no rows (its colour steps hold s, t and the step of t per row).
constexpr const char* fragmentSource = R"(#version 300 es
precision highp float;
precision highp int;
precision highp isampler2D;
uniform highp isampler2D u_rows;
uniform sampler2D u_texture;
uniform int u_height;
uniform bool u_textured;
uniform ivec2 u_texSize;
uniform bool u_additive;
flat in int v_boxX;
flat in int v_boxY;
flat in int v_firstRow;
flat in ivec2 v_step;
flat in ivec4 v_colorStep;
flat in ivec4 v_color;
flat in int v_tint;
out vec4 o_color;
ivec4 record(int i) {
    return texelFetch(u_rows, ivec2(i & 1023, i >> 10), 0);
}
void main() {
    int x = int(gl_FragCoord.x);
    int y = u_height - 1 - int(gl_FragCoord.y);
    int tint = v_tint & 3;
    int i = v_firstRow + (y - v_boxY) * (tint == 2 ? 2 : 1);
    ivec4 row;
    int k;
    if ((v_tint & 4) != 0) {
        // an upright box whose texel rows follow t + dt·(y − y0): every pixel of the box, no rows
        k = x - v_boxX;
        row = ivec4(0, v_colorStep.x, v_colorStep.y + v_colorStep.z * (y - v_boxY), 0);
    } else {
        row = record(i);
        k = x - (row.x & 0xFFFF);
        if (k < 0 || x >= (row.x >> 16)) {
            discard;
        }
    }
    ivec4 color = v_color;
    if (tint == 2) {
        color = clamp((record(i + 1) + v_colorStep * k) >> 16, 0, 255);
    }
    ivec4 src = color;
    if (u_textured) {
        ivec2 at = clamp((row.yz + v_step * k) >> 16, ivec2(0), u_texSize - 1);
        ivec4 texel = ivec4(texelFetch(u_texture, at, 0) * 255.0 + 0.5);
        src = tint == 0 ? texel : ((texel * color + 1) * 257) >> 16;
    }
    if (u_additive) {
        o_color = vec4(vec3(((src.rgb * src.a + 1) * 257) >> 16) / 255.0, 0.0);
    } else {
        o_color = vec4(src) / 255.0;
    }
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

GLuint link() {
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

/// The texel row or column a 16.16 coordinate picks in a texture `size` texels long.
int64_t texelOf(int64_t coordinate, int size) {
    return std::clamp<int64_t>(coordinate >> 16, 0, size - 1);
}

bool within(int64_t first, int64_t last) {
    return std::max(std::abs(first), std::abs(last)) <= rowValueLimit;
}

int32_t clampStep(int64_t step) {
    return static_cast<int32_t>(std::clamp(step, -2 * rowValueLimit, 2 * rowValueLimit));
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

    _program = link();
    if (!_program) {
        return false;
    }
    _sizeUniform = glGetUniformLocation(_program, "u_size");
    _heightUniform = glGetUniformLocation(_program, "u_height");
    _texturedUniform = glGetUniformLocation(_program, "u_textured");
    _texSizeUniform = glGetUniformLocation(_program, "u_texSize");
    _additiveUniform = glGetUniformLocation(_program, "u_additive");
    glUseProgram(_program);
    glUniform1i(glGetUniformLocation(_program, "u_texture"), 0);
    glUniform1i(glGetUniformLocation(_program, "u_rows"), 1);

    glGenTextures(rowTextureCount, _rowTextures);
    glActiveTexture(GL_TEXTURE1);
    for (unsigned name : _rowTextures) {
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glActiveTexture(GL_TEXTURE0);

    glGenVertexArrays(1, &_vao);
    glBindVertexArray(_vao);
    glGenBuffers(1, &_cornerBuffer);
    glGenBuffers(1, &_indexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, _cornerBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    const auto stride = static_cast<GLsizei>(sizeof(Corner));
    const auto at = [](std::size_t offset) { return reinterpret_cast<void*>(offsetof(Corner, box) + offset); };
    glVertexAttribIPointer(0, 4, GL_SHORT, stride, at(offsetof(Box, x0)));
    glVertexAttribIPointer(1, 1, GL_INT, stride, at(offsetof(Box, firstRow)));
    glVertexAttribIPointer(2, 2, GL_INT, stride, at(offsetof(Box, ds)));
    glVertexAttribIPointer(3, 4, GL_INT, stride, at(offsetof(Box, dc)));
    glVertexAttribIPointer(4, 4, GL_UNSIGNED_BYTE, stride, at(offsetof(Box, color)));
    glVertexAttribIPointer(5, 1, GL_INT, stride, at(offsetof(Box, tint)));
    glVertexAttribPointer(6, 2, GL_SHORT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Corner, x)));
    for (GLuint a = 0; a < 7; ++a) {
        glEnableVertexAttribArray(a);
    }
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
    // The rasterizer clips the shapes to the design area as the software target does.
    _tracer.setTarget(PixelImage{nullptr, _width, _height, _width * 4});
    _tracer.setClip(x0, y0, x1, y1);
    _draws.clear();
    _boxes.clear();
    _rowCount = 0;
}

bool WebGlRenderDevice::drawGeometry(const Texture* texture, BlendMode blend, const DeviceVertex* vertices,
                                     int vertexCount, const uint32_t* indices, int indexCount) {
    Draw draw;
    draw.blend = blend;
    const PixelImage* image = nullptr;
    if (texture) {
        WebTextures::Entry* entry = WebTextures::prepare(*texture);
        if (!entry) {
            return false;
        }
        if (entry->glName == 0) {
            glGenTextures(1, &entry->glName);
            entry->stale = true;
        }
        if (entry->stale) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, entry->glName);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, entry->image.width, entry->image.height, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, entry->rgba.data());
            entry->stale = false;
        }
        image = &entry->image;
        draw.texture = entry->glName;
        draw.texWidth = image->width;
        draw.texHeight = image->height;
    }
    _texWidth = draw.texWidth;
    _texHeight = draw.texHeight;
    draw.firstBox = static_cast<int>(_boxes.size());
    const bool ok = _tracer.traceTriangles(image, blend, vertices, vertexCount, indices, indexCount, *this);
    if (!ok) {
        _boxes.resize(draw.firstBox);
        return false;
    }
    draw.boxCount = static_cast<int>(_boxes.size()) - draw.firstBox;
    if (draw.boxCount > 0) {
        _draws.push_back(draw);
    }
    return true;
}

void WebGlRenderDevice::shape(const TracedShape& shape, const TracedRow* rows, int rowCount) {
    if (rowCount <= 0) {
        return;
    }
    _shape = shape;
    _box = Box{};
    _box.x0 = INT16_MAX;
    _box.x1 = INT16_MIN;
    _box.y0 = static_cast<int16_t>(rows[0].y);
    _box.firstRow = static_cast<int32_t>(_rowCount);
    _box.ds = clampStep(shape.ds);
    _box.dt = clampStep(shape.dt);
    for (int k = 0; k < 4; ++k) {
        _box.dc[k] = clampStep(shape.dc[k]);
        _box.color[k] = shape.color[k];
    }
    _box.tint = static_cast<int32_t>(shape.tint);
    if (shape.upright && shape.tint != TracedShape::Tint::Shaded && uprightBox(shape, rows, rowCount)) {
        return;
    }
    const bool shaded = shape.tint == TracedShape::Tint::Shaded;
    const std::size_t need = (_rowCount + static_cast<std::size_t>(rowCount) * (shaded ? 2 : 1)) * 4;
    if (_rows.size() < need) {
        _rows.resize(std::max(need, _rows.size() * 2));
    }
    for (int i = 0; i < rowCount; ++i) {
        addRow(rows[i]);
    }
    endBox();
}

bool WebGlRenderDevice::uprightBox(const TracedShape& shape, const TracedRow* rows, int rowCount) {
    // Most sprites: every row the same span from the same s, the texel row stepping down. When
    // t + dt·(row) in 32 bits picks every row's texel row as the rasterizer's t does, the box
    // needs no rows uploaded.
    const TracedRow& first = rows[0];
    const int n = first.x1 - first.x0;
    if (n <= 0) {
        return true;
    }
    const int64_t step = rowCount > 1 ? (rows[rowCount - 1].t - first.t) / (rowCount - 1) : 0;
    if (!within(first.s, first.s + shape.ds * (n - 1)) || !within(first.t, rows[rowCount - 1].t) ||
        !within(step, step)) {
        return false;
    }
    if (shape.texture) {
        for (int k = 1; k < rowCount; ++k) {
            if (texelOf(first.t + step * k, _texHeight) != texelOf(rows[k].t, _texHeight)) {
                return false;
            }
        }
    }
    _box.x0 = static_cast<int16_t>(first.x0);
    _box.x1 = static_cast<int16_t>(first.x1);
    _box.y1 = static_cast<int16_t>(rows[rowCount - 1].y + 1);
    _box.dc[0] = static_cast<int32_t>(first.s);
    _box.dc[1] = static_cast<int32_t>(first.t);
    _box.dc[2] = static_cast<int32_t>(step);
    _box.dc[3] = 0;
    _box.tint |= 4;
    _boxes.push_back(_box);
    return true;
}

void WebGlRenderDevice::addRow(const TracedRow& row) {
    const bool shaded = _shape.tint == TracedShape::Tint::Shaded;
    int32_t* out = &_rows[_rowCount * 4];
    _rowCount += shaded ? 2 : 1;
    const int n = row.x1 - row.x0;
    bool fits = n > 0;
    if (fits && _shape.texture) {
        fits = within(row.s, row.s + _shape.ds * (n - 1)) && within(row.t, row.t + _shape.dt * (n - 1));
    }
    if (fits && shaded) {
        for (int k = 0; k < 4; ++k) {
            fits = fits && within(row.c[k], row.c[k] + _shape.dc[k] * (n - 1));
        }
    }
    if (!fits) {
        // An empty row, or values past 32 bits (texture coordinates far outside the texture): the
        // row's pixels are boxes of their own, one each, their values clamped to where they still
        // pick the same texel and colour.
        std::memset(out, 0, sizeof(int32_t) * (shaded ? 8 : 4));
        for (int x = row.x0; x < row.x1; ++x) {
            _pending.push_back({row, x});
        }
        return;
    }
    out[0] = row.x0 | (row.x1 << 16);
    out[1] = static_cast<int32_t>(row.s);
    out[2] = static_cast<int32_t>(row.t);
    out[3] = 0;
    if (shaded) {
        for (int k = 0; k < 4; ++k) {
            out[4 + k] = static_cast<int32_t>(row.c[k]);
        }
    }
    if (_box.x1 < _box.x0) {
        // the first row with pixels starts the box
        _box.firstRow += (row.y - _box.y0) * (shaded ? 2 : 1);
        _box.y0 = static_cast<int16_t>(row.y);
    }
    _box.x0 = std::min<int16_t>(_box.x0, static_cast<int16_t>(row.x0));
    _box.x1 = std::max<int16_t>(_box.x1, static_cast<int16_t>(row.x1));
    _box.y1 = static_cast<int16_t>(row.y + 1);
}

void WebGlRenderDevice::endBox() {
    if (_box.x0 < _box.x1) {
        _boxes.push_back(_box);
    }
    for (const Pending& p : _pending) {
        addPixel(p.row, p.x);
    }
    _pending.clear();
}

void WebGlRenderDevice::addPixel(const TracedRow& row, int x) {
    const bool shaded = _shape.tint == TracedShape::Tint::Shaded;
    const std::size_t need = (_rowCount + 2) * 4;
    if (_rows.size() < need) {
        _rows.resize(std::max(need, _rows.size() * 2));
    }
    Box box = _box;
    box.x0 = static_cast<int16_t>(x);
    box.x1 = static_cast<int16_t>(x + 1);
    box.y0 = static_cast<int16_t>(row.y);
    box.y1 = static_cast<int16_t>(row.y + 1);
    box.firstRow = static_cast<int32_t>(_rowCount);
    box.ds = box.dt = 0;
    std::memset(box.dc, 0, sizeof box.dc);
    int32_t* out = &_rows[_rowCount * 4];
    _rowCount += shaded ? 2 : 1;
    // Past one texel (one step of colour) beyond either end every value picks the same one.
    const int64_t k = x - row.x0;
    const auto at = [k](int64_t start, int64_t step, int64_t top) {
        return static_cast<int32_t>(std::clamp(start + step * k, int64_t{-65536}, (top + 1) << 16));
    };
    out[0] = x | ((x + 1) << 16);
    out[1] = at(row.s, _shape.ds, _texWidth);
    out[2] = at(row.t, _shape.dt, _texHeight);
    out[3] = 0;
    if (shaded) {
        for (int c = 0; c < 4; ++c) {
            out[4 + c] = at(row.c[c], _shape.dc[c], 255);
        }
    }
    _boxes.push_back(box);
}

void WebGlRenderDevice::flush() {
    if (_draws.empty()) {
        return;
    }
    glUseProgram(_program);
    glUniform2f(_sizeUniform, static_cast<float>(_width), static_cast<float>(_height));
    glUniform1i(_heightUniform, _height);
    // The frame's rows, whole rows of the row texture.
    const int rowsHigh = std::max(1, static_cast<int>((_rowCount + rowTextureWidth - 1) / rowTextureWidth));
    const std::size_t padded = static_cast<std::size_t>(rowsHigh) * rowTextureWidth * 4;
    if (_rows.size() < padded) {
        _rows.resize(padded);
    }
    // A frame's rows go to the texture its third last frame used.
    _ring = (_ring + 1) % rowTextureCount;
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, _rowTextures[_ring]);
    // New storage each frame: a browser's software GPU made the update of storage that earlier
    // draws read wait for them.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32I, rowTextureWidth, rowsHigh, 0, GL_RGBA_INTEGER, GL_INT, _rows.data());
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(_vao);
    // Each box's corners, and the two triangles of every box once for all frames.
    _corners.resize(_boxes.size() * 4);
    for (std::size_t i = 0; i < _boxes.size(); ++i) {
        const Box& b = _boxes[i];
        Corner* c = &_corners[i * 4];
        c[0] = Corner{b.x0, b.y0, b};
        c[1] = Corner{b.x1, b.y0, b};
        c[2] = Corner{b.x0, b.y1, b};
        c[3] = Corner{b.x1, b.y1, b};
    }
    glBindBuffer(GL_ARRAY_BUFFER, _cornerBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_corners.size() * sizeof(Corner)), _corners.data(),
                 GL_STREAM_DRAW);
    if (_boxes.size() > _indexedBoxes) {
        _indexedBoxes = std::max(_boxes.size(), _indexedBoxes * 2);
        std::vector<uint32_t> indices(_indexedBoxes * 6);
        for (std::size_t i = 0; i < _indexedBoxes; ++i) {
            const auto v = static_cast<uint32_t>(i * 4);
            const uint32_t six[6] = {v, v + 1, v + 2, v + 2, v + 1, v + 3};
            std::memcpy(&indices[i * 6], six, sizeof six);
        }
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
    }
    int blend = -1;
    int textured = -1;
    int texW = -1, texH = -1;
    for (const Draw& d : _draws) {
        const int mode = d.blend == BlendMode::Additive ? 1 : 0;
        if (mode != blend) {
            glUniform1i(_additiveUniform, mode);
            if (mode == 1) {
                // rgb = dst + src·a (the shader multiplied), saturated; alpha kept.
                glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
            } else {
                // rgb = src·a + dst·(1 − a), a = a + dst_a·(1 − a).
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            }
            blend = mode;
        }
        const int isTextured = d.texture != 0 ? 1 : 0;
        if (isTextured != textured) {
            glUniform1i(_texturedUniform, isTextured);
            textured = isTextured;
        }
        if (isTextured) {
            glBindTexture(GL_TEXTURE_2D, d.texture);
            if (d.texWidth != texW || d.texHeight != texH) {
                glUniform2i(_texSizeUniform, d.texWidth, d.texHeight);
                texW = d.texWidth;
                texH = d.texHeight;
            }
        }
        glDrawElements(GL_TRIANGLES, d.boxCount * 6, GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<std::size_t>(d.firstBox) * 6 * sizeof(uint32_t)));
    }
    _draws.clear();
}

void WebGlRenderDevice::endFrame() {
    // The browser shows the drawing buffer when the frame's callback returns.
    flush();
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
