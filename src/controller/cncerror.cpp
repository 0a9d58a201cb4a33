/*
 * Turns numeric error and alarm codes into translated texts. Two static tables hold the source
 * strings, and a CodeTable ties each of them to its translation context and its texts for unknown
 * codes, so the public functions of both namespaces share one lookup. Translation happens on every
 * call, not when the tables are set up, so a text follows the translators installed at that
 * moment. Beyond plain lookup, nextCode() steps through the error table in row order, and
 * probeFailure() composes a longer message for the two probing alarms.
 */
#include "cncerror.h"

#include <QCoreApplication>

#include <algorithm>
#include <iterator>

namespace {

// One table row, made of a number and pointers to string literals. QT_TRANSLATE_NOOP only marks a
// literal for extraction and yields it unchanged, so a row holds the source text; the translated
// QString is made in CodeTable when someone asks for it.
struct CodeText
{
    // Unique within a table; with duplicates find() would return the first row and the later one
    // could not be reached.
    int code;
    // The source text is also the key under which Qt finds the translation, so rewording it here
    // detaches the existing translation until the catalogues are updated.
    const char *title;
    // May be empty, as for code 0, but must not be null, because description() reads its first
    // character.
    const char *description;
};

// The rows stand in ascending order of code, and nextCode() relies on it: it returns the code of
// the row that follows. A new row therefore belongs at its numeric place, not simply at the end.
// The numbering has gaps, from 54 to 58, 58 to 60 and 64 to 70, so a code cannot serve as an array
// index. Some titles repeat, such as "SD Card" for 60 to 64, and only the description tells those
// errors apart.
const CodeText errorTable[] = {
    { 0, QT_TRANSLATE_NOOP("CncError", "ok"), QT_TRANSLATE_NOOP("CncError", "") },
    { 1, QT_TRANSLATE_NOOP("CncError", "Expected command letter"),
        QT_TRANSLATE_NOOP(
            "CncError", "G-code words consist of a letter and a value. Letter was not found.") },
    { 2, QT_TRANSLATE_NOOP("CncError", "Bad number format"),
        QT_TRANSLATE_NOOP("CncError",
            "Missing the expected G-code word value or numeric value format is not valid.") },
    { 3, QT_TRANSLATE_NOOP("CncError", "Invalid statement"),
        QT_TRANSLATE_NOOP("CncError", "Grbl '$' system command was not recognized or supported.") },
    { 4, QT_TRANSLATE_NOOP("CncError", "Value < 0"),
        QT_TRANSLATE_NOOP("CncError", "Negative value received for an expected positive value.") },
    { 5, QT_TRANSLATE_NOOP("CncError", "Setting disabled"),
        QT_TRANSLATE_NOOP(
            "CncError", "Setting is not available, possibly due to limited driver support.") },
    { 6, QT_TRANSLATE_NOOP("CncError", "Value < 2 microseconds"),
        QT_TRANSLATE_NOOP(
            "CncError", "Step pulse time must be greater or equal to 2 microseconds.") },
    { 7, QT_TRANSLATE_NOOP("CncError", "EEPROM read fail. Using defaults"),
        QT_TRANSLATE_NOOP("CncError",
            "An EEPROM read failed. Auto-restoring affected EEPROM to default values.") },
    { 8, QT_TRANSLATE_NOOP("CncError", "Not idle"),
        QT_TRANSLATE_NOOP("CncError",
            "Grbl '$' command cannot be used unless Grbl is IDLE. Ensures smooth operation during "
            "a job.") },
    { 9, QT_TRANSLATE_NOOP("CncError", "G-code lock"),
        QT_TRANSLATE_NOOP(
            "CncError", "G-code commands are locked out during alarm or jog state.") },
    { 10, QT_TRANSLATE_NOOP("CncError", "Homing not enabled"),
        QT_TRANSLATE_NOOP(
            "CncError", "Soft limits cannot be enabled without homing also enabled.") },
    { 11, QT_TRANSLATE_NOOP("CncError", "Line overflow"),
        QT_TRANSLATE_NOOP("CncError",
            "Max characters per line exceeded. Received command line was not executed.") },
    { 12, QT_TRANSLATE_NOOP("CncError", "Step rate > 30kHz"),
        QT_TRANSLATE_NOOP("CncError",
            "Grbl '$' setting value cause the step rate to exceed the maximum supported.") },
    { 13, QT_TRANSLATE_NOOP("CncError", "Check Door"),
        QT_TRANSLATE_NOOP("CncError", "Safety door detected as opened and door state initiated.") },
    { 14, QT_TRANSLATE_NOOP("CncError", "Line length exceeded"),
        QT_TRANSLATE_NOOP("CncError",
            "Build info or startup line exceeded EEPROM line length limit. Line not stored.") },
    { 15, QT_TRANSLATE_NOOP("CncError", "Travel exceeded"),
        QT_TRANSLATE_NOOP(
            "CncError", "Jog target exceeds machine travel. Jog command has been ignored.") },
    { 16, QT_TRANSLATE_NOOP("CncError", "Invalid jog command"),
        QT_TRANSLATE_NOOP("CncError", "Jog command has no '=' or contains prohibited g-code.") },
    { 17, QT_TRANSLATE_NOOP("CncError", "Setting forbidden"),
        QT_TRANSLATE_NOOP("CncError", "Laser mode requires PWM output.") },
    { 18, QT_TRANSLATE_NOOP("CncError", "Reset asserted"),
        QT_TRANSLATE_NOOP("CncError", "Reset asserted.") },
    { 19, QT_TRANSLATE_NOOP("CncError", "Non positive value"),
        QT_TRANSLATE_NOOP("CncError", "Non positive value.") },
    { 20, QT_TRANSLATE_NOOP("CncError", "Unsupported command"),
        QT_TRANSLATE_NOOP("CncError", "Unsupported or invalid g-code command found in block.") },
    { 21, QT_TRANSLATE_NOOP("CncError", "Modal group violation"),
        QT_TRANSLATE_NOOP(
            "CncError", "More than one g-code command from same modal group found in block.") },
    { 22, QT_TRANSLATE_NOOP("CncError", "Undefined feed rate"),
        QT_TRANSLATE_NOOP("CncError", "Feed rate has not yet been set or is undefined.") },
    { 23, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:23"),
        QT_TRANSLATE_NOOP("CncError", "G-code command in block requires an integer value.") },
    { 24, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:24"),
        QT_TRANSLATE_NOOP(
            "CncError", "More than one g-code command that requires axis words found in block.") },
    { 25, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:25"),
        QT_TRANSLATE_NOOP("CncError", "Repeated g-code word found in block.") },
    { 26, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:26"),
        QT_TRANSLATE_NOOP("CncError",
            "No axis words found in block for g-code command or current modal state which requires "
            "them.") },
    { 27, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:27"),
        QT_TRANSLATE_NOOP("CncError", "Line number value is invalid.") },
    { 28, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:28"),
        QT_TRANSLATE_NOOP("CncError", "G-code command is missing a required value word.") },
    { 29, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:29"),
        QT_TRANSLATE_NOOP("CncError", "G59.x work coordinate systems are not supported.") },
    { 30, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:30"),
        QT_TRANSLATE_NOOP("CncError", "G53 only allowed with G0 and G1 motion modes.") },
    { 31, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:31"),
        QT_TRANSLATE_NOOP("CncError",
            "Axis words found in block when no command or current modal state uses them.") },
    { 32, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:32"),
        QT_TRANSLATE_NOOP("CncError", "G2 and G3 arcs require at least one in-plane axis word.") },
    { 33, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:33"),
        QT_TRANSLATE_NOOP("CncError", "Motion command target is invalid.") },
    { 34, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:34"),
        QT_TRANSLATE_NOOP("CncError", "Arc radius value is invalid.") },
    { 35, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:35"),
        QT_TRANSLATE_NOOP(
            "CncError", "G2 and G3 arcs require at least one in-plane offset word.") },
    { 36, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:36"),
        QT_TRANSLATE_NOOP("CncError", "Unused value words found in block.") },
    { 37, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:37"),
        QT_TRANSLATE_NOOP("CncError",
            "G43.1 dynamic tool length offset is not assigned to configured tool length axis.") },
    { 38, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:38"),
        QT_TRANSLATE_NOOP("CncError",
            "Tool number greater than max supported value or undefined tool selected.") },
    { 39, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:39"),
        QT_TRANSLATE_NOOP("CncError", "Value out of range.") },
    { 40, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:40"),
        QT_TRANSLATE_NOOP("CncError", "G-code command not allowed when tool change is pending.") },
    { 41, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:41"),
        QT_TRANSLATE_NOOP(
            "CncError", "Spindle not running when motion commanded in CSS or spindle sync mode.") },
    { 42, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:42"),
        QT_TRANSLATE_NOOP("CncError", "Plane must be ZX for threading.") },
    { 43, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:43"),
        QT_TRANSLATE_NOOP("CncError", "Max. feed rate exceeded.") },
    { 44, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:44"),
        QT_TRANSLATE_NOOP("CncError", "RPM out of range.") },
    { 45, QT_TRANSLATE_NOOP("CncError", "Limit switch engaged"),
        QT_TRANSLATE_NOOP("CncError", "Only homing is allowed when a limit switch is engaged.") },
    { 46, QT_TRANSLATE_NOOP("CncError", "Homing required"),
        QT_TRANSLATE_NOOP("CncError", "Home machine to continue.") },
    { 47, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:47"),
        QT_TRANSLATE_NOOP("CncError", "ATC: current tool is not set. Set current tool with M61.") },
    { 48, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:48"),
        QT_TRANSLATE_NOOP("CncError", "Value word conflict.") },
    { 49, QT_TRANSLATE_NOOP("CncError", "Self test failed"),
        QT_TRANSLATE_NOOP("CncError", "Power on self test failed. A hard reset is required.") },
    { 50, QT_TRANSLATE_NOOP("CncError", "E-stop"),
        QT_TRANSLATE_NOOP("CncError", "Emergency stop active.") },
    { 51, QT_TRANSLATE_NOOP("CncError", "Motor fault"),
        QT_TRANSLATE_NOOP("CncError", "Motor fault.") },
    { 52, QT_TRANSLATE_NOOP("CncError", "Value out of range."),
        QT_TRANSLATE_NOOP("CncError", "Setting value is out of range.") },
    { 53, QT_TRANSLATE_NOOP("CncError", "Setting disabled"),
        QT_TRANSLATE_NOOP(
            "CncError", "Setting is not available, possibly due to limited driver support.") },
    { 54, QT_TRANSLATE_NOOP("CncError", "Invalid gcode ID:54"),
        QT_TRANSLATE_NOOP("CncError", "Retract position is less than drill depth.") },
    { 58, QT_TRANSLATE_NOOP("CncError", "GRBL command forbidden"),
        QT_TRANSLATE_NOOP("CncError",
            "Backup stream command is forbidden. To setup main input stream go to Machine -> "
            "Properties -> Control channels.") },
    { 60, QT_TRANSLATE_NOOP("CncError", "SD Card"),
        QT_TRANSLATE_NOOP("CncError", "SD Card mount failed.") },
    { 61, QT_TRANSLATE_NOOP("CncError", "SD Card"),
        QT_TRANSLATE_NOOP("CncError", "SD Card file open/read failed.") },
    { 62, QT_TRANSLATE_NOOP("CncError", "SD Card"),
        QT_TRANSLATE_NOOP("CncError", "SD Card directory listing failed.") },
    { 63, QT_TRANSLATE_NOOP("CncError", "SD Card"),
        QT_TRANSLATE_NOOP("CncError", "SD Card directory not found.") },
    { 64, QT_TRANSLATE_NOOP("CncError", "SD Card"),
        QT_TRANSLATE_NOOP("CncError", "SD Card file empty.") },
    { 70, QT_TRANSLATE_NOOP("CncError", "Bluetooth"),
        QT_TRANSLATE_NOOP("CncError", "Bluetooth initalization failed.") },
};

// The alarms have a numbering of their own: it starts at 1 and leaves out 12 and 13. The same
// number means different things in the two tables, and 0 is "ok" as an error but unknown as an
// alarm. This table is read through find() alone, so the order of its rows has no effect on the
// result.
const CodeText alarmTable[] = {
    { 1, QT_TRANSLATE_NOOP("CncAlarm", "Limit switch triggered"),
        QT_TRANSLATE_NOOP("CncAlarm", "Program stopped. Please re-home your maching.") },
    { 2, QT_TRANSLATE_NOOP("CncAlarm", "Soft limits violated"),
        QT_TRANSLATE_NOOP("CncAlarm",
            "Program stopped. Please check maximum travel settings of your machine under the menu "
            "Machine->Properties->Maximum travel. Re-home your machine to clear alarm.") },
    { 3, QT_TRANSLATE_NOOP("CncAlarm", "Reset while in motion"),
        QT_TRANSLATE_NOOP("CncAlarm",
            "The machine was stopped in motion and its position was lost. Home the machine or "
            "set its zero again.") },
    { 4, QT_TRANSLATE_NOOP("CncAlarm", "Wrong probe state before starting probing cycle"),
        QT_TRANSLATE_NOOP(
            "CncAlarm", "Probing cycle cannot be started. Re-home your machine to clear alarm.") },
    { 5, QT_TRANSLATE_NOOP("CncAlarm", "Probe switch has not been reached"),
        QT_TRANSLATE_NOOP(
            "CncAlarm", "Please check your probe contacts. Re-home your machine to clear alarm.") },
    { 6, QT_TRANSLATE_NOOP("CncAlarm", "Reset was issues during homing cycle"),
        QT_TRANSLATE_NOOP("CncAlarm", "Please repeat homing cycle.") },
    { 7, QT_TRANSLATE_NOOP("CncAlarm", "Safety door is opened during homing cycle"),
        QT_TRANSLATE_NOOP("CncAlarm", "Please close the door and repeat homing cycle.") },
    { 8, QT_TRANSLATE_NOOP("CncAlarm", "Limit switch is triggered a second time during pulloff"),
        QT_TRANSLATE_NOOP("CncAlarm",
            "Your machine tried to pull back of a switch and hit it a second time during a homing "
            "cycle. Your Homing Pulloff value was not sufficient to enable the axis to move far "
            "enough away from the switch. Increase pulloff distance under the menu "
            "Machine->Properties->Homing.") },
    { 9, QT_TRANSLATE_NOOP("CncAlarm", "Limit switch not reached during homing cycle"),
        QT_TRANSLATE_NOOP("CncAlarm",
            "Please check your maximum travel settings under the menu Machine->Properties->Maximum "
            "travel and repeat homing cycle. Search distance is defined as 1.5*max_travel on "
            "search and 5*pulloff on locate phases.") },
    { 10, QT_TRANSLATE_NOOP("CncAlarm", "Emergency stop"),
        QT_TRANSLATE_NOOP("CncAlarm", "Emergency stop signal received.") },
    { 11, QT_TRANSLATE_NOOP("CncAlarm", "Homing required"),
        QT_TRANSLATE_NOOP("CncAlarm", "Please run homing cycle to continue.") },
    { 14, QT_TRANSLATE_NOOP("CncAlarm", "Spindle alarm"),
        QT_TRANSLATE_NOOP("CncAlarm", "Spindle at speed timeout. Press Reset to clear alarm.") },
    { 15, QT_TRANSLATE_NOOP("CncAlarm", "Second limit switch not reached"),
        QT_TRANSLATE_NOOP("CncAlarm",
            "Second limit switch not reached during autosquaring procedure. Please decrease your "
            "machine skew to the value not greater than 5% of the max travel size and repeat "
            "homing.") },
    { 16, QT_TRANSLATE_NOOP("CncAlarm", "Arc failed"),
        QT_TRANSLATE_NOOP("CncAlarm", "Arc ok signal not received!") },
    { 17, QT_TRANSLATE_NOOP("CncAlarm", "Stop voltage reached"),
        QT_TRANSLATE_NOOP("CncAlarm",
            "Feedback voltage reached stop value. Please check feed rate control settings!") },
    { 18, QT_TRANSLATE_NOOP("CncAlarm", "Encoder error"),
        QT_TRANSLATE_NOOP("CncAlarm", "Encoder error exceeds max value!") },
};

// One of the two tables with its translation context and fall-back texts.
struct CodeTable
{
    // Has to match the context given to QT_TRANSLATE_NOOP in the rows, since Qt looks up a
    // translation by context and source text together. On a mismatch the English source text would
    // appear.
    const char *context;
    const CodeText *begin;
    // One past the last row, as for any standard range; it is compared against but never read.
    const CodeText *end;
    const char *unknownTitle;
    // Needs the %1 marker, which description() replaces with the code.
    const char *unknownDescription;

    // Linear search that needs no order and accepts any number, negative ones included. The result
    // points into the table itself, which is what lets nextCode() move on to the neighbouring row.
    const CodeText *find(int code) const
    {
        const CodeText *found = std::find_if(
            begin, end, [code](const CodeText &entry) { return entry.code == code; });
        // A miss comes back from std::find_if as the end pointer. Turning it into null lets
        // callers test the pointer and keeps them from reading the row past the table.
        return found == end ? nullptr : found;
    }

    // The title for an unknown code does not contain the number; only the description does. Error
    // 55 has no row, so its title is "Unknown error" and its description "Unknown error code 55.",
    // each before translation.
    QString title(int code) const
    {
        const CodeText *entry = find(code);
        return QCoreApplication::translate(context, entry ? entry->title : unknownTitle);
    }

    QString description(int code) const
    {
        // A row with an empty description is still a known code: it returns an empty string
        // without a translator lookup and does not fall through to the unknown text. Error 0 takes
        // this path.
        if (const CodeText *entry = find(code))
            return *entry->description ? QCoreApplication::translate(context, entry->description)
                                       : QString();
        // The number goes in after translation, so a translator may place %1 anywhere in the
        // sentence. Texts from the table never pass through arg(), which leaves a percent sign
        // such as the one in alarm 15 untouched.
        return QCoreApplication::translate(context, unknownDescription).arg(code);
    }
};

// The bounds come from the array itself, so an added row is found without a count to keep up to
// date.
const CodeTable errors { "CncError", std::begin(errorTable), std::end(errorTable),
    QT_TRANSLATE_NOOP("CncError", "Unknown error"),
    QT_TRANSLATE_NOOP("CncError", "Unknown error code %1.") };
// The separate context lets a text that occurs in both tables, such as "Homing required", be
// translated differently for an alarm and for an error.
const CodeTable alarms { "CncAlarm", std::begin(alarmTable), std::end(alarmTable),
    QT_TRANSLATE_NOOP("CncAlarm", "Unknown alarm"),
    QT_TRANSLATE_NOOP("CncAlarm", "Unknown alarm code %1.") };

} // namespace

namespace CncError {

QString title(int code) { return errors.title(code); }

QString description(int code) { return errors.description(code); }

// Steps from one known error to the next and skips the gaps: 53 gives 54, 54 gives 58, and 64
// gives 70. The last row, 70, gives 71, and so does a code without a row, such as 55. A loop that
// starts at 0 and stops at 71 therefore visits each row once, while one that starts from an
// unlisted code ends after a single step.
int nextCode(int code)
{
    // One more than the highest code in the table, 70. It has to grow when a higher code is added,
    // otherwise the end mark could be mistaken for a real error.
    constexpr int afterLast = 71;
    const CodeText *entry = errors.find(code);
    // The last row has to be ruled out before entry[1] is read, because that would lie past the
    // array. Forming entry + 1 for the comparison is allowed even there.
    if (!entry || entry + 1 == errors.end)
        return afterLast;
    return entry[1].code;
}

} // namespace CncError

namespace CncAlarm {

QString title(int code) { return alarms.title(code); }

// Numbers without a row, such as 0 or 12, give the unknown-alarm text with the number filled in.
QString description(int code) { return alarms.description(code); }

// Picks a sentence by the code and by whether the probing line is known, then translates it,
// inserts the line and adds advice on a second line. Code 5 with "G38.2 Z-10" gives: Probe fail:
// no contact within the travel of "G38.2 Z-10". Codes other than 4 and 5 give an empty string, so
// a caller can tell that there is no probe text for them.
QString probeFailure(int code, const QString &probeLine)
{
    // Each branch either sets this to a marked literal or returns, so it is not null when it
    // reaches the translation below.
    const char *what = nullptr;
    if (code == 5) {
        // The first variant has no %1, because with an empty line there is nothing to quote.
        what = probeLine.isEmpty()
            ? QT_TRANSLATE_NOOP("CncAlarm", "Probe fail: no contact within the programmed travel.")
            : QT_TRANSLATE_NOOP("CncAlarm", "Probe fail: no contact within the travel of \"%1\".");
    } else if (code == 4) {
        // G38.2 and G38.3 move until contact, G38.4 and G38.5 until it is lost.
        const bool away = probeLine.contains(QLatin1String("G38.4"))
            || probeLine.contains(QLatin1String("G38.5"));
        // The empty line is checked first: it contains neither G38.4 nor G38.5, so the last branch
        // would otherwise claim that the probe was already in contact. With "G38.4 Z5" the move
        // starts from contact, so the alarm means that contact was missing; a line with neither
        // word is described as a move towards contact.
        if (probeLine.isEmpty())
            what = QT_TRANSLATE_NOOP(
                "CncAlarm", "Probe fail: the probe was not in the state its move starts from.");
        else if (away)
            what = QT_TRANSLATE_NOOP(
                "CncAlarm", "Probe fail: the probe was not in contact when \"%1\" started.");
        else
            what = QT_TRANSLATE_NOOP(
                "CncAlarm", "Probe fail: the probe was already in contact when \"%1\" started.");
    } else {
        return {};
    }
    QString text = QCoreApplication::translate("CncAlarm", what);
    // Must agree with the choice above: the texts picked for an empty line have no %1, and
    // QString::arg() warns when it finds no marker to replace. The line is inserted after
    // translation, so its content plays no part in the lookup.
    if (!probeLine.isEmpty())
        text = text.arg(probeLine);
    // The advice is the same for both codes and is translated on its own, so the catalogue holds
    // it once.
    return text + QLatin1Char('\n')
        + QCoreApplication::translate(
            "CncAlarm", "Check the probe and its connection, then unlock the machine.");
}

} // namespace CncAlarm
