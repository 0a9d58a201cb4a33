/*
 * Checks the script highlighter, the script editor form, the delegate that opens that form in a
 * table cell, and the macro dialog built around one such cell. The colour tests fill a bare
 * document, have it highlighted at once and read the formats back from its block layouts, so they
 * need no window. The form is then driven on its own, where it reports by signals, and inside a
 * view, where the delegate takes the result and those signals stay silent. Every test builds its
 * own objects, so none depends on what another left.
 */
#include "scripting/editmacros.h"
#include "scripting/scripteditorform.h"
#include "scripting/scripthighlighter.h"
#include "scripting/scriptitemdelegate.h"
#include "support/waitbound.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

namespace {

// The colour and weight the highlighter gave one character.
struct Shown
{
    QString colour; // "#rrggbb", empty where nothing is coloured
    int weight = 0;
};

// A syntax highlighter puts its formats in the block's layout and not in the document's own
// character formats, so a text cursor would not see them. The position counts from the start of
// the block. Ranges are half open: start 2 with length 3 covers 2, 3 and 4.
Shown shownAt(QTextDocument &document, int blockNumber, int position)
{
    const QTextBlock block = document.findBlockByNumber(blockNumber);
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (position >= range.start && position < range.start + range.length) {
            return { range.format.foreground().color().name(QColor::HexRgb).toUpper(),
                range.format.fontWeight() };
        }
    }
    // No range covers the character: the colour is empty and the weight 0, which is what a row
    // with an empty colour expects.
    return {};
}

// The colour of the first character of text in the given line.
QString colourOf(QTextDocument &document, int line, const QString &text, int from = 0)
{
    const QString lineText = document.findBlockByNumber(line).text();
    // Only the first occurrence is looked at, so a row's text must not stand earlier in its line
    // with another meaning. A text that is not there gives "missing", which fails the comparison
    // with a readable word.
    const int position = int(lineText.indexOf(text, from));
    if (position < 0)
        return QStringLiteral("missing");
    // Every character of it must show the same colour.
    const QString first = shownAt(document, line, position).colour;
    for (int i = 1; i < text.size(); ++i) {
        if (shownAt(document, line, position + i).colour != first)
            return QStringLiteral("mixed");
    }
    return first;
}

} // namespace

class TestScriptEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void colours_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour");

        // The comment holds a G word of its own, so its row also shows that the comment's colour
        // wins over the one G0 gets elsewhere.
        const QString send = QStringLiteral("$.send(\"X10\"); // G0");
        QTest::newRow("$ member") << send << 0 << "$.send"
                                  << "#9876AA";
        QTest::newRow("word in a string") << send << 0 << "\"X10\""
                                          << "#6A8759";
        QTest::newRow("line comment") << send << 0 << "// G0"
                                      << "#7D7F82";
        const QString block = QStringLiteral("G0 X1\n/* start\nG1 X10 Y5\n12 var\nend */ G1\nG1");
        QTest::newRow("G word") << block << 0 << "G0"
                                << "#FFC66D";
        QTest::newRow("comment opened") << block << 1 << "/* start"
                                        << "#7D7F82";
        QTest::newRow("G-code inside") << block << 2 << "G1 X10 Y5"
                                       << "#7D7F82";
        QTest::newRow("number and keyword inside") << block << 3 << "12 var"
                                                   << "#7D7F82";
        QTest::newRow("comment closed") << block << 4 << "end */"
                                        << "#7D7F82";
        QTest::newRow("after the close") << block << 4 << "G1"
                                         << "#FFC66D";
        QTest::newRow("next line") << block << 5 << "G1"
                                   << "#FFC66D";
        // The slash right after the star must not close the comment which that same star opens, so
        // the second line is still inside it.
        QTest::newRow("comment left open") << "/*/ G1\nG1" << 1 << "G1"
                                           << "#7D7F82";
        // A directive starts like a line comment but has a colour of its own, so it must be told
        // apart before the comment rule settles the line.
        QTest::newRow("include directive") << "// include \"lib\"" << 0 << "// include \"lib\""
                                           << "#F96F57";
        QTest::newRow("parseInt") << "var a = parseInt(b);" << 0 << "parseInt"
                                  << "#CC7832";
        QTest::newRow("function") << "function f" << 0 << "function"
                                  << "#CC7832";
        QTest::newRow("axis member") << "$.wc.x()" << 0 << "$.wc.x"
                                     << "#9876AA";
        QTest::newRow("axis member, capital") << "a.X()" << 0 << ".X"
                                              << "#9876AA";
        // A capital is accepted for the axis member above but not for the root's member: the $
        // before WC stays without colour.
        QTest::newRow("root member in capitals") << "$.WC" << 0 << "$"
                                                 << "";
        QTest::newRow("enumeration") << "Status.IDLE" << 0 << "Status.IDLE"
                                     << "#008000";
        QTest::newRow("number") << "a = 42;" << 0 << "42"
                                << "#5897BB";
    }
    void colours()
    {
        QFETCH(QString, script);
        QFETCH(int, line);
        QFETCH(QString, text);
        QFETCH(QString, colour);
        QTextDocument document;
        // The highlighter comes after the text and is told to rehighlight at once. Its own first
        // pass would wait for the event loop, which this test does not enter.
        document.setPlainText(script);
        (new ScriptHighlighter(&document))->rehighlight();
        QCOMPARE(colourOf(document, line, text), colour);
    }

    void weights()
    {
        QTextDocument document;
        document.setPlainText(QStringLiteral("var x = $.send(\"G1\")"));
        (new ScriptHighlighter(&document))->rehighlight();
        // Position 0 is the v of var and position 8 the $ of $.send, so the keyword is bold and
        // the member is not. An unformatted character would give 0, so both lines also prove that
        // a format is there.
        QCOMPARE(shownAt(document, 0, 0).weight, int(QFont::Bold));
        QCOMPARE(shownAt(document, 0, 8).weight, int(QFont::Normal));
    }

    void theFormAsBuilt()
    {
        ScriptEditorForm form(nullptr, false);
        QCOMPARE(form.objectName(), QStringLiteral("ScriptEditorForm"));
        QCOMPARE(form.size(), QSize(426, 317));
        QCOMPARE(form.windowModality(), Qt::WindowModal);
        QCOMPARE(form.frameShape(), QFrame::StyledPanel);
        QCOMPARE(form.frameShadow(), QFrame::Sunken);
        QCOMPARE(form.property("sizeGripEnabled"), QVariant(false));
        auto *text = form.findChild<QTextEdit *>(QStringLiteral("txtScript"));
        QVERIFY(text);
        QVERIFY(!text->acceptRichText());
        QCOMPARE(text->tabStopDistance(), 20.0);
        QCOMPARE(text->lineWrapMode(), QTextEdit::NoWrap);
        QCOMPARE(text->font().family(), QStringLiteral("Consolas"));
        QCOMPARE(
            form.findChild<QPushButton *>(QStringLiteral("cmdOk"))->text(), QStringLiteral("OK"));
        QCOMPARE(form.findChild<QPushButton *>(QStringLiteral("cmdCancel"))->text(),
            QStringLiteral("Cancel"));
    }

    void freeStandingReportsBySignals()
    {
        ScriptEditorForm form(nullptr, false);
        form.setText(QStringLiteral("G0 X1\nG1 X2"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *text = form.findChild<QTextEdit *>(QStringLiteral("txtScript"));
        // The text has 5 + 1 + 5 = 11 characters with its line break, so the cursor stands behind
        // the last one.
        QCOMPARE(text->textCursor().position(), 11);
        // A click on the frame outside the text does nothing.
        QTest::mouseClick(&form, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        QVERIFY(form.isVisible());
        QSignalSpy accepted(&form, &ScriptEditorForm::accepted);
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("cmdOk")), Qt::LeftButton);
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(accepted.first().first().toString(), QStringLiteral("G0 X1\nG1 X2"));
        QVERIFY(!form.isVisible());

        // The same form is shown a second time, so OK may only hide it and must leave it usable.
        form.show();
        QSignalSpy rejected(&form, &ScriptEditorForm::rejected);
        QTest::mouseClick(
            form.findChild<QPushButton *>(QStringLiteral("cmdCancel")), Qt::LeftButton);
        QCOMPARE(rejected.count(), 1);
        QVERIFY(!form.isVisible());
    }

    // The cell's editor: OK commits through the delegate, Cancel drops.
    void delegateModeCommitsAndDrops_data()
    {
        // The second column is the text the model must hold afterwards. It starts as G0 X1 and the
        // editor is set to G1 X5, so Cancel has to leave the first.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("cell");
        QTest::newRow("OK") << "cmdOk"
                            << "G1 X5";
        QTest::newRow("Cancel") << "cmdCancel"
                                << "G0 X1";
    }
    void delegateModeCommitsAndDrops()
    {
        QFETCH(QString, button);
        QFETCH(QString, cell);
        // Declared before the view, so that the view is destroyed first and does not outlive its
        // model.
        QStandardItemModel model(1, 1);
        model.setItem(0, 0, new QStandardItem(QStringLiteral("G0 X1")));
        QTableView view;
        view.resize(600, 400);
        view.verticalHeader()->setStretchLastSection(true);
        view.horizontalHeader()->setStretchLastSection(true);
        auto *delegate = new ScriptItemDelegate(&view);
        view.setItemDelegateForColumn(0, delegate);
        view.setModel(&model);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy created(delegate, &ScriptItemDelegate::editorCreated);
        QSignalSpy destroyed(delegate, &ScriptItemDelegate::editorDestroyed);
        view.edit(model.index(0, 0));
        // Counted without waiting: the editor has to be made within the call of edit(), as the
        // next line looks for it among the view's children.
        QCOMPARE(created.count(), 1);
        auto *form = view.findChild<ScriptEditorForm *>();
        QVERIFY(form);
        QCOMPARE(form->text(), QStringLiteral("G0 X1"));
        form->setText(QStringLiteral("G1 X5"));
        // The spies are objects of their own and keep their counts when the form is deleted, so
        // they can still be read at the end.
        QSignalSpy accepted(form, &ScriptEditorForm::accepted);
        QSignalSpy rejected(form, &ScriptEditorForm::rejected);
        form->findChild<QPushButton *>(button)->click();
        // wait() only notices a signal sent after it is called. The test therefore relies on the
        // editor being destroyed from the event loop, not within the click.
        QVERIFY(destroyed.wait(support::waitBoundMs));
        QCOMPARE(model.item(0, 0)->text(), cell);
        QCOMPARE(accepted.count() + rejected.count(), 0);
    }

    void editMacrosShowsOneCell()
    {
        EditMacros dialog(QStringLiteral("G0 X1\nG1 X2"));
        QCOMPARE(dialog.objectName(), QStringLiteral("EditMacros"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit macros"));
        QCOMPARE(dialog.size(), QSize(581, 332));
        auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("tw_macrosCode"));
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->columnCount(), 1);
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Macro preview"));
        // The dialog is not shown here, so isVisible() would be false for any child. isHidden() is
        // true for a child only when it was hidden explicitly.
        QVERIFY(table->horizontalHeader()->isHidden());
        QVERIFY(qobject_cast<ScriptItemDelegate *>(table->itemDelegateForColumn(0)));
        QCOMPARE(dialog.script(), QStringLiteral("G0 X1\nG1 X2"));
        // script() has to follow the cell: a text changed in the table must come back from the
        // next call, not the one given to the constructor.
        table->item(0, 0)->setText(QStringLiteral("M5"));
        QCOMPARE(dialog.script(), QStringLiteral("M5"));
    }
};

QTEST_MAIN(TestScriptEditor)
#include "tst_scripteditor.moc"
