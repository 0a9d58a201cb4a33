/*
 * Gives the pads their common ground: the constructor registers the images before a derived class
 * loads its form, and takeParts() afterwards looks up the form's named children once and keeps the
 * pointers for the getters.
 */
#include "jogcmdwidget.h"

#include "ui/jog/jogimages.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QToolButton>

JogCmdWidget::JogCmdWidget(QWidget *parent)
    : QWidget(parent)
{
    // Before the pad's form loads its arrows.
    registerJogImages();
}

JogCmdWidget::~JogCmdWidget() = default;

// findChild() searches the whole tree below the pad and gives null for a name the form lacks, so a
// part renamed in a form shows up as a null getter. The pointers are borrowed from Qt's parent
// tree.
void JogCmdWidget::takeParts()
{
    const auto button
        = [this](const char *name) { return findChild<QToolButton *>(QLatin1String(name)); };
    const auto box
        = [this](const char *name) { return findChild<QBoxLayout *>(QLatin1String(name)); };
    m_parts.stop = button("cmdStop");
    m_parts.xPlus = button("cmdXPlus");
    m_parts.xMinus = button("cmdXMinus");
    m_parts.yPlus = button("cmdYPlus");
    m_parts.yMinus = button("cmdYMinus");
    m_parts.zPlus = button("cmdZPlus");
    m_parts.zMinus = button("cmdZMinus");
    m_parts.aPlus = button("cmdAPlus");
    m_parts.aMinus = button("cmdAMinus");
    m_parts.bPlus = button("cmdBPlus");
    m_parts.bMinus = button("cmdBMinus");
    m_parts.cPlus = button("cmdCPlus");
    m_parts.cMinus = button("cmdCMinus");
    m_parts.yPlusXPlus = button("cmdYPlusXPlus");
    m_parts.yMinusXMinus = button("cmdYMinusXMinus");
    m_parts.yMinusXPlus = button("cmdYMinusXPlus");
    m_parts.yPlusXMinus = button("cmdYPlusXMinus");
    m_parts.arrows = findChild<QGridLayout *>(QStringLiteral("gridArrows"));
    m_parts.aArrows = box("layoutArrowsA");
    m_parts.a = box("layoutA");
    m_parts.b = box("layoutB");
    m_parts.c = box("layoutC");
    m_parts.y = box("layoutY");
}
