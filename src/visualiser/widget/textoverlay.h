#pragma once

#include "visualiser/scene/shaderdrawable.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class Renderer;

// The status texts over the 3D image: the controller's state at the top
// left, the extent of the program shown at the bottom left, job time and
// progress, send buffer, vertices, frame rate and task-list pass at the
// bottom right. It only draws what it is given and what the renderer
// measured; the setters store without asking for a repaint.
class TextOverlay : public ShaderDrawable
{
    Q_OBJECT
public:
    // renderer is borrowed and must outlive the overlay.
    TextOverlay(Renderer *renderer, QObject *parent);
    ~TextOverlay() override;

    // A count of -1 keeps the count.
    void setRepeat(int iteration, int count);
    void setLastLine(int line) { m_lastLine = line; }
    void setDoneLine(int line) { m_doneLine = line; }
    void setElapsed(const qint64 &ms) { m_elapsedMs = ms; }
    void setEstimated(qint64 ms) { m_estimatedMs = ms; }
    void setKeyboardControlOn(bool on) { m_keyboardControlOn = on; }
    void setKeyboardControlShown(bool shown) { m_keyboardControlShown = shown; }
    void setParserStateText(const QString &text) { m_parserStateText = text; }
    void setFeedText(const QString &text) { m_feedText = text; }
    void setSpindleText(const QString &text) { m_spindleText = text; }
    void setInputsText(const QString &text) { m_inputsText = text; }
    void setOutputsText(const QString &text) { m_outputsText = text; }
    void setExtBoardInputsText(const QString &text) { m_extBoardInputsText = text; }
    void setExtBoardOutputsText(const QString &text) { m_extBoardOutputsText = text; }
    void setBufferText(const QString &text) { m_bufferText = text; }
    void setTool(const QPair<int, int> &tool) { m_tool = tool; }
    void setTextColor(const QColor &color) { m_textColor = color; }
    // One line per value, counted from 1.
    void setAnalogInputs(const QList<double> &values);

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
    void drawProgress(QPainter *painter, int barWidth, double y);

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
    QStringList m_analogInputTexts;
    QPair<int, int> m_tool { 0, 0 };
    QColor m_textColor;
};
