#pragma once

#include "dxfelement.h"

#include <QObject>
#include <QString>

#include <memory>

class QIODevice;

namespace dxf {

// Reads the pairs of a text DXF file (a group-code line, then its value line)
// into the elements of the ENTITIES section, in file order. Whatever a file
// holds, it gives elements to cut or a refusal that names the file line; it
// never silently leaves out a contour it was meant to cut.
class DxfParser : public QObject
{
    Q_OBJECT

public:
    // A longer line is refused rather than buffered.
    static constexpr int maxLineLength = 64 * 1024;

    explicit DxfParser(QObject *parent = nullptr);
    ~DxfParser() override;

    // Reads the device from its position to its end and returns the elements
    // with their segments in millimetres; they are the caller's. Throws the
    // reason, naming the file line, as a QString; then nothing is returned
    // and nothing kept. Every call starts from an empty state.
    ElementList parse(QIODevice *device, double arcTolerance);

    // The chords the drawing may have; DxfElement::maxDrawingChords unless
    // set.
    void setMaxChords(int chords) { m_maxChords = chords; }

    // Takes one pair, whose code stands on the current file line.
    void handlePair(int code, const QString &value, double arcTolerance);

private:
    struct Impl;

    void readPairs(QIODevice *device, double arcTolerance);
    [[noreturn]] void refuseLine(int line, const QString &reason) const;
    void startObject(const QString &name, double arcTolerance);
    void completeObject();
    void storePair(int code, const QString &value);
    // Completes the point whose X is pending with the Y given.
    void appendPendingPoint(double y);
    void setUnits(const QString &value);
    void finishInput();
    void countFound(const QString &what);
    QString foundText() const;

    int m_maxChords = DxfElement::maxDrawingChords;
    std::unique_ptr<Impl> d;
};

} // namespace dxf
