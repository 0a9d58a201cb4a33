#pragma once

#include "adrawable.h"
#include "vertexdata.h"

#include <QMatrix3x3>

#include <functional>
#include <memory>

class QImage;
class QOpenGLBuffer;
class QOpenGLTexture;
class QOpenGLVertexArrayObject;

// Rotation about the axis as given (not normalised), column-major.
QMatrix3x3 axisAngleRotation(const QVector3D &axis, double degrees);

// A leaf of the scene: its vertex lists in one GL buffer, drawn with the
// renderer's program under its own model transform. The lists are rebuilt
// (updateData) and uploaded at the first draw after update(), which, like a
// change of the transform, asks the view for that frame.
class ShaderDrawable : public ADrawable, public Vertexes
{
    Q_OBJECT
public:
    using Initializer = std::function<void(Vertexes &)>;

    explicit ShaderDrawable(QObject *parent = nullptr);
    ~ShaderDrawable() override;

    int draw(QOpenGLShaderProgram *program, double scale) override;
    void paint(QPainter *painter, const Matrix4x4 &screenMatrix, double pixelScale) override;
    Bounds bounds() override;
    // The zero box: drawers that take part in fitting the view measure
    // themselves.
    Bounds localBounds() override;
    void update() override;
    void setRotation(const QVector3D &axis, double degrees) override;

    // Does not rebuild: call update() for that.
    void setInitializer(const Initializer &initializer) { m_initializer = initializer; }

    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);
    void setPointSize(double size) { m_pointSize = size; }
    // What the data of a point vertex holds.
    QVector3D pointData() const;

    double scale() const { return m_scale; }
    void setScale(double scale);
    // A size-relative drawable keeps its size on screen: each draw scales it
    // by the view scale times the relative factor.
    bool isSizeRelative() const { return m_sizeRelative; }
    void setSizeRelative(bool sizeRelative) { m_sizeRelative = sizeRelative; }
    double relativeFactor() const { return m_relativeFactor; }
    void setRelativeFactor(double factor) { m_relativeFactor = factor; }

    void setPosition(const QVector3D &position);
    const Matrix4x4 &positionMatrix() const { return m_positionMatrix; }
    void setPositionMatrix(const Matrix4x4 &matrix);
    // Leaves scale() as it was.
    void setScaleMatrix(const Matrix4x4 &matrix);
    const QMatrix3x3 &rotation() const { return m_rotation; }
    void setRotationMatrix(const QMatrix3x3 &rotation);
    void setLocalRotation(const QVector3D &axis, double degrees);
    // position x rotation x scale x local rotation.
    const Matrix4x4 &modelMatrix() const { return m_modelMatrix; }

    // These need the GL context current; the texture ones do nothing
    // without it.
    void setTexture(const QImage &image);
    void updateTexture(const QImage &image);
    void removeTexture();
    // Write-only view of the uploaded vertices (triangles, lines, points);
    // null on failure.
    VertexData *mapBuffer();
    bool unmapBuffer(VertexData *mapped);
    // Overwrites bytes of the uploaded vertices; false on failure.
    bool writeBuffer(int offset, const void *data, int size);

    // The sum of the list sizes.
    int vertexCount() const;
    // How often vertex data went into the GL buffer: each one a whole build.
    int uploadCount() const { return m_uploads; }
    // The bytes the GL buffer holds.
    int bufferBytes() const { return m_bufferBytes; }
    // What the GL buffer holds and the draws use, as the last upload left it.
    int drawnTriangleCount() const { return m_drawnTriangles; }
    int drawnLineCount() const { return m_drawnLines; }
    int drawnPointCount() const { return m_drawnPoints; }

    // Off: the lists are freed after each upload, leaving the GPU's copy as
    // the only one.
    bool keepsLists() const { return m_keepsLists; }
    void setKeepsLists(bool keeps) { m_keepsLists = keeps; }

    // With the context current: creates the GL objects at first use and
    // rebuilds and uploads stale data, without drawing.
    void prepareBuffers(QOpenGLShaderProgram *program);

    // Returns whether the lists changed and must be uploaded. Without an
    // initializer: three axes of length 10 as lines.
    virtual bool updateData();
    // matrix maps this drawable's own coordinates to widget pixels.
    virtual void paintOverlay(QPainter *painter, const Matrix4x4 &matrix, double pixelScale);

protected:
    // Issues the draw calls with the buffer's attributes bound and the model
    // matrix set; returns the vertices drawn. By default the buffer holds the
    // drawn triangles, lines and points as whole vertices, in that order.
    virtual int drawVertices(QOpenGLShaderProgram *program);
    // For a drawer that builds straight into the GL buffer from updateData()
    // instead of filling the lists: storage of this many bytes, mapped
    // write-only; null without a buffer or when it cannot be had.
    void *allocateMappedBuffer(qint64 bytes);
    // Unmaps the storage and takes these counts as drawn from now on; false,
    // drawing nothing, when the driver lost the data.
    bool commitMappedBuffer(void *mapped, int triangles, int lines, int points);
    // The buffer, for a drawer that lays out its own vertices.
    QOpenGLBuffer *vertexBuffer() const { return m_buffer.get(); }
    // Points the program's attributes at whole vertices from this byte of
    // the bound buffer on.
    static void bindAttributes(QOpenGLShaderProgram *program, int offset = 0);

private:
    void applyScale(double scale, bool announce);
    void updateModelMatrix(bool announce = true);
    void createBuffers(QOpenGLShaderProgram *program);
    void updateBuffers();
    void uploadVertices();

    Matrix4x4 m_modelMatrix;
    Matrix4x4 m_positionMatrix;
    QMatrix3x3 m_rotation;
    QMatrix3x3 m_localRotation;
    Matrix4x4 m_scaleMatrix;
    double m_lineWidth = 1.0;
    double m_pointSize = 1.0;
    double m_scale = 1.0;
    bool m_sizeRelative = false;
    double m_relativeFactor = 1.0;
    bool m_dirty = true;
    bool m_keepsLists = true;
    int m_drawnTriangles = 0;
    int m_drawnLines = 0;
    int m_drawnPoints = 0;
    int m_uploads = 0;
    int m_bufferBytes = 0;
    Initializer m_initializer;
    std::unique_ptr<QOpenGLVertexArrayObject> m_vao;
    std::unique_ptr<QOpenGLBuffer> m_buffer;
    std::unique_ptr<QOpenGLTexture> m_texture;
};
