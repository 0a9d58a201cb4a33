#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QTest>
#include <QTimer>

// Driving a page of a dialog as the operator does.

// Answers the modal message boxes that open, in turn, with the buttons given,
// and keeps the title and text of each; a box beyond those is closed, so an
// unexpected one fails the test instead of hanging it.
class BoxAnswers : public QObject
{
public:
    explicit BoxAnswers(QList<QMessageBox::StandardButton> buttons)
        : m_buttons(std::move(buttons))
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswers::answer);
        m_timer.start(10);
    }

    QStringList seen;

private:
    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == m_last)
            return;
        m_last = box;
        seen << box->windowTitle() + QStringLiteral(": ") + box->text();
        if (m_buttons.isEmpty())
            box->reject();
        else
            QTest::mouseClick(box->button(m_buttons.takeFirst()), Qt::LeftButton);
    }

    QList<QMessageBox::StandardButton> m_buttons;
    QPointer<QMessageBox> m_last;
    QTimer m_timer;
};

template <class T> T *field(QWidget *page, const char *name)
{
    return page->findChild<T *>(QLatin1String(name));
}

// Scrolled into view first, as the operator would: the click lands where
// the button is on the screen.
inline void click(QWidget *page, const char *name)
{
    QPushButton *button = field<QPushButton>(page, name);
    // Shown rows get their height when the posted layout request runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    field<QScrollArea>(page, "scrollArea")->ensureWidgetVisible(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

inline void type(QWidget *page, const char *name, const QString &text)
{
    QWidget *input = page->findChild<QWidget *>(QLatin1String(name));
    QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(input, Qt::Key_Delete);
    QTest::keyClicks(input, text);
}
