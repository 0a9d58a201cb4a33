/*
 * Checks the controller information dialog from outside, through its child widgets and the label
 * text an operator would read. Data rows carry a function that fills a fresh CncInfo; the test
 * passes that object to setInfo and compares the rendered lines with the expected ones. Other
 * cases check the form's button and picture, then open the dialog over a real window to test input
 * blocking and deletion. The helpers at the top are shared by these cases, which otherwise keep no
 * common state.
 */
#include "controller/cncinfo.h"
#include "ui/cncproperties/frmcncctrl.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <functional>

namespace {

using Fill = std::function<void(controller::CncInfo &)>;

// Looks the label up by object name, so renaming it in the form makes this null, and the callers
// use the result unchecked.
QLabel *infoLabel(const frmCncCtrl *dialog)
{
    return dialog->findChild<QLabel *>(QStringLiteral("lblCncController"));
}

// The lines the label shows an operator.
QStringList shownLines(const QLabel *label)
{
    // Rendering the HTML turns each <br/> into a newline and decodes entities, so a value that was
    // not escaped shows up as altered text.
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText().split(QLatin1Char('\n'));
}

// Some pixel differs from the first.
bool showsSomething(const QImage &image)
{
    // A blank frame has one uniform colour and gives false, as does an empty image, for which the
    // loops never run.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(0, 0))
                return true;
        }
    }
    return false;
}

} // namespace

// Lets QTest store a Fill in a data column and fetch it back. The macro has to stand at global
// scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Fill)

// The controller information dialog: the text it builds from the board's
// identity, its picture, and how it opens over a window and goes.
class tst_FrmCncCtrl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textBeforeIdentification()
    {
        const controller::CncInfo info;
        frmCncCtrl dialog;
        dialog.setInfo(info);
        // Compares the raw markup, not the rendered lines. "Undefined" ends the text twice because
        // build date and build time each have their own default.
        QCOMPARE(infoLabel(&dialog)->text(),
            QStringLiteral("<html><head/><body><p>Board name: Not set<br/>Board serial: Not "
                           "set<br/>Firmware version: Undefined<br/>Fimware revision: "
                           "Undefined<br/>Build date: Undefined Undefined</p></body></html>"));
    }

    void shownAsTheBoardSentIt_data()
    {
        QTest::addColumn<Fill>("fill");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("identified")
            << Fill([](controller::CncInfo &info) {
                   info.setBoardName(QStringLiteral("RDX-B2"));
                   info.setBoardSerial(QStringLiteral("0042"));
                   info.setFirmwareVersion(4, 4, 41);
                   info.setFirmwareRevision(QStringLiteral("g1a2b3c4"));
                   info.setBuildDate(QStringLiteral("2023-05-17"));
                   info.setBuildTime(QStringLiteral("14:03:22UTC"));
               })
            << QStringList({ "Board name: RDX-B2", "Board serial: 0042", "Firmware version: 4.4.41",
                   "Fimware revision: g1a2b3c4", "Build date: 2023-05-17 14:03:22UTC" });
        // A second fill pass would take "%9" for the build date's place.
        QTest::newRow("serial with markup and a place")
            << Fill(
                   [](controller::CncInfo &info) { info.setBoardSerial(QStringLiteral("A%9<b>")); })
            << QStringList(
                   { "Board name: Not set", "Board serial: A%9<b>", "Firmware version: Undefined",
                       "Fimware revision: Undefined", "Build date: Undefined Undefined" });
        // Each value must come out literally. The serial "&lt;%2" has to be escaped to
        // "&amp;lt;%2" to be shown as typed; put in raw, it would read "<%2".
        QTest::newRow("places and entities everywhere")
            << Fill([](controller::CncInfo &info) {
                   info.setBoardName(QStringLiteral("%1 & %11"));
                   info.setBoardSerial(QStringLiteral("&lt;%2"));
                   info.setFirmwareRevision(QStringLiteral("%10</p>"));
                   info.setBuildDate(QStringLiteral("<i>%3"));
                   info.setBuildTime(QStringLiteral("\"%9\""));
               })
            << QStringList(
                   { "Board name: %1 & %11", "Board serial: &lt;%2", "Firmware version: Undefined",
                       "Fimware revision: %10</p>", "Build date: <i>%3 \"%9\"" });
    }

    void shownAsTheBoardSentIt()
    {
        QFETCH(Fill, fill);
        QFETCH(QStringList, shown);
        // A new object for each row, so fields the row does not fill keep their defaults, such as
        // "Not set".
        controller::CncInfo info;
        fill(info);
        frmCncCtrl dialog;
        dialog.setInfo(info);
        QCOMPARE(shownLines(infoLabel(&dialog)), shown);
    }

    void formShowsTheChip()
    {
        frmCncCtrl dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("CNC controller"));
        const auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        QCOMPARE(buttons->buttons().size(), 1);
        QVERIFY(buttons->button(QDialogButtonBox::Ok));
        // A pixmap that fails to load has size 0x0, so this also catches a missing resource.
        QCOMPARE(QPixmap(QStringLiteral(":/images/icon_256.png")).size(), QSize(256, 256));
        auto *frame = dialog.findChild<QFrame *>(QStringLiteral("frame"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(showsSomething(frame->grab().toImage()));
    }

    void closing_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("OK") << false;
        QTest::newRow("Escape") << true;
    }

    // The dialog opens over its window without waiting, keeps the text it
    // had, holds the window's input while open and is gone once closed.
    void closing()
    {
        QFETCH(bool, byEscape);
        QWidget window;
        // The window owns the button. As a direct child its geometry is in window coordinates,
        // which is what the click on the window handle needs.
        auto *behind = new QPushButton(QStringLiteral("behind"), &window);
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicks(behind, &QPushButton::clicked);
        // Through the window system, where a modal dialog holds the input.
        const auto clickBehind = [&window, behind] {
            QTest::mouseClick(
                window.windowHandle(), Qt::LeftButton, Qt::NoModifier, behind->geometry().center());
        };

        controller::CncInfo info;
        info.setBoardName(QStringLiteral("RDX-B2"));
        // The QPointer turns null when the dialog is deleted, so the end of the test can tell
        // deletion from mere hiding.
        const QPointer<frmCncCtrl> dialog = frmCncCtrl::showControllerInfo(&window, info);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->parentWidget(), &window);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        // Changing the caller's object after opening must not reach the text already shown.
        info.setBoardName(QStringLiteral("later"));
        QCOMPARE(shownLines(infoLabel(dialog)).constFirst(), QStringLiteral("Board name: RDX-B2"));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        clickBehind();
        QCOMPARE(clicks.count(), 0);

        if (byEscape) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                Qt::LeftButton);
        }
        // Keeps the event loop running while it waits, since a deferred deletion happens only
        // there.
        QTRY_VERIFY(dialog.isNull());
        clickBehind();
        // The same click now lands, which proves that the zero above came from the modal dialog
        // and not from a missed button. Exactly 1 also means the blocked click was not delivered
        // late.
        QCOMPARE(clicks.count(), 1);
    }
};

QTEST_MAIN(tst_FrmCncCtrl)
#include "tst_frmcncctrl.moc"
