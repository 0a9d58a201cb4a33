/*
 * Checks the guard against unexpected windows by the verdicts it leaves in a child process.
 * Started plainly, the program runs the outer suite, whose rows start the same executable again
 * with the inner-suite argument and one case's name. Started that way, main runs just that case of
 * InnerSuite, with the guard in place as its member. The outer row then looks for the expected
 * verdict in the child's output and compares its exit code, so a case that has to fail can pass
 * here.
 */
#include "support/modalanswers.h"
#include "support/unexpectedwindows.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QtTest>

namespace {

// The first argument that makes the program run the inner suite.
const char *const innerSuite = "--inner-suite";

} // namespace

// Cases whose verdicts the outer suite reads from a child process: a case
// that a closed window fails cannot be an expected failure in its own
// process.
class InnerSuite : public QObject
{
    Q_OBJECT

    support::UnexpectedWindows m_unexpected;

private Q_SLOTS:
    void boxNobodyExpected()
    {
        QMessageBox::critical(nullptr, QStringLiteral("Tools"), QStringLiteral("Not stored."));
    }
    void boxAfterTheAnswers()
    {
        // The one answer is spent on the question, so the second box meets a living ModalAnswers
        // with nothing left for it.
        support::ModalAnswers answers({ support::press(QMessageBox::Yes) });
        QMessageBox::question(nullptr, QStringLiteral("Tools"), QStringLiteral("Delete it?"));
        QMessageBox::critical(nullptr, QStringLiteral("Tools"), QStringLiteral("Not deleted."));
    }
    void answeredBox()
    {
        support::ModalAnswers answers({ support::press(QMessageBox::Yes) });
        QCOMPARE(
            QMessageBox::question(nullptr, QStringLiteral("Tools"), QStringLiteral("Delete it?")),
            QMessageBox::Yes);
        QCOMPARE(answers.texts, QStringList { "Delete it?" });
        // The guard sees this box shown too; the empty list proves that it left the box to its
        // answer.
        QCOMPARE(m_unexpected.texts(), QStringList());
    }
    // Held to its parent only, a box waits for nobody.
    void boxOpenedOverItsParent()
    {
        QWidget parent;
        parent.show();
        auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tools"),
            QStringLiteral("Look."), QMessageBox::Ok, &parent);
        box->open();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        // The guard only queues its look at a window, so the queue is run before the checks, or
        // they could pass too early.
        QCoreApplication::processEvents();
        QVERIFY(box->isVisible());
        QCOMPARE(m_unexpected.texts(), QStringList());
    }
};

class tst_UnexpectedWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void verdicts_data()
    {
        QTest::addColumn<QString>("inner");
        QTest::addColumn<QString>("verdict");
        const QString closed = QStringLiteral(
            "FAIL!  : InnerSuite::%1() A window nobody expected was closed: \"%2\"");
        QTest::newRow("a box nobody expected")
            << "boxNobodyExpected" << closed.arg("boxNobodyExpected", "Not stored.");
        QTest::newRow("a box after the answers ran out")
            << "boxAfterTheAnswers" << closed.arg("boxAfterTheAnswers", "Not deleted.");
        QTest::newRow("a box answered") << "answeredBox"
                                        << "PASS   : InnerSuite::answeredBox()";
        QTest::newRow("a box opened over its parent")
            << "boxOpenedOverItsParent"
            << "PASS   : InnerSuite::boxOpenedOverItsParent()";
    }
    // Without the guard the failing cases would wait for an answer until
    // the wait below gives up.
    void verdicts()
    {
        QFETCH(QString, inner);
        QFETCH(QString, verdict);
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(
            QCoreApplication::applicationFilePath(), { QString::fromLatin1(innerSuite), inner });
        QVERIFY2(child.waitForFinished(60000), qPrintable(inner + " did not end"));
        const QString output = QString::fromUtf8(child.readAll());
        QVERIFY2(output.contains(verdict), qPrintable(output));
        // qExec returns the number of failed cases, and the child runs a single one: 1 for a FAIL
        // row, 0 for a PASS row.
        QCOMPARE(child.exitCode(), verdict.startsWith(QLatin1String("FAIL")) ? 1 : 0);
    }
};

int main(int argc, char *argv[])
{
    // Comes before either suite, since the guard in InnerSuite installs itself on qApp when
    // constructed.
    QApplication application(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], innerSuite) == 0) {
        InnerSuite inner;
        QStringList arguments = application.arguments();
        // QTest refuses options it does not know; what is left is the program's name and the case
        // to run.
        arguments.removeAt(1);
        return QTest::qExec(&inner, arguments);
    }
    tst_UnexpectedWindows suite;
    return QTest::qExec(&suite, argc, argv);
}

#include "tst_unexpectedwindows.moc"
