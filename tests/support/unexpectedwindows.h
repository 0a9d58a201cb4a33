#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class QWidget;

namespace support {

// Closes every window that holds the whole application (a message box or a
// dialog run with exec) and that no living ModalAnswers answers, and fails
// the running case with what the window showed. Such a window left open
// waits for an operator that a test run does not have, until the suite's
// time limit ends it with no word of the window. Kept by a suite while it
// runs; windows opened with open() hold only their parent and are left
// alone.
class UnexpectedWindows : public QObject
{
public:
    UnexpectedWindows();
    ~UnexpectedWindows() override;

    // What each window closed showed: a box's text, another window's title.
    const QStringList &texts() const { return m_texts; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void closeIfUnexpected(const QPointer<QWidget> &window);

    QStringList m_texts;
};

} // namespace support
