/*
 * Checks three line edit validators with tables of typed texts, and the helpers that open message
 * boxes and an integer dialog without blocking. For each table, QtTest calls the function with the
 * _data suffix first and then runs its partner once per row, with a new validator each time. The
 * dialog tests depend on the event loop: they look at the state before it runs, then let it run
 * until the dialog has shown or deleted itself. The default locale is fixed before the first test.
 */
#include "gui/doublevalidator.h"
#include "gui/ipvalidator.h"
#include "gui/nonmodaldialogs.h"
#include "gui/relativedoublevalidator.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QtTest>

// Lets the state travel through QVariant, which addColumn() and QFETCH need.
Q_DECLARE_METATYPE(QValidator::State)

class TestValidators : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void decimalSeparators_data();
    void decimalSeparators();
    void ipAddresses_data();
    void ipAddresses();
    void relativeNumbers_data();
    void relativeNumbers();
    void intermediateKeepsTheLastNumbers();

    void messageBoxOpensFromTheEventLoop();
    void integerInput();
};

// A new validator starts with the default locale, so without this the results could depend on the
// machine's settings.
void TestValidators::initTestCase() { QLocale::setDefault(QLocale::c()); }

// Both separators must pass under both locales, whichever of them the locale itself uses.
void TestValidators::decimalSeparators_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QValidator::State>("state");
    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German, QLocale::Germany);
    QTest::newRow("point") << c << QStringLiteral("1.5") << QValidator::Acceptable;
    QTest::newRow("comma") << c << QStringLiteral("1,5") << QValidator::Acceptable;
    QTest::newRow("point, decimal comma locale")
        << german << QStringLiteral("1.5") << QValidator::Acceptable;
    QTest::newRow("comma, decimal comma locale")
        << german << QStringLiteral("1,5") << QValidator::Acceptable;
    // Three digits after the separator against the limit of 2 that the test sets. No further
    // typing could mend it, hence Invalid rather than Intermediate.
    QTest::newRow("too many decimals") << c << QStringLiteral("1,555") << QValidator::Invalid;
    QTest::newRow("letters") << c << QStringLiteral("1a") << QValidator::Invalid;
}

void TestValidators::decimalSeparators()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(QValidator::State, state);
    DoubleValidator validator(0, 10000, 2);
    validator.setLocale(locale);
    // validate() takes the text by reference and could rewrite it; the copy proves that a comma
    // stays a comma in what the user typed.
    const QString typed = text;
    int pos = 0;
    QCOMPARE(validator.validate(text, pos), state);
    QCOMPARE(text, typed);
}

void TestValidators::ipAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QValidator::State>("state");
    QTest::newRow("address") << QStringLiteral("192.168.0.1") << QValidator::Acceptable;
    QTest::newRow("leading zeros") << QStringLiteral("010.000.001.255") << QValidator::Acceptable;
    QTest::newRow("unfinished") << QStringLiteral("192.168.") << QValidator::Intermediate;
    QTest::newRow("octet too big") << QStringLiteral("256.1.1.1") << QValidator::Invalid;
    QTest::newRow("five octets") << QStringLiteral("1.2.3.4.5") << QValidator::Invalid;
    QTest::newRow("letters") << QStringLiteral("1.2.3.a") << QValidator::Invalid;
}

void TestValidators::ipAddresses()
{
    QFETCH(QString, text);
    QFETCH(QValidator::State, state);
    IPValidator validator;
    int pos = 0;
    QCOMPARE(validator.validate(text, pos), state);
}

// A leading plus marks a relative number, with or without brackets. Rows that are not Acceptable
// expect false and 0, the numbers of a validator that has not yet accepted anything. The range
// runs from the row's bottom to 100.
void TestValidators::relativeNumbers_data()
{
    QTest::addColumn<double>("bottom");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QValidator::State>("state");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<double>("value");
    const auto acceptable = QValidator::Acceptable;
    const auto intermediate = QValidator::Intermediate;
    const auto invalid = QValidator::Invalid;
    QTest::newRow("absolute") << 0.0 << QStringLiteral("50") << acceptable << false << 50.0;
    QTest::newRow("plus") << 0.0 << QStringLiteral("+50") << acceptable << true << 50.0;
    QTest::newRow("bracketed") << 0.0 << QStringLiteral("+(50)") << acceptable << true << 50.0;
    QTest::newRow("opening") << 0.0 << QStringLiteral("+(") << intermediate << false << 0.0;
    // 50 is in range, but the missing bracket keeps the text unfinished, so its number is not
    // taken over.
    QTest::newRow("unclosed") << 0.0 << QStringLiteral("+(50") << intermediate << false << 0.0;
    QTest::newRow("out of range") << 0.0 << QStringLiteral("150") << invalid << false << 0.0;
    QTest::newRow("bracketed out of range")
        << 0.0 << QStringLiteral("+(150)") << invalid << false << 0.0;
    QTest::newRow("empty") << 0.0 << QString() << intermediate << false << 0.0;
    QTest::newRow("sign") << 0.0 << QStringLiteral("+") << intermediate << false << 0.0;
    QTest::newRow("letters") << 0.0 << QStringLiteral("+(x)") << invalid << false << 0.0;
    // The bottom of -100 leaves room for a negative number to follow the sign.
    QTest::newRow("minus alone") << -100.0 << QStringLiteral("-") << intermediate << false << 0.0;
    // A negative relative number needs the brackets, because a bare "-5" is read as absolute in
    // the next row.
    QTest::newRow("bracketed negative")
        << -100.0 << QStringLiteral("+(-5)") << acceptable << true << -5.0;
    QTest::newRow("negative") << -100.0 << QStringLiteral("-5") << acceptable << false << -5.0;
}

void TestValidators::relativeNumbers()
{
    QFETCH(double, bottom);
    QFETCH(QString, text);
    QFETCH(QValidator::State, state);
    QFETCH(bool, relative);
    QFETCH(double, value);
    RelativeDoubleValidator validator(bottom, 100, 3);
    int pos = text.size();
    QCOMPARE(validator.validate(text, pos), state);
    QCOMPARE(validator.isRelative(), relative);
    // For doubles QCOMPARE is fuzzy, but an expected 0 is met only by 0 itself.
    QCOMPARE(validator.value(), value);
}

// The relative and the absolute number are kept apart: "+(12.5)" sets the first, "40" the second
// and leaves 12.5 alone. The unfinished "+(" then changes neither number, nor the absolute mode.
void TestValidators::intermediateKeepsTheLastNumbers()
{
    RelativeDoubleValidator validator(0, 100, 3);
    QString text = QStringLiteral("+(12.5)");
    int pos = 0;
    validator.validate(text, pos);
    text = QStringLiteral("40");
    validator.validate(text, pos);
    QCOMPARE(validator.relativeValue(), 12.5);
    QCOMPARE(validator.value(), 40.0);
    text = QStringLiteral("+(");
    QCOMPARE(validator.validate(text, pos), QValidator::Intermediate);
    QVERIFY(!validator.isRelative());
    QCOMPARE(validator.relativeValue(), 12.5);
    QCOMPARE(validator.value(), 40.0);
}

// The helper returns a box that is still hidden; it opens once the event loop runs.
void TestValidators::messageBoxOpensFromTheEventLoop()
{
    QWidget parent;
    parent.show();
    QPointer<QMessageBox> box = showWarningMessage(&parent, QStringLiteral("Title"),
        QStringLiteral("Text"), QMessageBox::Ok | QMessageBox::Cancel);
    QVERIFY(box);
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->text(), QStringLiteral("Text"));
    // Must come before anything that processes events, or the box could already be open.
    QVERIFY(!box->isVisible());
    QSignalSpy finished(box.data(), &QDialog::finished);
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    // click() emits finished() before it returns, so the count needs no waiting. The deletion does
    // need the event loop, and the QPointer turns null when it happens.
    box->button(QMessageBox::Cancel)->click();
    QCOMPARE(finished.count(), 1);
    QTRY_VERIFY(box.isNull());

    QCOMPARE(
        QPointer<QMessageBox>(showCriticalMessage(&parent, {}, {}))->icon(), QMessageBox::Critical);
    QCOMPARE(showQuestionMessage(&parent, {}, {})->icon(), QMessageBox::Question);
    QCOMPARE(showInformationMessage(&parent, {}, {})->icon(), QMessageBox::Information);
}

// The callback must run for an accepted dialog only, and with the value then set: nothing after
// reject(), 8 after accept().
void TestValidators::integerInput()
{
    QWidget parent;
    parent.show();
    QList<int> accepted;
    const auto callback = [&accepted](int value) { accepted << value; };

    showIntegerInput(
        &parent, QStringLiteral("Line"), QStringLiteral("Number"), 5, 1, 10, 1, callback);
    // The dialog is reached as a child of the parent widget.
    QPointer<QInputDialog> dialog = parent.findChild<QInputDialog *>();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->intValue(), 5);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    dialog->reject();
    // Waiting for the deletion also makes sure that the next findChild() cannot return this first
    // dialog.
    QTRY_VERIFY(dialog.isNull());
    QVERIFY(accepted.isEmpty());

    showIntegerInput(
        &parent, QStringLiteral("Line"), QStringLiteral("Number"), 5, 1, 10, 1, callback);
    dialog = parent.findChild<QInputDialog *>();
    QVERIFY(dialog);
    dialog->setIntValue(8);
    dialog->accept();
    // The callback has already run when accept() returns; only the dialog's deletion is left to
    // the event loop.
    QCOMPARE(accepted, QList<int> { 8 });
    QTRY_VERIFY(dialog.isNull());
}

QTEST_MAIN(TestValidators)
#include "tst_validators.moc"
