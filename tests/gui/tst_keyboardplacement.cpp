/*
 * Checks the size and position of an on-screen keyboard as plain geometry: rectangles and a layout
 * name go in, a size or a point comes out. No widget is made, so the test runs without a GUI
 * application.
 */
#include "gui/keyboardplacement.h"

#include <QTest>

using software_keyboard::keyboardPosition;
using software_keyboard::keyboardSize;

class TestKeyboardPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sizeFollowsTheLayout_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QSize>("size");
        QTest::newRow("digits") << "digits" << QSize(300, 300);
        QTest::newRow("numbers") << "numbers" << QSize(550, 300);
        QTest::newRow("main") << "main" << QSize(700, 250);
        QTest::newRow("symbols") << "symbols" << QSize(700, 250);
        QTest::newRow("none") << QString() << QSize(700, 250);
    }

    void sizeFollowsTheLayout()
    {
        QFETCH(QString, layout);
        QFETCH(QSize, size);
        QCOMPARE(keyboardSize(layout), size);
    }

    // On a 1280 x 1024 screen, a 700 x 250 keyboard.
    void placement_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<bool>("textEditor");
        QTest::addColumn<QPoint>("position");
        // QRect counts its last row as inside, so the edit ends at 100 + 30 - 1 = 129, and a gap
        // of 5 gives 134. Above an edit the sum is 900 - 250 - 5 = 645.
        QTest::newRow("below an edit with room")
            << QRect(100, 100, 200, 30) << false << QPoint(100, 134);
        QTest::newRow("above an edit where the screen ends")
            << QRect(100, 900, 200, 30) << false << QPoint(100, 645);
        // The last screen column is 1279, and 1279 - 700 = 579.
        QTest::newRow("kept inside the right edge")
            << QRect(1000, 100, 200, 30) << false << QPoint(579, 134);
        // The edit fills rows 200 to 899, so the keyboard would cover part of it at the top as
        // well as at 1023 - 250 = 773; the bottom wins.
        QTest::newRow("screen bottom when neither fits")
            << QRect(100, 200, 200, 700) << false << QPoint(100, 773);
        // At the top the keyboard ends at row 249, just above the edit.
        QTest::newRow("screen top when only the bottom covers the edit")
            << QRect(100, 250, 200, 600) << false << QPoint(100, 0);
        QTest::newRow("above a text cursor with room")
            << QRect(100, 500, 2, 20) << true << QPoint(100, 245);
        // Above would start at 100 - 250 - 5, off the screen; just below would be 124.
        QTest::newRow("text cursor near the top: screen bottom beats just below")
            << QRect(100, 100, 2, 20) << true << QPoint(100, 773);
    }

    void placement()
    {
        QFETCH(QRect, anchor);
        QFETCH(bool, textEditor);
        QFETCH(QPoint, position);
        const QRect screen(0, 0, 1280, 1024);
        QCOMPARE(keyboardPosition(anchor, screen, QSize(700, 250), textEditor), position);
    }
};

QTEST_GUILESS_MAIN(TestKeyboardPlacement)
#include "tst_keyboardplacement.moc"
