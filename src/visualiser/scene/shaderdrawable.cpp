/*
 * Keeps the vertices of one drawable in a GL buffer and draws them under a model matrix made of
 * position, rotation, scale and local rotation. update() marks the data stale and asks for a
 * frame; the next draw() goes through prepareBuffers(), where updateData() fills the lists and
 * uploadVertices() copies them into the buffer. The counts taken at the upload, not the lists,
 * drive the draw calls, since the lists may have been freed by then. The setters of the transform
 * meet in updateModelMatrix(), which asks for a frame when the matrix really changed.
 */
#include "shaderdrawable.h"

#include <QImage>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QOpenGLVertexArrayObject>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float degreesToRadians = 0.017453292f;

Matrix4x4 toMatrix4x4(const QMatrix3x3 &rotation)
{
    Matrix4x4 matrix;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            matrix(row, column) = rotation(row, column);
    }
    return matrix;
}

VertexData axisVertex(const QVector3D &position, const QVector3D &color)
{
    return VertexData { position, color, QVector3D(), VertexData::Line };
}

} // namespace

// The axis must have unit length for a pure rotation. For (0, 0, 1) and 90 degrees, c = 0, s = 1
// and t = 1 give the rows (0, -1, 0), (1, 0, 0), (0, 0, 1), which turn x into y.
QMatrix3x3 axisAngleRotation(const QVector3D &axis, double degrees)
{
    const float angle = float(degrees) * degreesToRadians;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1 - c;
    const float x = axis.x();
    const float y = axis.y();
    const float z = axis.z();
    // Given row by row: element (r, c) is column c's component r.
    const float rows[9] = { x * x * t + c, x * y * t - z * s, x * z * t + y * s, x * y * t + z * s,
        y * y * t + c, y * z * t - x * s, x * z * t - y * s, y * z * t + x * s, z * z * t + c };
    return QMatrix3x3(rows);
}

ShaderDrawable::ShaderDrawable(QObject *parent)
    : ADrawable(parent)
    , m_vao(std::make_unique<QOpenGLVertexArrayObject>())
    , m_buffer(std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer))
{ }

ShaderDrawable::~ShaderDrawable()
{
    // The isCreated() tests let a drawable that was never drawn go without any GL call.
    if (m_vao->isCreated())
        m_vao->destroy();
    if (m_buffer->isCreated())
        m_buffer->destroy();
    removeTexture();
}

int ShaderDrawable::draw(QOpenGLShaderProgram *program, double scale)
{
    // Comes before the visibility test, so a hidden drawable is brought up to date too and needs
    // no rebuild when it is shown.
    prepareBuffers(program);
    if (!isVisible())
        return 0;
    // Follows the view's scale, whose change asked for this frame already.
    if (m_sizeRelative)
        applyScale(scale * m_relativeFactor, false);
    // The cast picks the overload for a raw 4x4 float array, which is passed on without
    // transposing, so the matrix has to be stored column by column.
    program->setUniformValue(
        "m_matrix", *reinterpret_cast<const GLfloat(*)[4][4]>(m_modelMatrix.data()));

    bool vaoBound = false;
    bool bufferBound = false;
    if (m_vao->isCreated()) {
        m_vao->bind();
        vaoBound = true;
    } else if (m_buffer->isCreated() && m_buffer->bind()) {
        bufferBound = true;
        bindAttributes(program);
    }

    const int drawn = drawVertices(program);

    if (bufferBound)
        m_buffer->release();
    if (vaoBound)
        m_vao->release();
    return drawn;
}

// Relies on the upload order and counts vertices, not primitives: with 6 triangle, 4 line and 2
// point vertices the lines start at 6, the points at 10, and 12 is returned.
int ShaderDrawable::drawVertices(QOpenGLShaderProgram *program)
{
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    const int t = m_drawnTriangles;
    const int l = m_drawnLines;
    const int p = m_drawnPoints;
    if (t > 0) {
        if (m_texture) {
            // bind() uses the active texture unit, which has to be unit 0 to match the sampler
            // value set next.
            m_texture->bind();
            program->setUniformValue("texture", 0);
        }
        gl->glDrawArrays(GL_TRIANGLES, 0, t);
    }
    if (l > 0) {
        gl->glLineWidth(float(m_lineWidth));
        gl->glDrawArrays(GL_LINES, t, l);
    }
    if (p > 0)
        gl->glDrawArrays(GL_POINTS, t + l, p);
    return t + l + p;
}

void ShaderDrawable::paint(QPainter *painter, const Matrix4x4 &screenMatrix, double pixelScale)
{
    if (!isVisible())
        return;
    // Keeps the pen, font or transform an overlay sets from reaching what is painted next.
    painter->save();
    paintOverlay(painter, screenMatrix * m_modelMatrix, pixelScale);
    painter->restore();
}

Bounds ShaderDrawable::bounds() { return localBounds().transformed(m_modelMatrix); }

Bounds ShaderDrawable::localBounds()
{
    Bounds box;
    box.reset();
    return box;
}

void ShaderDrawable::update()
{
    // Only a flag, so several calls before the next draw cost one rebuild.
    m_dirty = true;
    requestFrame();
}

void ShaderDrawable::setLineWidth(double width)
{
    if (width == m_lineWidth)
        return;
    m_lineWidth = width;
    requestFrame();
}

void ShaderDrawable::setRotation(const QVector3D &axis, double degrees)
{
    m_rotation = axisAngleRotation(axis, degrees);
    updateModelMatrix();
}

QVector3D ShaderDrawable::pointData() const { return QVector3D(float(m_pointSize), 0, 0); }

void ShaderDrawable::setScale(double scale) { applyScale(scale, true); }

// draw() passes announce as false: the new matrix serves the frame being drawn, so no further one
// is needed. Replaces whatever setScaleMatrix() had set.
void ShaderDrawable::applyScale(double scale, bool announce)
{
    m_scale = scale;
    m_scaleMatrix = Matrix4x4();
    m_scaleMatrix(0, 0) = m_scaleMatrix(1, 1) = m_scaleMatrix(2, 2) = float(scale);
    updateModelMatrix(announce);
}

void ShaderDrawable::setPosition(const QVector3D &position)
{
    m_positionMatrix = Matrix4x4();
    m_positionMatrix.translate(position.x(), position.y(), position.z());
    updateModelMatrix();
}

void ShaderDrawable::setPositionMatrix(const Matrix4x4 &matrix)
{
    m_positionMatrix = matrix;
    updateModelMatrix();
}

void ShaderDrawable::setScaleMatrix(const Matrix4x4 &matrix)
{
    m_scaleMatrix = matrix;
    updateModelMatrix();
}

void ShaderDrawable::setRotationMatrix(const QMatrix3x3 &rotation)
{
    m_rotation = rotation;
    updateModelMatrix();
}

void ShaderDrawable::setLocalRotation(const QVector3D &axis, double degrees)
{
    m_localRotation = axisAngleRotation(axis, degrees);
    updateModelMatrix();
}

void ShaderDrawable::setTexture(const QImage &image)
{
    removeTexture();
    if (!QOpenGLContext::currentContext())
        return;
    m_texture = std::make_unique<QOpenGLTexture>(image, QOpenGLTexture::GenerateMipMaps);
}

void ShaderDrawable::updateTexture(const QImage &image)
{
    if (!m_texture || !QOpenGLContext::currentContext())
        return;
    m_texture->setData(image, QOpenGLTexture::GenerateMipMaps);
}

void ShaderDrawable::removeTexture()
{
    if (!m_texture)
        return;
    m_texture->destroy();
    m_texture.reset();
}

// Line vertex i is found at index m_drawnTriangles + i. The buffer must be unmapped again before
// the next draw, as GL does not draw from a mapped buffer.
VertexData *ShaderDrawable::mapBuffer()
{
    if (!m_buffer->isCreated() || !m_buffer->bind())
        return nullptr;
    return static_cast<VertexData *>(m_buffer->map(QOpenGLBuffer::WriteOnly));
}

bool ShaderDrawable::unmapBuffer(VertexData *mapped)
{
    return mapped && m_buffer->bind() && m_buffer->unmap();
}

// Offset and size are in bytes, so vertex 3 starts at 120. The range must lie within the storage,
// which write() does not enlarge.
bool ShaderDrawable::writeBuffer(int offset, const void *data, int size)
{
    if (!m_buffer->isCreated() || !m_buffer->bind())
        return false;
    m_buffer->write(offset, data, size);
    return true;
}

int ShaderDrawable::vertexCount() const { return lines.size() + points.size() + triangles.size(); }

void ShaderDrawable::prepareBuffers(QOpenGLShaderProgram *program)
{
    createBuffers(program);
    updateBuffers();
}

void *ShaderDrawable::allocateMappedBuffer(qint64 bytes)
{
    // allocate() takes an int, hence the upper limit.
    if (bytes <= 0 || bytes > std::numeric_limits<int>::max() || !m_buffer->isCreated()
        || !m_buffer->bind())
        return nullptr;
    // Nothing is drawn until commitMappedBuffer() sets the counts, so a failed mapping cannot show
    // half-written vertices.
    m_drawnTriangles = m_drawnLines = m_drawnPoints = 0;
    // A rebuild of the same size writes over the storage it has: new storage
    // costs the driver a clear of all of it, and the process its pages.
    if (bytes > m_bufferBytes || bytes < m_bufferBytes - m_bufferBytes / 4) {
        // With 4000 bytes held, a build of 3000 to 4000 is written in place, while 2999 or 4001
        // gets new storage. The storage can therefore be larger than the data in it.
        m_buffer->allocate(int(bytes));
        m_bufferBytes = int(bytes);
    }
    return m_buffer->map(QOpenGLBuffer::WriteOnly);
}

bool ShaderDrawable::commitMappedBuffer(void *mapped, int triangles, int lines, int points)
{
    ++m_uploads;
    // Bound again because unmap() acts on the bound buffer, and the builder may have bound another
    // since.
    const bool kept = mapped && m_buffer->bind() && m_buffer->unmap();
    m_drawnTriangles = kept ? triangles : 0;
    m_drawnLines = kept ? lines : 0;
    m_drawnPoints = kept ? points : 0;
    return kept;
}

// An override that fills the buffer itself must return false: otherwise uploadVertices() replaces
// its counts with the sizes of the lists.
bool ShaderDrawable::updateData()
{
    if (m_initializer) {
        m_initializer(*this);
        return true;
    }
    const QVector3D origin;
    const QVector3D x(1, 0, 0);
    const QVector3D y(0, 1, 0);
    const QVector3D z(0, 0, 1);
    lines = { axisVertex(origin, x), axisVertex(x * 10, x), axisVertex(origin, y),
        axisVertex(y * 10, y), axisVertex(origin, z), axisVertex(z * 10, z) };
    return true;
}

void ShaderDrawable::paintOverlay(QPainter *, const Matrix4x4 &, double) { }

void ShaderDrawable::updateModelMatrix(bool announce)
{
    // Works from right to left: the local rotation turns the vertices about their own origin
    // before they are scaled, rotated and moved.
    const Matrix4x4 matrix
        = m_positionMatrix * toMatrix4x4(m_rotation) * m_scaleMatrix * toMatrix4x4(m_localRotation);
    // Size-relative drawables come here at each visible draw, mostly with the same matrix.
    if (std::equal(matrix.data(), matrix.data() + 16, m_modelMatrix.data()))
        return;
    m_modelMatrix = matrix;
    if (announce)
        requestFrame();
}

void ShaderDrawable::createBuffers(QOpenGLShaderProgram *program)
{
    if (!m_buffer->isCreated())
        m_buffer->create();
    if (m_vao->isCreated())
        return;
    // The array object records the attribute layout once; without
    // vertex-array support the attributes are bound at every draw instead.
    if (m_buffer->bind()) {
        if (m_vao->create()) {
            m_vao->bind();
            // Needs the buffer bound, since each attribute records the buffer bound at that
            // moment. The locations are those of this program, so later draws need a program with
            // the same ones.
            bindAttributes(program);
            m_vao->release();
        }
        m_buffer->release();
    }
}

void ShaderDrawable::updateBuffers()
{
    if (!m_dirty)
        return;
    // Cleared before updateData() runs, so that an update() called from within it is not lost.
    m_dirty = false;
    if (!m_buffer->isCreated() || !m_buffer->bind())
        return;
    if (updateData())
        uploadVertices();
    m_buffer->release();
}

void ShaderDrawable::uploadVertices()
{
    ++m_uploads;
    // Taken now, because the lists may be emptied below.
    m_drawnTriangles = triangles.size();
    m_drawnLines = lines.size();
    m_drawnPoints = points.size();
    const int count = vertexCount();
    // Without vertices the old storage stays, and the zero counts keep it from being drawn.
    if (count > 0) {
        m_bufferBytes = count * int(sizeof(VertexData));
        m_buffer->allocate(m_bufferBytes);
        int offset = 0;
        // With 3 triangle and 2 line vertices, the lines start at byte 120 and the points at byte
        // 200. drawVertices() depends on this order.
        for (const QVector<VertexData> *list : { &triangles, &lines, &points }) {
            if (list->isEmpty())
                continue;
            const int size = list->size() * int(sizeof(VertexData));
            m_buffer->write(offset, list->constData(), size);
            offset += size;
        }
    }
    // Fresh vectors give the memory back, where clear() may keep the capacity.
    if (!m_keepsLists) {
        triangles = QVector<VertexData>();
        lines = QVector<VertexData>();
        points = QVector<VertexData>();
    }
}

void ShaderDrawable::bindAttributes(QOpenGLShaderProgram *program, int offset)
{
    struct Attribute
    {
        const char *name;
        int offset;
        int size;
    };
    static const Attribute attributes[] = {
        { "a_position", int(offsetof(VertexData, position)), 3 },
        { "a_color", int(offsetof(VertexData, color)), 3 },
        { "a_data", int(offsetof(VertexData, data)), 3 },
        { "a_type", int(offsetof(VertexData, type)), 1 },
    };
    for (const Attribute &attribute : attributes) {
        const int location = program->attributeLocation(attribute.name);
        // The program has no active attribute of this name, for instance because its shader does
        // not use it; the others are still set.
        if (location == -1)
            continue;
        program->enableAttributeArray(location);
        program->setAttributeBuffer(
            location, GL_FLOAT, offset + attribute.offset, attribute.size, int(sizeof(VertexData)));
    }
}
