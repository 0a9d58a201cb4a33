#pragma once

#include "visualiser/scene/shaderdrawable.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>

class QFontMetrics;
class Renderer;

// The status texts over the 3D image: the controller's state at the top
// left, under it in red why the tool path stops short, the extent of the
// program shown at the bottom left, job time and progress, send buffer,
// vertices, frame rate and task-list pass at the bottom right. It only
// draws what it is given and what the renderer measured; a setter that
// changes what it shows asks for a frame of the overlay, over the scene as
// it was.
//
// The blocks are laid out against each other, never over each other: the
// two bottom blocks side by side where they fit, else the right one above
// the left one; the top block above them, its empty lines left out, elided
// where it runs into the other side or into the corner kept free for the
// view's buttons, and cut where it would reach the bottom blocks.
class TextOverlay : public ShaderDrawable
{
    Q_OBJECT
public:
    // renderer is borrowed and must outlive the overlay.
    TextOverlay(Renderer *renderer, QObject *parent);
    ~TextOverlay() override;

    // A count of -1 keeps the count.
    void setRepeat(int iteration, int count);
    void setLastLine(int line) { set(m_lastLine, line); }
    void setDoneLine(int line) { set(m_doneLine, line); }
    void setElapsed(const qint64 &ms) { set(m_elapsedMs, ms); }
    void setEstimated(qint64 ms) { set(m_estimatedMs, ms); }
    void setKeyboardControlOn(bool on) { set(m_keyboardControlOn, on); }
    void setKeyboardControlShown(bool shown) { set(m_keyboardControlShown, shown); }
    void setParserStateText(const QString &text) { set(m_parserStateText, text); }
    void setFeedText(const QString &text) { set(m_feedText, text); }
    void setSpindleText(const QString &text) { set(m_spindleText, text); }
    void setInputsText(const QString &text) { set(m_inputsText, text); }
    void setOutputsText(const QString &text) { set(m_outputsText, text); }
    void setExtBoardInputsText(const QString &text) { set(m_extBoardInputsText, text); }
    void setExtBoardOutputsText(const QString &text) { set(m_extBoardOutputsText, text); }
    void setBufferText(const QString &text) { set(m_bufferText, text); }
    void setTool(const QPair<int, int> &tool) { set(m_tool, tool); }
    void setTextColor(const QColor &color) { set(m_textColor, color); }
    // Why the tool path shown stops short of the program's end; drawn in red
    // under the controller's state, nothing when empty.
    void setNoticeText(const QString &text) { set(m_noticeText, text); }
    // One line per value, counted from 1.
    void setAnalogInputs(const QList<double> &values);
    // The top right corner that something else covers (the view's buttons),
    // measured from the surface's top right corner; no text goes there.
    void setReservedCorner(const QSize &size) { set(m_reservedCorner, size); }
    QSize reservedCorner() const { return m_reservedCorner; }

    int repeatIteration() const { return m_repeatIteration; }
    int repeatCount() const { return m_repeatCount; }
    int lastLine() const { return m_lastLine; }
    int doneLine() const { return m_doneLine; }
    qint64 elapsedMs() const { return m_elapsedMs; }
    qint64 estimatedMs() const { return m_estimatedMs; }
    bool isKeyboardControlOn() const { return m_keyboardControlOn; }
    bool isKeyboardControlShown() const { return m_keyboardControlShown; }
    QString parserStateText() const { return m_parserStateText; }
    QString feedText() const { return m_feedText; }
    QString spindleText() const { return m_spindleText; }
    QString inputsText() const { return m_inputsText; }
    QString outputsText() const { return m_outputsText; }
    QString extBoardInputsText() const { return m_extBoardInputsText; }
    QString extBoardOutputsText() const { return m_extBoardOutputsText; }
    QString bufferText() const { return m_bufferText; }
    QString noticeText() const { return m_noticeText; }
    QStringList analogInputTexts() const { return m_analogInputTexts; }
    QPair<int, int> tool() const { return m_tool; }
    QColor textColor() const { return m_textColor; }

    QString elapsedText() const;
    // The part of the job done, 0 to 1: the done line against the last one.
    // A program whose last line is its first is done once that line is.
    double progress() const;
    // The renderer's surface.
    int width() const;
    int height() const;

    // Every text with the painter's font; the matrix and the scale are not
    // used, and the overlay paints whether visible or not.
    void paint(QPainter *painter, const Matrix4x4 &screenMatrix, double pixelScale) override;

private:
    struct Line;
    struct Layout;

    template <class T> void set(T &member, const T &value)
    {
        if (member == value)
            return;
        member = value;
        requestOverlayFrame();
    }
    Layout layout(const QFontMetrics &fm) const;

    Renderer *m_renderer;
    int m_repeatIteration = 0;
    int m_repeatCount = 0;
    int m_lastLine = 0;
    int m_doneLine = 0;
    qint64 m_elapsedMs = 0;
    qint64 m_estimatedMs = 0;
    bool m_keyboardControlOn = false;
    bool m_keyboardControlShown = false;
    QString m_parserStateText;
    QString m_feedText;
    QString m_spindleText;
    QString m_inputsText;
    QString m_outputsText;
    QString m_extBoardInputsText;
    QString m_extBoardOutputsText;
    QString m_bufferText;
    QString m_noticeText;
    QStringList m_analogInputTexts;
    QPair<int, int> m_tool { 0, 0 };
    QColor m_textColor;
    QSize m_reservedCorner;
};
