#pragma once

#include <QWidget>

class QBoxLayout;
class QGridLayout;
class QToolButton;

// A pad of jog buttons, for the jog panel to collect, connect, direct and
// show by axis. It holds no jogging logic: each form hands out its buttons
// and layouts, the same objects for its whole life, null where it has none.
// Every QToolButton below a pad is one of its buttons, and every button's
// object name begins with "cmd".
class JogCmdWidget : public QWidget
{
    Q_OBJECT

public:
    ~JogCmdWidget() override;

    QToolButton *stopButton() const { return m_parts.stop; }
    QToolButton *xPlusButton() const { return m_parts.xPlus; }
    QToolButton *xMinusButton() const { return m_parts.xMinus; }
    QToolButton *yPlusButton() const { return m_parts.yPlus; }
    QToolButton *yMinusButton() const { return m_parts.yMinus; }
    QToolButton *zPlusButton() const { return m_parts.zPlus; }
    QToolButton *zMinusButton() const { return m_parts.zMinus; }
    QToolButton *aPlusButton() const { return m_parts.aPlus; }
    QToolButton *aMinusButton() const { return m_parts.aMinus; }
    QToolButton *bPlusButton() const { return m_parts.bPlus; }
    QToolButton *bMinusButton() const { return m_parts.bMinus; }
    QToolButton *cPlusButton() const { return m_parts.cPlus; }
    QToolButton *cMinusButton() const { return m_parts.cMinus; }
    QToolButton *yPlusXPlusButton() const { return m_parts.yPlusXPlus; }
    QToolButton *yMinusXMinusButton() const { return m_parts.yMinusXMinus; }
    QToolButton *yMinusXPlusButton() const { return m_parts.yMinusXPlus; }
    QToolButton *yPlusXMinusButton() const { return m_parts.yPlusXMinus; }
    QGridLayout *arrowsLayout() const { return m_parts.arrows; }
    QBoxLayout *aArrowsLayout() const { return m_parts.aArrows; }
    QBoxLayout *aLayout() const { return m_parts.a; }
    QBoxLayout *bLayout() const { return m_parts.b; }
    QBoxLayout *cLayout() const { return m_parts.c; }
    QBoxLayout *yLayout() const { return m_parts.y; }

protected:
    explicit JogCmdWidget(QWidget *parent = nullptr);
    // Once the form is built: finds its parts by their object names.
    void takeParts();

private:
    struct Parts
    {
        QToolButton *stop = nullptr;
        QToolButton *xPlus = nullptr;
        QToolButton *xMinus = nullptr;
        QToolButton *yPlus = nullptr;
        QToolButton *yMinus = nullptr;
        QToolButton *zPlus = nullptr;
        QToolButton *zMinus = nullptr;
        QToolButton *aPlus = nullptr;
        QToolButton *aMinus = nullptr;
        QToolButton *bPlus = nullptr;
        QToolButton *bMinus = nullptr;
        QToolButton *cPlus = nullptr;
        QToolButton *cMinus = nullptr;
        QToolButton *yPlusXPlus = nullptr;
        QToolButton *yMinusXMinus = nullptr;
        QToolButton *yMinusXPlus = nullptr;
        QToolButton *yPlusXMinus = nullptr;
        QGridLayout *arrows = nullptr;
        QBoxLayout *aArrows = nullptr;
        QBoxLayout *a = nullptr;
        QBoxLayout *b = nullptr;
        QBoxLayout *c = nullptr;
        QBoxLayout *y = nullptr;
    };

    Parts m_parts;
};
