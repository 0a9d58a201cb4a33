/*
 * Runs the four macros stored in the template configuration database and checks the toolpaths they
 * write. templateScript fetches a macro's text, runMacro evaluates it against a TestRoot playing
 * "$", and tracePath turns the written lines into points of the cutter centre. The root records
 * files, tasks, saved variables and messages, so each run gets a new one. The path is judged by
 * where the cutter goes and how deep, not against a fixed listing.
 */
#include "resources/configtemplate.h"

#include <QRectF>
#include <QRegularExpression>
#include <QScriptEngine>
#include <QScriptable>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtMath>
#include <QtTest>

#include <cmath>

namespace {

// The script side of the station, as far as the common macros use it.
class TestFile : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    QString text;
    bool closed = false;

    // Text written after close is dropped, so a macro that closes too early fails the check of its
    // last lines.
    Q_INVOKABLE void write(const QString &part)
    {
        if (!closed)
            text += part;
    }
    Q_INVOKABLE void close() { closed = true; }
};

class TestFiles : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    bool failing = false;
    QStringList paths;
    QList<TestFile *> files;

    Q_INVOKABLE QObject *open(const QString &path, const QString &flag)
    {
        // Noted before the failure check, so a refused open still leaves its path here while files
        // stays empty.
        paths << path + QLatin1Char(' ') + flag;
        if (failing)
            return nullptr;
        // Parented to this object, which keeps the pointers in the list valid for as long as the
        // root lives.
        files << new TestFile(this);
        return files.last();
    }
};

class TestTaskList : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    QStringList added;

    // The path and the mode go into one string, so a single compare covers both; the overload
    // without a mode counts as append.
    Q_INVOKABLE int add_task(const QString &path, bool overwrite)
    {
        added << path + (overwrite ? QLatin1String(" overwrite") : QLatin1String(" append"));
        return 1;
    }
    Q_INVOKABLE int add_task(const QString &path) { return add_task(path, false); }
};

// Properties and methods share their names, as on the station.
class TestUser : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString home_directory READ home_directory CONSTANT)
    Q_PROPERTY(int os READ os CONSTANT)

public:
    using QObject::QObject;
    QString home;

    Q_INVOKABLE QString home_directory() const { return home; }
    Q_INVOKABLE int os() const { return 1; }
};

// The "$" object of a run. QScriptable gives its slots the context of the calling script, which
// exit needs in order to throw into it.
class TestRoot : public QObject, protected QScriptable
{
    Q_OBJECT
    Q_PROPERTY(QObject *file READ file CONSTANT)
    Q_PROPERTY(QObject *tasklist READ tasklist CONSTANT)
    Q_PROPERTY(QObject *user READ user CONSTANT)

public:
    using QObject::QObject;
    TestFiles files;
    TestTaskList tasks;
    TestUser userObject;
    // Filled before a run, it acts as what an earlier run saved; afterwards it holds what this run
    // saved.
    QVariantMap vars;
    QStringList messages;
    // The values the macro offered in its dialog, which tell whether it loaded the stored ones.
    QStringList shownDefaults;
    // The field the operator edits before OK; -1 none, -2 the operator cancels.
    int changedField = -1;
    QString changedValue;

    QObject *file() { return &files; }
    QObject *tasklist() { return &tasks; }
    QObject *user() { return &userObject; }

public Q_SLOTS:
    void savevar(const QString &name, const QVariant &value) { vars.insert(name, value); }
    // An unknown name gives an invalid QVariant, which is how a macro finds nothing stored.
    QVariant readvar(const QString &name) const { return vars.value(name); }
    void message(const QString &text) { messages << text; }
    // Plays the operator's dialog: gives back the offered values, one per label, with at most one
    // of them replaced. A changedField of 9 replaces the tenth answer, so it must be below the
    // number of labels.
    QStringList input(const QString &, const QStringList &labels, const QStringList &defaults)
    {
        shownDefaults = defaults;
        // Cancelling gives an empty list, after the defaults have been recorded.
        if (changedField == -2)
            return {};
        QStringList answer = defaults.mid(0, labels.size());
        if (changedField >= 0)
            answer[changedField] = changedValue;
        return answer;
    }
    void exit() { exit(QString()); }
    // Throwing stops the script at once. The value is a plain string and not an error object,
    // which is how runMacro tells a normal exit from a fault.
    void exit(const QString &value) { context()->throwValue(value); }
};

// Writes the embedded database to a temporary file, because it is opened by path, and reads one
// script by its id. Gives an empty string if the file, the database or the row cannot be had.
QString templateScript(int id)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.db"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(resources::configTemplateData, resources::configTemplateSize);
    // Closing flushes the buffered bytes, so the database is complete on disk before it is opened.
    file.close();
    QString script;
    {
        // The temporary path doubles as the connection name, which keeps it apart from other
        // connections.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), path);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT script FROM macros WHERE id = ?"));
            query.addBindValue(id);
            if (query.exec() && query.next())
                script = query.value(0).toString();
        }
    }
    // Qt requires that no database or query object still uses a connection when it is removed; the
    // block above has ended their lives by now. The directory goes after that, on return.
    QSqlDatabase::removeDatabase(path);
    return script;
}

// Runs a macro; an error object (a syntax error, an unknown name) is a fault,
// the value thrown by exit is the normal way out.
QString runMacro(int id, TestRoot &root)
{
    QScriptEngine engine;
    // The engine does not take ownership, so the root survives it and can be examined after the
    // run.
    engine.globalObject().setProperty(QStringLiteral("$"), engine.newQObject(&root));
    const QScriptValue result = engine.evaluate(templateScript(id));
    // After an uncaught throw, evaluate returns the thrown value, so this separates error objects
    // from the string thrown by exit.
    if (result.isError())
        return result.toString();
    return {};
}

// Points along the cutter centre path, arcs sampled, with the kind of move.
struct PathPoint
{
    double x, y, z;
    // The number of the G word in force: 0 rapid, 1 straight, 2 clockwise arc, 3 counter-clockwise
    // arc.
    int motion;
};

// Parses X Y Z I J words with modal motion; returns the points and any fault.
QString tracePath(const QStringList &lines, QVector<PathPoint> &points)
{
    // The position starts at the origin and the motion as rapid, so moves before the first G1 have
    // to pass the safe height check.
    double x = 0, y = 0, z = 0;
    int motion = 0;
    // One capital letter and a plain decimal without trailing zeros: "X10.5" and "X-3" pass, while
    // "X10.50", "X3.", "Xnan" and "X1e-7" are reported as faults.
    static const QRegularExpression word(QStringLiteral("^([A-Z])(-?\\d+(\\.\\d*[1-9])?)$"));
    for (const QString &line : lines) {
        QMap<QChar, double> words;
        for (const QString &token : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch m = word.match(token);
            if (!m.hasMatch())
                return QStringLiteral("bad word %1 in %2").arg(token, line);
            const QChar letter = token.at(0);
            const double value = m.captured(2).toDouble();
            // G0 to G3 set the modal motion. Others, such as G17 or G90, land among the words,
            // where nothing reads them.
            if (letter == QLatin1Char('G') && value <= 3)
                motion = int(value);
            else
                words.insert(letter, value);
        }
        // A line without an axis word, such as "M3 S18000", moves nothing, though a motion word on
        // it stays in force.
        if (!words.contains(QLatin1Char('X')) && !words.contains(QLatin1Char('Y'))
            && !words.contains(QLatin1Char('Z')))
            continue;
        // Coordinates are absolute, and an axis not named keeps its last value.
        const double nx = words.value(QLatin1Char('X'), x);
        const double ny = words.value(QLatin1Char('Y'), y);
        const double nz = words.value(QLatin1Char('Z'), z);
        if (motion >= 2) {
            const double cx = x + words.value(QLatin1Char('I'));
            const double cy = y + words.value(QLatin1Char('J'));
            const double r = std::hypot(x - cx, y - cy);
            // Start and end must be equally far from the centre; 0.002 leaves room for rounded
            // coordinates.
            if (qAbs(std::hypot(nx - cx, ny - cy) - r) > 0.002)
                return QStringLiteral("arc end off its circle: %1").arg(line);
            const double a0 = qAtan2(y - cy, x - cx);
            double sweep = qAtan2(ny - cy, nx - cx) - a0;
            // The angle must turn the way the motion says. A G2 from 0 to 90 degrees first gives
            // +90 and becomes -270; equal start and end give 0 and become a full turn.
            if (motion == 2 && sweep >= 0)
                sweep -= 2 * M_PI;
            if (motion == 3 && sweep <= 0)
                sweep += 2 * M_PI;
            // Starts at 1 because the arc's start is already the previous point; step 32 is its
            // end. The samples carry the target Z, so a descending arc is judged at its final
            // depth.
            for (int i = 1; i <= 32; ++i) {
                const double a = a0 + sweep * i / 32;
                points.append({ cx + r * qCos(a), cy + r * qSin(a), nz, motion });
            }
        } else {
            points.append({ nx, ny, nz, motion });
        }
        // The written end, not the last sample, starts the next move, so sampling errors do not
        // add up.
        x = nx;
        y = ny;
        z = nz;
    }
    return {};
}

} // namespace

class TestTemplateMacros : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void macroWritesTheToolpath_data();
    void macroWritesTheToolpath();
    void refusedRunWritesNothing_data();
    void refusedRunWritesNothing();
};

void TestTemplateMacros::macroWritesTheToolpath_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("fileName");
    // Empty leaves the macro to its own defaults; otherwise the list is what an earlier run would
    // have saved.
    QTest::addColumn<QVariantList>("stored");
    // Where the cutter centre may go: inside the outer shape, never strictly
    // inside the kept-out one (the part of a contour); a shape is a rectangle,
    // or a circle given by its bounding square.
    QTest::addColumn<bool>("round");
    QTest::addColumn<QRectF>("outer");
    QTest::addColumn<QRectF>("keptOut");
    // The cutting depths in the order the path first reaches them.
    QTest::addColumn<QString>("levels");

    const QString defaultLevels = QStringLiteral("-2 -4 -6 -8 -10");
    QTest::newRow("rectangular pocket") << 1 << "RECT_FRAME_MILL_PARAMS"
                                        << "rect_frame_mill.gcode" << QVariantList() << false
                                        << QRectF(3, 3, 94, 94) << QRectF() << defaultLevels;
    // A 60 by 40 pocket at (10,20) with a cutter of 6: the centre keeps 3 from the walls, so it
    // starts at (13,23) and spans 54 by 34. The depths fit a top of 1, a depth of 5 and steps of
    // 2: -1, -3, and a last short step to 1 - 5 = -4.
    QTest::newRow("rectangular pocket, vertical rows without arcs")
        << 1 << "RECT_FRAME_MILL_PARAMS"
        << "rect_frame_mill.gcode"
        << QVariantList({ 2, 0, 60, 40, 5, 10, 20, 1, 6, 40, 2, 18000, 2000, 200, 20 }) << false
        << QRectF(13, 23, 54, 34) << QRectF() << "-1 -3 -4";
    QTest::newRow("rectangular pocket, vertical rows with arcs")
        << 1 << "RECT_FRAME_MILL_PARAMS"
        << "rect_frame_mill.gcode"
        << QVariantList({ 2, 1, 60, 40, 10, 10, 20, 0, 6, 40, 2, 18000, 2000, 200, 20 }) << false
        << QRectF(13, 23, 54, 34) << QRectF() << defaultLevels;
    QTest::newRow("circular pocket") << 2 << "ROUND_FRAME_MILL_PARAMS"
                                     << "round_frame_mill.gcode" << QVariantList() << true
                                     << QRectF(-47, -47, 94, 94) << QRectF() << defaultLevels;
    // A diameter of 50 less the cutter's 8 leaves a circle of 42 around (10,-10), whose square
    // starts at (-11,-31).
    QTest::newRow("circular pocket, conventional")
        << 2 << "ROUND_FRAME_MILL_PARAMS"
        << "round_frame_mill.gcode"
        << QVariantList({ 2, 50, 10, -10, 0, 10, 2, 8, 30, 18000, 2000, 200, 20 }) << true
        << QRectF(-11, -31, 42, 42) << QRectF() << defaultLevels;
    // Both shapes are the same, so the cutter centre may run only on that outline: 3 outside a 100
    // by 100 part, hence -3 and 106.
    QTest::newRow("rectangular contour")
        << 3 << "RECT_PROFILE_MILL_PARAMS"
        << "rect_profile_mill.gcode" << QVariantList() << false << QRectF(-3, -3, 106, 106)
        << QRectF(-3, -3, 106, 106) << defaultLevels;
    QTest::newRow("rectangular contour, inside")
        << 3 << "RECT_PROFILE_MILL_PARAMS"
        << "rect_profile_mill.gcode"
        << QVariantList({ 2, 100, 100, 10, 0, 0, 0, 6, 2, 18000, 2000, 200, 20 }) << false
        << QRectF(3, 3, 94, 94) << QRectF(3, 3, 94, 94) << defaultLevels;
    QTest::newRow("circular contour")
        << 4 << "ROUND_PROFILE_MILL_PARAMS"
        << "round_profile_mill.gcode" << QVariantList() << true << QRectF(-53, -53, 106, 106)
        << QRectF(-53, -53, 106, 106) << defaultLevels;
    QTest::newRow("circular contour, inside")
        << 4 << "ROUND_PROFILE_MILL_PARAMS"
        << "round_profile_mill.gcode"
        << QVariantList({ 2, 100, 0, 0, 0, 10, 2, 6, 18000, 2000, 200, 20 }) << true
        << QRectF(-47, -47, 94, 94) << QRectF(-47, -47, 94, 94) << defaultLevels;
}

void TestTemplateMacros::macroWritesTheToolpath()
{
    QFETCH(int, id);
    QFETCH(QString, variable);
    QFETCH(QString, fileName);
    QFETCH(QVariantList, stored);
    QFETCH(bool, round);
    QFETCH(QRectF, outer);
    QFETCH(QRectF, keptOut);
    QFETCH(QString, levels);

    TestRoot root;
    root.userObject.home = QStringLiteral("/home/operator");
    if (!stored.isEmpty())
        root.vars.insert(variable, stored);
    QCOMPARE(runMacro(id, root), QString());
    // A message is how a macro refuses its input, so an accepted run shows none.
    QCOMPARE(root.messages, QStringList());
    // The dialog must offer the stored values. They are compared as text, because numbers may come
    // back from the script as another type.
    if (!stored.isEmpty())
        QCOMPARE(root.shownDefaults.join(QLatin1Char(' ')),
            QVariant(stored).toStringList().join(QLatin1Char(' ')));
    // One value is saved for each field shown.
    QCOMPARE(root.vars.value(variable).toList().size(), root.shownDefaults.size());

    const QString path = QStringLiteral("/home/operator/") + fileName;
    QCOMPARE(root.files.paths, QStringList(path + QLatin1String(" w")));
    QCOMPARE(root.files.files.size(), 1);
    QVERIFY(root.files.files.first()->closed);
    QCOMPARE(root.tasks.added, QStringList(path + QLatin1String(" overwrite")));

    const QStringList lines = root.files.files.first()->text.split(QLatin1Char('\n'));
    // More than the two opening and three closing lines checked below, which also keeps the
    // indexing in range.
    QVERIFY(lines.size() > 6);
    QCOMPARE(lines.first(), QStringLiteral("G17 G90 G21"));
    QCOMPARE(lines.at(1), QStringLiteral("M3 S18000"));
    // The text ends in a newline, so splitting it leaves an empty last entry.
    QCOMPARE(lines.mid(lines.size() - 3),
        QStringList({ QStringLiteral("M05"), QStringLiteral("M02"), QString() }));

    QVector<PathPoint> points;
    QCOMPARE(tracePath(lines, points), QString());
    const double safeZ = 20;
    const double eps = 1e-3;
    // Signed distance to the shape's edge: negative inside, 0 on it, positive outside. For the
    // rectangle (3,3,94,94) the centre is (50,50), so X3 Y50 gives 47 - 47 = 0 and X2 Y50 gives 1.
    const auto distance = [round](const QRectF &shape, double x, double y) {
        const QPointF c = shape.center();
        if (round)
            return std::hypot(x - c.x(), y - c.y()) - shape.width() / 2;
        return qMax(qAbs(x - c.x()) - shape.width() / 2, qAbs(y - c.y()) - shape.height() / 2);
    };
    QStringList cutLevels;
    QRectF reach;
    for (const PathPoint &p : qAsConst(points)) {
        QVERIFY2(p.motion != 0 || p.z >= safeZ - eps, "rapid move below the safe height");
        // At the safe height the cutter is clear of the work, so those points count neither for
        // the bounds nor for the depths.
        if (p.z >= safeZ - eps)
            continue;
        QVERIFY2(distance(outer, p.x, p.y) <= eps,
            qPrintable(QStringLiteral("X%1 Y%2 outside the bounds").arg(p.x).arg(p.y)));
        // The pocket rows give a default QRectF, which is not valid, so this check applies to
        // contours.
        if (keptOut.isValid())
            QVERIFY2(distance(keptOut, p.x, p.y) >= -eps,
                qPrintable(QStringLiteral("X%1 Y%2 cuts into the part").arg(p.x).arg(p.y)));
        // Uniting skips a rectangle of zero width and height, so a bare point would be lost. The
        // tiny size keeps it and shifts the right and bottom edges by 0.0001, far below the 0.01
        // allowed.
        reach |= QRectF(p.x, p.y, 0.0001, 0.0001);
        // The default six significant digits merge depths that differ by rounding alone.
        const QString z = QString::number(p.z);
        if (!cutLevels.contains(z))
            cutLevels << z;
    }
    QCOMPARE(cutLevels.join(QLatin1Char(' ')), levels);
    // The path reaches the outer bounds: the walls are cut.
    QVERIFY2(qAbs(reach.left() - outer.left()) < 0.01 && qAbs(reach.top() - outer.top()) < 0.01
            && qAbs(reach.right() - outer.right()) < 0.01
            && qAbs(reach.bottom() - outer.bottom()) < 0.01,
        qPrintable(QStringLiteral("path reaches %1 %2 %3 %4")
                       .arg(reach.left())
                       .arg(reach.top())
                       .arg(reach.right())
                       .arg(reach.bottom())));
}

void TestTemplateMacros::refusedRunWritesNothing_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("openFails");
    QTest::addColumn<bool>("warned");

    for (int id = 1; id <= 4; ++id)
        QTest::addRow("macro %d, cancelled", id) << id << -2 << QString() << false << false;
    // Fields count from 0: the overlap is value 9 in macro 1's list, 40 in the stored rows above,
    // and value 8 in macro 2's, where it is 30.
    QTest::newRow("rectangular pocket, overlap 100") << 1 << 9 << "100" << false << true;
    QTest::newRow("circular pocket, overlap -1") << 2 << 8 << "-1" << false << true;
    QTest::newRow("rectangular contour, step-down 0") << 3 << 8 << "0" << false << true;
    // The input is accepted as offered here, so the run gets as far as opening its file.
    QTest::newRow("circular contour, file not opened") << 4 << -1 << QString() << true << true;
}

void TestTemplateMacros::refusedRunWritesNothing()
{
    QFETCH(int, id);
    QFETCH(int, field);
    QFETCH(QString, value);
    QFETCH(bool, openFails);
    QFETCH(bool, warned);

    TestRoot root;
    root.userObject.home = QStringLiteral("/home/operator");
    root.changedField = field;
    root.changedValue = value;
    root.files.failing = openFails;
    QCOMPARE(runMacro(id, root), QString());
    QCOMPARE(root.messages.size(), warned ? 1 : 0);
    QCOMPARE(root.files.files.size(), 0);
    QCOMPARE(root.tasks.added, QStringList());
    // Parameters are saved once they are accepted and before the file is opened, so the row with
    // the failing open is the one that leaves them behind.
    QCOMPARE(root.vars.isEmpty(), !openFails);
}

// Needs no window system: this main creates a core application only.
QTEST_GUILESS_MAIN(TestTemplateMacros)
#include "tst_templatemacros.moc"
