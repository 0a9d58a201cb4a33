#include "../panels/panelboard.h"

#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "services/workprofilemanager.h"
#include "settings/database/workprofilesettings.h"
#include "settings/mainsettings.h"
#include "support/filesizelimit.h"
#include "support/modalanswers.h"
#include "support/unexpectedwindows.h"
#include "support/waitbound.h"
#include "ui/cncproperties/frmcncproperties.h"
#include "ui/settings/securitymanager.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

using controller::config::Config;
using controller::config::ConfigKeys;

namespace {

// Keys whose widgets round, clamp or drop what the board holds.
QList<QByteArray> boardSettings()
{
    return { "$0=10.0", "$6=0", "$14=32", "$20=0", "$22=16", "$33=250.75", "$41=1", "$42=2",
        "$43=0", "$63=3", "$100=80.000", "$110=500.000", "$111=500.000", "$112=500.000",
        "$120=12.5", "$130=300.000", "$131=300.000", "$132=150.000", "$317=80", "$350=1",
        "$364=-200", "$367=1", "$376=56", "$450=25", "$530=0.0004" };
}

// A board's full report for its three axes: the base work profile is read
// from it.
QList<QByteArray> fullSettings()
{
    return boardSettings() << "$11=0.010"
                           << "$121=20.000"
                           << "$122=10.000";
}

QByteArray backup(const QByteArray &body)
{
    return QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex() + "\r\n" + body;
}

const QString untaken = QStringLiteral("The controller did not take these settings:\n");

// Not a "$MARK" line: the board's helpers leave those out.
const QByteArray marker = "$CHAINEND";

QList<QDoubleSpinBox *> spinBoxesIn(const QLayout *layout)
{
    QList<QDoubleSpinBox *> found;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (auto *box = qobject_cast<QDoubleSpinBox *>(item->widget()))
            found << box;
        else if (item->layout())
            found << spinBoxesIn(item->layout());
    }
    return found;
}

} // namespace

// The controller properties dialog of the running station against the fake
// board: what reaches the wire after OK and Apply, when, and what never does.
class tst_FrmCncProperties : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelBoard> m_board;
    support::UnexpectedWindows m_unexpectedWindows;
    QPointer<frmCncProperties> m_dialog;
    // Line texts with the time they came, counted from the click.
    QElapsedTimer m_clock;
    QList<QPair<QByteArray, qint64>> m_timed;

    bool connectBoard(const QList<QByteArray> &settings, const QList<QByteArray> &infoLines = {},
        const QByteArray &model = QByteArray())
    {
        m_board.reset();
        auto board = std::make_unique<PanelBoard>(settings);
        QList<QByteArray> &info = board->script.answers["$I"];
        for (const QByteArray &line : infoLines)
            info.insert(info.size() - 1, line);
        if (!model.isEmpty())
            board->script.answers.insert("$459", { "$459=" + model, "ok" });
        m_board = std::move(board);
        if (!m_board->connect())
            return false;
        QObject::connect(&m_board->peer, &support::FakeController::lineReceived, this,
            [this](const support::FakeController::Line &line) {
                m_timed.append({ line.text, m_clock.elapsed() });
            });
        return true;
    }

    // Opens the dialog through the menu, as the operator does, and waits
    // for its first read; the lines up to then are forgotten.
    bool openDialog()
    {
        mainWindow()->findChild<QAction *>(QStringLiteral("action_Properties"))->trigger();
        m_dialog = frmCncProperties::instance();
        // Window-modal, the dialog itself would be the first modal window the
        // answers of a case meet: shown again without.
        if (m_dialog) {
            m_dialog->hide();
            m_dialog->setWindowModality(Qt::NonModal);
            m_dialog->show();
        }
        // A read asked for while another runs is made after it: both done.
        // The dialog may go meanwhile, as one left by a failed case does.
        const bool read = m_dialog && QTest::qWaitFor([this] {
            return !m_dialog
                || (m_dialog->mgmtState() == frmCncProperties::Idle
                    && !Managers::controller()->isReadingConfig());
        });
        if (!m_dialog) {
            qWarning() << "The properties dialog did not open, or closed while it read";
            return false;
        }
        if (!read) {
            qWarning() << "The properties dialog's first read did not end";
            return false;
        }
        m_board->linesUntilMarker();
        return true;
    }

    // The dialog's child of that name; null, named in a warning, when it or
    // the dialog is not there.
    template <class T> T *find(const char *name) const
    {
        T *child = m_dialog ? m_dialog->findChild<T *>(QLatin1String(name)) : nullptr;
        if (!child)
            qWarning() << "No" << name << "in the properties dialog";
        return child;
    }
    QList<QDoubleSpinBox *> table(const char *layout) const
    {
        const QLayout *found = find<QLayout>(layout);
        return found ? spinBoxesIn(found) : QList<QDoubleSpinBox *>();
    }
    void showPage(int row)
    {
        if (auto *list = find<QListWidget>("listWidgetMenu"))
            list->setCurrentRow(row);
    }
    QAbstractButton *boxButton(const char *box, QDialogButtonBox::StandardButton which) const
    {
        const auto *buttons = find<QDialogButtonBox>(box);
        return buttons ? buttons->button(which) : nullptr;
    }

    // A button not there fails the case instead of the click crashing it.
    void click(QAbstractButton *button)
    {
        m_timed.clear();
        m_clock.start();
        QVERIFY2(button, "no button to click");
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void clickOk() { click(boxButton("buttonBoxOkCancel", QDialogButtonBox::Ok)); }
    void clickApply() { click(boxButton("buttonBoxApplyDefaults", QDialogButtonBox::Apply)); }

    // The lines of a chain up to and with its read ("$$").
    QList<QByteArray> chainLines()
    {
        if (!m_board->waitForLine("$$"))
            return { "no $$" };
        return m_board->linesUntilMarker();
    }
    // The lines sent before a chain started now: any chain started earlier
    // sends its first line before this one's.
    QList<QByteArray> linesBeforeNextChain()
    {
        frmCncProperties::commandsApplyChain({ QString::fromLatin1(marker) });
        if (!m_board->waitForLine(marker))
            return { "no marker" };
        const QList<QByteArray> lines = m_board->linesUntilMarker();
        return lines.mid(0, lines.indexOf(marker));
    }
    // Line k of the chain came no earlier than 50 k ms after the click,
    // less 5 ms for the clocks.
    bool spacedFromTheClick(const QList<QByteArray> &chain) const
    {
        for (int k = 1; k <= chain.size(); ++k) {
            qint64 at = -1;
            for (const auto &timed : m_timed) {
                if (timed.first == chain.at(k - 1)) {
                    at = timed.second;
                    break;
                }
            }
            if (at < 50 * k - 5) {
                qWarning() << "Line" << k << chain.at(k - 1) << "came after" << at << "ms";
                return false;
            }
        }
        return true;
    }
    void press(const char *button) { click(find<QPushButton>(button)); }
    // The board keeps the settings lines it takes: its "$$" then reports
    // each line's value.
    void boardTakes(const QList<QByteArray> &lines)
    {
        QList<QByteArray> &read = m_board->script.answers["$$"];
        for (const QByteArray &line : lines) {
            const QByteArray key = line.left(line.indexOf('=') + 1);
            const auto same = std::find_if(read.begin(), read.end(),
                [&key](const QByteArray &reported) { return reported.startsWith(key); });
            if (same != read.end())
                *same = line;
            else
                read.insert(read.size() - 1, line);
        }
    }
    static bool write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }
    // Chooses the file for a restore or an upload.
    void browse(const char *button, const QString &path)
    {
        support::ModalAnswers answers({ support::choose(path) });
        QPushButton *browser = find<QPushButton>(button);
        QVERIFY2(browser, button);
        QTest::mouseClick(browser, Qt::LeftButton);
    }
    bool buttonsEnabled() const
    {
        const QPushButton *backup = find<QPushButton>("pushButtonConfigBackup");
        const QAbstractButton *ok = boxButton("buttonBoxOkCancel", QDialogButtonBox::Ok);
        return backup && ok && backup->isEnabled() && ok->isEnabled();
    }

    void closeDialog()
    {
        if (m_dialog)
            m_dialog->close();
        QTRY_VERIFY(!m_dialog);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(mainWindow());
        QVERIFY(connectBoard(boardSettings()));
    }

    void cleanup()
    {
        closeDialog();
        SecurityManager().deletePassword();
    }

    // The base work profile holds what the board holds once the dialog's
    // lines were answered: the read after them, for the board's three axes,
    // fractions kept; a line refused is named. An untouched OK changes
    // nothing. One edit, Apply on its page: that key and the read, 50 ms on.
    void baseProfileFollowsTheBoard_data()
    {
        QTest::addColumn<bool>("ok");
        // To the X rate of 600, none for an untouched dialog.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<double>("rate");
        QTest::newRow("untouched OK") << true << QByteArray() << 500.0;
        QTest::newRow("Apply taken") << false << QByteArray("ok") << 600.0;
        QTest::newRow("Apply refused") << false << QByteArray("error:3") << 500.0;
        QTest::newRow("OK refused") << true << QByteArray("error:3") << 500.0;
    }
    void baseProfileFollowsTheBoard()
    {
        QFETCH(bool, ok);
        QFETCH(QByteArray, answer);
        QFETCH(double, rate);
        QList<QByteArray> settings = fullSettings();
        m_board->script.answers.insert("$$", QList<QByteArray>(settings) << "ok");
        QVERIFY(openDialog());
        // The profile as the board has it, its axes beyond the board's at 0.
        WorkProfileManager *profiles = WorkProfileManager::instance();
        QVERIFY(profiles->updateBaseProfileFromConfig());
        WorkProfile base = *profiles->baseProfile();
        for (int axis = 3; axis < 6; ++axis) {
            base.setG0Velocity(axis, 0);
            base.setAcceleration(axis, 0);
        }
        profiles->saveProfile(base);
        const auto stored = [] {
            return WorkProfileSettings().load(Managers::cncInfo()->controllerId()).value(0);
        };
        const auto axes = [](double x, double y, double z) {
            return WorkProfile::AxisValues { { 0, x }, { 1, y }, { 2, z }, { 3, 0.0 }, { 4, 0.0 },
                { 5, 0.0 } };
        };

        support::ModalAnswers answers(
            { support::press(QMessageBox::Ok), support::press(QMessageBox::Ok) });
        if (answer.isEmpty()) {
            clickOk();
            QTRY_VERIFY(!m_dialog);
        } else {
            m_board->script.answers.insert("$110=600.000000", { answer });
            if (answer == "ok")
                settings.replace(settings.indexOf("$110=500.000"), "$110=600.000");
            m_board->script.answers.insert("$$", QList<QByteArray>(settings) << "ok");
            showPage(2);
            table("maxRateLayout").at(0)->setValue(600);
            if (ok)
                clickOk();
            else
                clickApply();
            QCOMPARE(chainLines(), (QList<QByteArray> { "$110=600.000000", "$$" }));
            QVERIFY(spacedFromTheClick({ "$110=600.000000" }));
            QCOMPARE(bool(m_dialog), !ok);
            m_board->script.answers.remove("$110=600.000000");
        }
        if (answer == "error:3") {
            // The station's own box of the error and the dialog's list.
            QTRY_COMPARE(answers.texts.size(), 2);
            const QString named = untaken + QStringLiteral("$110=600.000000: error:3");
            QVERIFY2(answers.texts.contains(named), qPrintable(answers.texts.join('|')));
        } else {
            QTRY_COMPARE(stored().g0Velocities(), axes(rate, 500, 500));
        }
        QCOMPARE(stored().g0Velocities(), axes(rate, 500, 500));
        QCOMPARE(stored().accelerations(), axes(12.5, 20, 10));
        QCOMPARE(stored().junctionDeviation(), 0.01);
        QCOMPARE(profiles->baseProfile()->g0Velocities(), axes(rate, 500, 500));
        if (answer.isEmpty())
            QCOMPARE(linesBeforeNextChain().join(' '), QByteArray());
        m_board->script.answers.insert("$$", boardSettings() << "ok");
    }

    // While a node's profile is applied the board holds that profile's
    // rates: the read after OK leaves the base profile as it was, and the
    // base profile applied again gives the board its own rates back.
    void appliedProfileStaysOutOfTheBase()
    {
        QList<QByteArray> settings = fullSettings();
        m_board->script.answers.insert("$$", QList<QByteArray>(settings) << "ok");
        QVERIFY(openDialog());
        WorkProfileManager *profiles = WorkProfileManager::instance();
        QVERIFY(profiles->updateBaseProfileFromConfig());
        const auto storedBaseRate = [] {
            for (const WorkProfile &stored :
                WorkProfileSettings().load(Managers::cncInfo()->controllerId())) {
                if (!stored.isRemovable())
                    return stored.g0Velocities().value(0);
            }
            return -1.0;
        };
        QCOMPARE(storedBaseRate(), 500.0);

        std::optional<WorkProfile> node = profiles->profileFromConfig();
        QVERIFY(node);
        node->setName(QStringLiteral("node"));
        node->setG0Velocity(0, 900);
        profiles->saveProfile(*node);
        profiles->applyProfile(profiles->profileById(node->id()));
        QCOMPARE(linesBeforeNextChain(), QList<QByteArray> { "$110=900.000000" });
        settings.replace(settings.indexOf("$110=500.000"), "$110=900.000");
        m_board->script.answers.insert("$$", QList<QByteArray>(settings) << "ok");

        find<QCheckBox>("checkBoxInvertProbePin")->setChecked(true);
        clickOk();
        QCOMPARE(chainLines(), (QList<QByteArray> { "$6=1", "$$" }));
        QTRY_VERIFY(!m_dialog);
        QTRY_VERIFY(!Managers::controller()->isReadingConfig());
        QCOMPARE(Managers::config()->text(ConfigKeys::AXIS_MAX_RATE_X), QStringLiteral("900.000"));
        QCOMPARE(profiles->baseProfile()->g0Velocities().value(0), 500.0);
        QCOMPARE(storedBaseRate(), 500.0);

        profiles->setBasicConfigRates();
        QCOMPARE(linesBeforeNextChain(), QList<QByteArray> { "$110=500.000000" });
        profiles->deleteProfile(*node);
        m_board->script.answers.insert("$$", boardSettings() << "ok");
    }

    // A restore or a reset writes every setting: done while a node's profile
    // is applied, the board then holds its own values again. The base
    // profile takes them, and applied again it sends none of the old rates.
    // Only a transfer known done makes the base: a line refused, a read
    // after it that does not come, reports other values or lacks a setting
    // leave the base as it was, and the box says what is not so. Of a key
    // the file holds twice the board keeps the last, and numbers come back
    // as GRBL prints them. An upload, which may set a few settings only,
    // never makes the base.
    void transferWhileAProfileIsApplied_data()
    {
        QTest::addColumn<QString>("transfer");
        // What the restore file holds besides the X rate of 700, none for
        // nothing else.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("box");
        // The base applied afterwards.
        QTest::addColumn<QList<QByteArray>>("sent");
        const QString restored = QStringLiteral("Configuration is restored from:\n%1");
        const QString otherValues = QStringLiteral(
            "The controller reports other values than were sent for these settings:\n");
        const QList<QByteArray> baseRate { "$110=500.000000" };
        QTest::newRow("restore") << "restore" << QByteArray() << QByteArray() << restored
                                 << QList<QByteArray>();
        QTest::newRow("reset to defaults")
            << "reset" << QByteArray() << QByteArray()
            << QStringLiteral("Configuration is reset to defaults.") << QList<QByteArray>();
        QTest::newRow("restore, a line refused")
            << "restore" << QByteArray() << QByteArray("refused")
            << untaken + QStringLiteral("$110=700.000: error:3") << baseRate;
        QTest::newRow("restore, the read unanswered")
            << "restore" << QByteArray() << QByteArray("unanswered")
            << QStringLiteral("The controller's settings could not be read back afterwards, so "
                              "it is not known whether it holds the values sent.")
            << baseRate;
        QTest::newRow("restore, the read differs")
            << "restore" << QByteArray() << QByteArray("differs")
            << otherValues + QStringLiteral("$110=700.000: reported 900.000") << baseRate;
        QTest::newRow("restore, the read lacks a setting")
            << "restore" << QByteArray() << QByteArray("lacks $111")
            << otherValues + QStringLiteral("$111=500.000: not reported") << baseRate;
        QTest::newRow("restore, a key twice") << "restore" << QByteArray("key twice")
                                              << QByteArray() << restored << QList<QByteArray>();
        QTest::newRow("restore, numbers as GRBL prints them")
            << "restore" << QByteArray("printed by GRBL") << QByteArray() << restored
            << QList<QByteArray>();
        QTest::newRow("restore, numbers as an 8-bit board prints them")
            << "restore" << QByteArray("printed by an 8-bit board") << QByteArray() << restored
            << QList<QByteArray>();
        QTest::newRow("upload of one setting")
            << "upload" << QByteArray() << QByteArray()
            << QStringLiteral("GRBL settings are restored from:\n%1")
            << QList<QByteArray> { "$110=500.000000", "$111=500.000000" };
    }
    void transferWhileAProfileIsApplied()
    {
        QFETCH(QString, transfer);
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, fault);
        QFETCH(QString, box);
        QFETCH(QList<QByteArray>, sent);
        m_board->script.answers.insert("$$", fullSettings() << "ok");
        QVERIFY(openDialog());
        WorkProfileManager *profiles = WorkProfileManager::instance();
        QVERIFY(profiles->updateBaseProfileFromConfig());
        QCOMPARE(profiles->baseProfile()->g0Velocities().value(0), 500.0);
        std::optional<WorkProfile> node = profiles->profileFromConfig();
        QVERIFY(node);
        node->setName(QStringLiteral("node"));
        node->setG0Velocity(0, 900);
        profiles->saveProfile(*node);
        controller::Controller *cnc = Managers::controller();
        // The next case starts with the base applied, whatever this one left.
        const auto restoreBoard = qScopeGuard([this, profiles, node, cnc] {
            cnc->setReadTimings({});
            m_board->script.answers.remove("$110=700.000");
            m_board->script.answers.insert("$$", boardSettings() << "ok");
            profiles->deleteProfile(*node);
            profiles->setBasicConfigRates();
        });
        QList<QByteArray> nodeHeld = fullSettings();
        nodeHeld.replace(nodeHeld.indexOf("$110=500.000"), "$110=900.000");
        m_board->script.answers.insert("$$", QList<QByteArray>(nodeHeld) << "ok");
        profiles->applyProfile(profiles->profileById(node->id()));
        QCOMPARE(linesBeforeNextChain(), QList<QByteArray> { "$110=900.000000" });
        QTRY_VERIFY(!cnc->isReadingConfig());
        QCOMPARE(Managers::config()->value<double>(ConfigKeys::AXIS_MAX_RATE_X), 900.0);

        // What the board holds afterwards, and reports on the read.
        QList<QByteArray> held;
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("settings.file"));
        if (transfer == "restore") {
            held = fullSettings();
            held.replace(held.indexOf("$110=500.000"), "$110=700.000");
            QList<QByteArray> lines = held;
            if (file == "key twice") {
                lines.prepend("$110=600.000");
            } else if (file.startsWith("printed by")) {
                // What GRBL 1.1 answered to "$$" after these lines; on the
                // board, what its reader and printer give built with float
                // constants. Accelerations come back through GRBL's x3600.
                const QList<QPair<QByteArray, QByteArray>> printed = file == "printed by GRBL"
                    ? QList<QPair<QByteArray, QByteArray>> { { "$111=4926.7", "$111=4926.701" },
                          { "$112=12079.970", "$112=12079.972" },
                          { "$120=46952.722", "$120=46952.716" },
                          { "$130=36216.089", "$130=36216.084" } }
                    : QList<QPair<QByteArray, QByteArray>> { { "$111=8389.1", "$111=8389.102" },
                          { "$112=10021.1", "$112=10021.102" },
                          { "$121=10486.1", "$121=10486.102" },
                          { "$130=36216.089", "$130=36216.088" } };
                for (const auto &[line, answer] : printed) {
                    const QByteArray key = line.left(line.indexOf('=') + 1);
                    const auto same
                        = [&key](const QByteArray &setting) { return setting.startsWith(key); };
                    *std::find_if(lines.begin(), lines.end(), same) = line;
                    *std::find_if(held.begin(), held.end(), same) = answer;
                }
            }
            QVERIFY(write(path, backup(lines.join("\r\n") + "\r\n")));
            browse("pushButtonConfigBrowse", path);
        } else if (transfer == "reset") {
            const std::unique_ptr<Config> defaults(
                Config::createResetDefaults(*Managers::cncInfo()));
            for (const QString &line : defaults->toStringList())
                held << line.toLatin1();
        } else {
            QVERIFY(write(path, "$111=650.000\n"));
            browse("pushButtonGrblBrowse", path);
            held = nodeHeld;
            held.replace(held.indexOf("$111=500.000"), "$111=650.000");
        }
        const QList<QByteArray> written = held;
        if (fault == "refused") {
            m_board->script.answers.insert("$110=700.000", { "error:3" });
            held.replace(held.indexOf("$110=700.000"), "$110=900.000");
        } else if (fault == "differs") {
            held.replace(held.indexOf("$110=700.000"), "$110=900.000");
        } else if (fault == "lacks $111") {
            held.removeOne("$111=500.000");
        } else if (fault == "unanswered") {
            controller::ReadTimings timings;
            timings.configResponseTimeoutMs = 200;
            timings.retryDelayMs = 20;
            cnc->setReadTimings(timings);
            m_board->script.silence("$$");
        }
        if (fault != "unanswered")
            m_board->script.answers.insert("$$", QList<QByteArray>(held) << "ok");
        const std::unique_ptr<Config> board(
            Config::fromLines(QString::fromLatin1(held.join('\n')).split(QLatin1Char('\n'))));
        QVERIFY(board->value<double>(ConfigKeys::AXIS_MAX_RATE_X) != 500.0);
        const auto imageIsTheBoards = [&board] {
            for (const int key : { 11, 110, 111, 112, 120, 121, 122, 130 }) {
                if (board->contains(key))
                    QCOMPARE(Managers::config()->value<double>(key), board->value<double>(key));
            }
        };

        // The reset asks first; the station's own box of an error may come.
        QList<support::ModalAnswers::Handler> presses { support::press(QMessageBox::Ok),
            support::press(QMessageBox::Ok), support::press(QMessageBox::Ok) };
        if (transfer == "reset")
            presses.prepend(support::press(QMessageBox::Yes));
        support::ModalAnswers answers(presses);
        press(transfer == "restore"   ? "pushButtonConfigRestore"
                : transfer == "reset" ? "pushButtonConfigReset"
                                      : "pushButtonGrblUpload");
        const QString shown = box.contains(QLatin1String("%1")) ? box.arg(path) : box;
        QTRY_VERIFY2_WITH_TIMEOUT(
            answers.texts.contains(shown), qPrintable(answers.texts.join('|')), 30000);
        QTRY_VERIFY(buttonsEnabled());
        if (!fault.isEmpty()) {
            QVERIFY2(
                answers.texts.filter(QRegularExpression("restored|reset to defaults")).isEmpty(),
                qPrintable(answers.texts.join('|')));
        }
        if (fault == "unanswered")
            m_board->script.answers.insert("$$", QList<QByteArray>(written) << "ok");
        else
            imageIsTheBoards();
        QTRY_VERIFY(!cnc->isReadingConfig());
        m_board->linesUntilMarker();

        profiles->setBasicConfigRates();
        QCOMPARE(linesBeforeNextChain(), sent);
        if (sent.isEmpty()) {
            imageIsTheBoards();
            QCOMPARE(profiles->baseProfile()->g0Velocities().value(0),
                std::trunc(board->value<double>(ConfigKeys::AXIS_MAX_RATE_X)));
        }
    }

    // Edits on three pages: the difference once, its lines ascending, one
    // every 50 ms, then the read.
    void okSendsEditsInKeyOrder()
    {
        QVERIFY(openDialog());
        QSignalSpy before(m_dialog.data(), &frmCncProperties::beforeApply);
        table("maxRateLayout").at(1)->setValue(700);
        find<QCheckBox>("checkBoxSoftLimitsEnable")->setChecked(true);
        find<QCheckBox>("checkBoxInvertProbePin")->setChecked(true);
        clickOk();
        QCOMPARE(chainLines(), (QList<QByteArray> { "$6=1", "$20=1", "$111=700.000000", "$$" }));
        QCOMPARE(before.count(), 1);
        QTRY_VERIFY(!m_dialog);
        QVERIFY(spacedFromTheClick({ "$6=1", "$20=1", "$111=700.000000" }));
    }

    // A receiver of the difference decides what goes out.
    void receiverHoldsKeysBack()
    {
        QVERIFY(openDialog());
        connect(m_dialog.data(), &frmCncProperties::beforeApply, this,
            [](Config *difference) { difference->remove(ConfigKeys::AXIS_TRAVEL_RESOLUTION_X); });
        table("travelResLayout").at(0)->setValue(90);
        find<QCheckBox>("checkBoxInvertProbePin")->setChecked(true);
        clickOk();
        QCOMPARE(chainLines(), (QList<QByteArray> { "$6=1", "$$" }));

        QVERIFY(openDialog());
        connect(m_dialog.data(), &frmCncProperties::beforeApply, this, [](Config *difference) {
            for (int key : difference->keys())
                difference->remove(key);
        });
        table("travelResLayout").at(0)->setValue(95);
        clickOk();
        QCOMPARE(linesBeforeNextChain().join(' '), QByteArray());
    }

    // Nothing the operator left alone is sent, however the widgets round
    // or clamp it: OK, and Apply on every page, and OK while locked.
    void untouchedDialogSendsNothing()
    {
        QVERIFY(openDialog());
        for (int row = 0; row < 16; ++row) {
            showPage(row);
            clickApply();
        }
        clickOk();
        QCOMPARE(linesBeforeNextChain().join(' '), QByteArray());

        QVERIFY(SecurityManager().setPassword(QStringLiteral("1234")));
        QVERIFY(openDialog());
        QVERIFY(!find<QStackedWidget>("stackedWidgetProperties")->isEnabled());
        QVERIFY(find<QPushButton>("btn_unlock")->isVisible());
        clickOk();
        QCOMPARE(linesBeforeNextChain().join(' '), QByteArray());
    }

    // A wrong password keeps the pages locked; the right one opens them.
    void unlockAsksForThePassword()
    {
        QVERIFY(SecurityManager().setPassword(QStringLiteral("1234")));
        QVERIFY(openDialog());
        auto *pages = find<QStackedWidget>("stackedWidgetProperties");
        const auto typed = [](const QString &password) {
            return [password](QWidget *form) {
                form->findChild<QLineEdit *>(QStringLiteral("line_password"))->setText(password);
                form->findChild<QPushButton *>(QStringLiteral("btn_save"))->click();
            };
        };
        support::ModalAnswers answers(
            { typed(QStringLiteral("4321")), support::press(QMessageBox::Ok) });
        QTest::mouseClick(find<QPushButton>("btn_unlock"), Qt::LeftButton);
        QTRY_COMPARE(answers.texts,
            (QStringList { QStringLiteral("Unlock menu"),
                QStringLiteral("The current password is incorrect") }));
        QVERIFY(!pages->isEnabled());

        support::ModalAnswers right({ typed(QStringLiteral("1234")) });
        QTest::mouseClick(find<QPushButton>("btn_unlock"), Qt::LeftButton);
        QTRY_VERIFY(pages->isEnabled());
        QVERIFY(!find<QPushButton>("btn_unlock")->isVisible());
    }

    // The dialog fits the screen and stays centred on the window.
    void fitsTheScreen()
    {
        QVERIFY(openDialog());
        const QRect room = m_dialog->screen()->availableGeometry();
        QVERIFY2(room.contains(m_dialog->frameGeometry()),
            qPrintable(QStringLiteral("%1x%2 on %3x%4")
                           .arg(m_dialog->width())
                           .arg(m_dialog->height())
                           .arg(room.width())
                           .arg(room.height())));
        // Centred on the window, unless the screen's edge holds it back.
        const QRect frame = m_dialog->frameGeometry();
        const QPoint offset = frame.center() - mainWindow()->frameGeometry().center();
        QVERIFY2(
            qAbs(offset.x()) <= 1 || frame.left() == room.left() || frame.right() == room.right(),
            qPrintable(QString::number(offset.x())));
        QVERIFY2(
            qAbs(offset.y()) <= 1 || frame.top() == room.top() || frame.bottom() == room.bottom(),
            qPrintable(QString::number(offset.y())));
    }

    // The bits no box stands for stay as the board has them.
    void bitStores_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<QStringList>("unchecked");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("homing over bit 4")
            << 3
            << QStringList { "checkBoxHomingEnable", "checkBoxEnableSingleAxisCmd",
                   "checkBoxHomingOnStartupRequired", "checkBoxSetMachineOriginToZero",
                   "checkBoxHomingAllowManual", "checkBoxConnectAllSwithesToSingleInput" }
            << QStringList() << QByteArray("$22=127");
        QTest::newRow("parking off")
            << 9 << QStringList() << QStringList { "checkBoxParkingEnable" } << QByteArray("$41=0");
        QTest::newRow("parking on hold")
            << 9 << QStringList { "checkBoxParkingOnHold" } << QStringList() << QByteArray("$63=7");
        QTest::newRow("invert reset over bit 5") << 7 << QStringList { "checkBoxCsInvertReset" }
                                                 << QStringList() << QByteArray("$14=33");
    }
    void bitStores()
    {
        QFETCH(int, page);
        QFETCH(QStringList, checked);
        QFETCH(QStringList, unchecked);
        QFETCH(QByteArray, sent);
        QVERIFY(openDialog());
        showPage(page);
        for (const QString &name : checked)
            find<QCheckBox>(qPrintable(name))->setChecked(true);
        for (const QString &name : unchecked)
            find<QCheckBox>(qPrintable(name))->setChecked(false);
        clickApply();
        QCOMPARE(chainLines(), (QList<QByteArray> { sent, "$$" }));
    }

    // A key the configuration lost leaves its page out, once reported; the
    // other pages' edits still go.
    void missingKeyLeavesOnlyItsPage()
    {
        Managers::config()->remove(ConfigKeys::MISC_SETTINGS);
        QVERIFY(openDialog());
        find<QCheckBox>("checkBoxInvertProbePin")->setChecked(true);
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("The page misc is left out: key does not exist")));
        clickOk();
        QCOMPARE(chainLines().value(0), QByteArray("$6=1"));
        // The board's full settings come back for the cases after this one.
        QVERIFY(connectBoard(boardSettings()));
    }

    // The link goes after the first line: the rest of the chain goes with
    // its session, and its read with it.
    void chainEndsWithTheLink()
    {
        QVERIFY(openDialog());
        find<QCheckBox>("checkBoxInvertProbePin")->setChecked(true);
        find<QCheckBox>("checkBoxSoftLimitsEnable")->setChecked(true);
        table("maxRateLayout").at(2)->setValue(800);
        QSignalSpy sessions(Managers::controller(), &controller::Controller::newSession);
        const QMetaObject::Connection drop
            = QObject::connect(&m_board->peer, &support::FakeController::lineReceived, this,
                [this](const support::FakeController::Line &line) {
                    if (line.text.startsWith("$6="))
                        m_board->peer.dropConnection();
                });
        clickOk();
        QVERIFY(sessions.wait(support::waitBoundMs));
        QObject::disconnect(drop);
        const QList<QByteArray> lines = m_board->peer.lineTexts();
        const int dropped = lines.indexOf("$6=1");
        QVERIFY(dropped >= 0);
        const QList<QByteArray> after = lines.mid(dropped + 1);
        QVERIFY2(!after.contains("$20=1") && !after.contains("$112=800.000000"),
            after.join(' ').constData());
        // The new session's own read, and no other.
        QCOMPARE(after.count("$$"), 1);
        m_board->linesUntilMarker();
        QCOMPARE(linesBeforeNextChain().join(' '), QByteArray());
    }

    // A board with Ethernet, encoders without analogue inputs and plasma.
    void ethernetBoardChecksChannelsAndPages()
    {
        QVERIFY(connectBoard(boardSettings() << "$452=0"
                                             << "$456=1",
            { "[ETHERNET]", "[ENCODERS:2]", "[PLASMA, THC]" }));
        QVERIFY(openDialog());
        auto *list = find<QListWidget>("listWidgetMenu");
        QVERIFY(!list->isRowHidden(0));
        QVERIFY(!list->isRowHidden(10));
        QVERIFY(list->isRowHidden(12));
        QVERIFY(!list->isRowHidden(11));

        // Equal channels are refused from any page.
        find<QComboBox>("cboBackupControlChannel")->setCurrentIndex(0);
        for (int row : { 2, 13 }) {
            showPage(row);
            support::ModalAnswers answers({ support::press(QMessageBox::Ok) });
            clickApply();
            QTRY_COMPARE(answers.texts,
                QStringList {
                    QStringLiteral("Main and backup control channels should not match!") });
        }
        support::ModalAnswers answers({ support::press(QMessageBox::Ok) });
        clickOk();
        QTRY_COMPARE(answers.texts.size(), 1);
        QVERIFY(m_dialog);
        QCOMPARE(linesBeforeNextChain().join(' '), QByteArray());
        find<QComboBox>("cboBackupControlChannel")->setCurrentIndex(1);

        // A refusing plasma page keeps every other page's edit back too.
        find<QComboBox>("cb_plasmaMode")->setCurrentIndex(3);
        find<QComboBox>("cb_portArcOk")->setCurrentIndex(0);
        table("maxRateLayout").at(0)->setValue(650);
        support::ModalAnswers plasma({ support::press(QMessageBox::Ok) });
        clickOk();
        QTRY_COMPARE(plasma.texts.size(), 1);
        QVERIFY2(plasma.texts.first().endsWith(QStringLiteral("not assigned!")),
            qPrintable(plasma.texts.first()));
        QVERIFY(m_dialog);
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(linesBeforeNextChain().join(' '), QByteArray());

        // The spindle page's encoder button leads to that encoder.
        QMetaObject::invokeMethod(find<QWidget>("pwm"), "gotoEncoder", Q_ARG(int, 2));
        QCOMPARE(list->currentRow(), 10);
        QCOMPARE(find<QTabWidget>("tw_encoders")->currentIndex(), 1);
    }

    void extensionBoardRows_data()
    {
        QTest::addColumn<QList<QByteArray>>("info");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("plain") << QList<QByteArray>() << QList<int> { 8, 13, 15 };
        QTest::newRow("ethernet") << QList<QByteArray> { "[ETHERNET]" }
                                  << QList<int> { 0, 8, 13, 15 };
    }
    void extensionBoardRows()
    {
        QFETCH(QList<QByteArray>, info);
        QFETCH(QList<int>, rows);
        QVERIFY(connectBoard(boardSettings(), info, "12"));
        QVERIFY(openDialog());
        const auto *list = find<QListWidget>("listWidgetMenu");
        QList<int> shown;
        for (int row = 0; row < list->count(); ++row) {
            if (!list->isRowHidden(row))
                shown << row;
        }
        QCOMPARE(shown, rows);
    }

    // A board with plasma settings but no torch-height port hides the
    // plasma page: neither its own check nor its ports keep OK back, as the
    // operator could not reach the page to mend them.
    void hiddenPageKeepsNoOkBack_data()
    {
        QTest::addColumn<QList<QByteArray>>("settings");
        QTest::addColumn<QList<QByteArray>>("info");
        QList<QByteArray> noArcOk = boardSettings();
        noArcOk.replace(noArcOk.indexOf("$367=1"), "$367=0");
        QTest::newRow("its arc ok port unassigned") << noArcOk << QList<QByteArray>();
        QTest::newRow("its arc voltage port in the feed-rate page's use") << (boardSettings()
            << "$366=1"
            << "$470=1"
            << "$480=1") << QList<QByteArray> { "[ADC_CHAN:1]" };
    }
    void hiddenPageKeepsNoOkBack()
    {
        QFETCH(QList<QByteArray>, settings);
        QFETCH(QList<QByteArray>, info);
        QVERIFY(connectBoard(settings, info));
        QVERIFY(openDialog());
        QVERIFY(find<QListWidget>("listWidgetMenu")->isRowHidden(11));
        find<QCheckBox>("checkBoxInvertProbePin")->setChecked(true);
        support::ModalAnswers answers({ support::press(QMessageBox::Ok) });
        clickOk();
        QCOMPARE(chainLines(), (QList<QByteArray> { "$6=1", "$$" }));
        QTRY_VERIFY(!m_dialog);
        QVERIFY2(answers.texts.isEmpty(), qPrintable(answers.texts.join('|')));
        QVERIFY(connectBoard(boardSettings()));
    }

    // The backup holds what the board reported, under its digest; a write
    // that fails keeps the old file and says so.
    void backupWritesTheReportedSettings()
    {
        QVERIFY(connectBoard({ "$0=10", "$1=25" }));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("cnc_backup.bkp"));
        QVERIFY(openDialog());
        MainSettings *settings = Managers::mainSettings();
        QSignalSpy folderChanges(settings->lastFolderCreateBackup.events(), &AttrEvents::changed);
        {
            support::ModalAnswers answers(
                { support::choose(path), support::press(QMessageBox::Ok) });
            press("pushButtonConfigBackup");
            QTRY_COMPARE(answers.texts.size(), 2);
            QCOMPARE(answers.texts.at(1), QStringLiteral("Configuration is saved to:\n") + path);
        }
        const QByteArray expected = "d18491804b4e35f1ab5d37ed5dccba4d\r\n$0=10\r\n$1=25\r\n";
        QCOMPARE(read(path), expected);
        QCOMPARE(settings->lastFolderCreateBackup.value(), folder.path());
        QCOMPARE(folderChanges.count(), 1);
        QTRY_VERIFY(buttonsEnabled());

        // The file dialog may ask before it replaces the file.
        const QString failed = QStringLiteral("Can't open file:\n") + path;
        {
            support::FileSizeLimit limit(20);
            support::ModalAnswers answers({ support::choose(path), support::press(QMessageBox::Yes),
                support::press(QMessageBox::Ok) });
            press("pushButtonConfigBackup");
            QTRY_VERIFY2(
                answers.texts.contains(failed), qPrintable(answers.texts.join(QLatin1Char('|'))));
        }
        QCOMPARE(read(path), expected);
        // The same folder again is no change.
        QCOMPARE(folderChanges.count(), 1);
        QTRY_VERIFY(buttonsEnabled());
    }

    // A backup restored or a settings file uploaded: its lines, then the
    // read; a backup whose bytes changed, or a file holding anything but
    // settings, sends nothing.
    void fileTransfers_data()
    {
        const QByteArray digest = "d18491804b4e35f1ab5d37ed5dccba4d";
        const QByteArray body = "$0=10\r\n$1=25\r\n";
        const QString damaged = QStringLiteral(
            "Wrong format or damaged backup file provided, configuration cannot be restored.");
        QTest::addColumn<bool>("restore");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QList<QByteArray>>("sent");
        QTest::newRow("backup") << true << digest + "\r\n" + body
                                << QStringLiteral("Configuration is restored from:\n%1")
                                << QList<QByteArray> { "$0=10", "$1=25", "$$" };
        QTest::newRow("upper-case digest")
            << true << digest.toUpper() + "\r\n" + body << damaged << QList<QByteArray>();
        QTest::newRow("line feeds") << true << digest + "\n$0=10\n$1=25\n"
                                    << damaged << QList<QByteArray>();
        QTest::newRow("value edited") << true << digest + "\r\n$0=10\r\n$1=26\r\n"
                                      << damaged << QList<QByteArray>();
        QTest::newRow("check line only")
            << true << QByteArray("d41d8cd98f00b204e9800998ecf8427e\r\n")
            << QStringLiteral("Backup file is empty. Please select another file.")
            << QList<QByteArray>();
        QTest::newRow("settings file") << false << QByteArray("  $1=25\n\n$2=3  \n")
                                       << QStringLiteral("GRBL settings are restored from:\n%1")
                                       << QList<QByteArray> { "$1=25", "$2=3", "$$" };
        // More lines than a command's sequence numbers: each number is free
        // again once its line was answered. Zeros keep the tool mode, which
        // the station would answer with the spindle limits of another node.
        QByteArray many;
        QList<QByteArray> manySent;
        for (int key = 1; key <= 300; ++key) {
            const QByteArray line = "$" + QByteArray::number(key) + "=0";
            many += line + "\n";
            manySent << line;
        }
        QTest::newRow("300 settings")
            << false << many << QStringLiteral("GRBL settings are restored from:\n%1")
            << (manySent << "$$");
        QTest::newRow("a move on line 2") << false << QByteArray("$1=25\nG0X10\n$2=3\n")
                                          << QStringLiteral("Line 2: G0X10") << QList<QByteArray>();
        // No byte of a file acts on the controller as a real-time command.
        QTest::newRow("reset byte in a value")
            << false << QByteArray("$1=25\x18\n$2=3\n") << QStringLiteral("Line 1: $1=25\\x18")
            << QList<QByteArray>();
        QTest::newRow("resume in a backup")
            << true << backup("$0=10\r\n$2=3~\r\n") << QStringLiteral("Line 3: $2=3~")
            << QList<QByteArray>();
        QTest::newRow("byte above 0x7e")
            << false
            << QByteArray("$2=3\x85"
                          "0\n")
            << QStringLiteral("Line 1: $2=3\\x") << QList<QByteArray>();
    }
    void fileTransfers()
    {
        QFETCH(bool, restore);
        QFETCH(QByteArray, file);
        QFETCH(QString, box);
        QFETCH(QList<QByteArray>, sent);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("settings.file"));
        QVERIFY(write(path, file));
        QVERIFY(openDialog());
        browse(restore ? "pushButtonConfigBrowse" : "pushButtonGrblBrowse", path);
        QVERIFY(find<QLabel>(
            restore ? "labelConfigRestoreSelectedFileName" : "labelGrblSelectedFileName")
                    ->text()
                    .contains(path));
        support::ModalAnswers answers({ support::press(QMessageBox::Ok) });
        m_board->takeRealtime();
        boardTakes(sent.mid(0, sent.size() - 1));
        press(restore ? "pushButtonConfigRestore" : "pushButtonGrblUpload");
        // A line every 50 ms.
        QTRY_COMPARE_WITH_TIMEOUT(answers.texts.size(), 1, 5000 + 100 * sent.size());
        const QString shown = box.contains(QLatin1String("%1")) ? box.arg(path) : box;
        QVERIFY2(answers.texts.first().contains(shown), qPrintable(answers.texts.first()));
        if (sent.isEmpty())
            QCOMPARE(linesBeforeNextChain().join(' '), QByteArray());
        else
            QCOMPARE(m_board->linesUntilMarker(), sent);
        QCOMPARE(m_board->takeRealtime(), QByteArray());
        QTRY_VERIFY(buttonsEnabled());
    }

    // A restore ends in success only when the board answered "ok" to every
    // line; a line refused or never answered is named instead, and a link
    // lost on the way says so.
    void restoreReportsTheAnswers_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("box");
        QTest::newRow("all ok") << QByteArray()
                                << QStringLiteral("Configuration is restored from:\n%1");
        QTest::newRow("error:3") << QByteArray("error:3")
                                 << untaken + QStringLiteral("$1=25: error:3");
        QTest::newRow("never answered")
            << QByteArray("held") << untaken + QStringLiteral("$1=25: no answer");
        QTest::newRow("link lost") << QByteArray("dropped")
                                   << QStringLiteral("The connection to the controller was lost; "
                                                     "the operation did not finish.");
    }
    void restoreReportsTheAnswers()
    {
        QFETCH(QByteArray, fault);
        QFETCH(QString, box);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("settings.bkp"));
        QVERIFY(write(path, backup("$0=10\r\n$1=25\r\n")));
        QVERIFY(openDialog());
        browse("pushButtonConfigBrowse", path);
        QSignalSpy sessions(Managers::controller(), &controller::Controller::newSession);
        QMetaObject::Connection drop;
        if (fault == "error:3") {
            m_board->script.answers.insert("$1=25", { "error:3" });
        } else if (fault == "held") {
            m_board->hold = [](const QByteArray &line) { return line == "$1=25"; };
        } else if (fault == "dropped") {
            drop = QObject::connect(&m_board->peer, &support::FakeController::lineReceived, this,
                [this](const support::FakeController::Line &line) {
                    if (line.text == "$1=25")
                        m_board->peer.dropConnection();
                });
        }
        boardTakes(fault.isEmpty() ? QList<QByteArray> { "$0=10", "$1=25" }
                                   : QList<QByteArray> { "$0=10" });
        // The station's own box of an error may come too.
        support::ModalAnswers answers({ support::press(QMessageBox::Ok),
            support::press(QMessageBox::Ok), support::press(QMessageBox::Ok) });
        press("pushButtonConfigRestore");
        const QString shown = box.contains(QLatin1String("%1")) ? box.arg(path) : box;
        QTRY_VERIFY2_WITH_TIMEOUT(
            answers.texts.contains(shown), qPrintable(answers.texts.join('|')), 15000);
        QCOMPARE(answers.texts.filter(QStringLiteral("restored from")).isEmpty(), !fault.isEmpty());
        QTRY_VERIFY(buttonsEnabled());
        m_board->script.answers.remove("$1=25");
        m_board->releaseHeld();
        QObject::disconnect(drop);
        if (fault == "dropped")
            QVERIFY(sessions.count() > 0 || sessions.wait(support::waitBoundMs));
        m_board->linesUntilMarker();
    }

    // The station's box of a controller error stands over the dialog; when
    // the dialog goes with the box still up, the next error of that code
    // shows its box again, over the window.
    void errorBoxGoesWithTheDialog()
    {
        const auto errorBox = []() -> QMessageBox * {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(widget);
                if (box && box->isVisible() && box->windowTitle().startsWith("Error 3: "))
                    return box;
            }
            return nullptr;
        };
        m_board->script.answers.insert("$300=1", { "error:3" });
        QVERIFY(openDialog());
        Managers::controller()->send(QStringLiteral("$300=1"));
        QTRY_VERIFY(errorBox());
        QCOMPARE(errorBox()->parentWidget(), m_dialog.data());
        closeDialog();
        QVERIFY(!errorBox());
        Managers::controller()->send(QStringLiteral("$300=1"));
        QTRY_VERIFY(errorBox());
        QCOMPARE(errorBox()->parentWidget(), static_cast<QWidget *>(mainWindow()));
        errorBox()->button(QMessageBox::Ok)->click();
        m_board->script.answers.remove("$300=1");
    }

    // Yes sends the board's reset defaults, 50 ms apart, then reads; No
    // sends nothing.
    void resetToDefaults()
    {
        QVERIFY(openDialog());
        support::ModalAnswers no({ support::press(QMessageBox::No) });
        press("pushButtonConfigReset");
        QTRY_COMPARE(no.texts.size(), 1);
        QCOMPARE(linesBeforeNextChain().join(' '), QByteArray());

        const std::unique_ptr<Config> defaults(Config::createResetDefaults(*Managers::cncInfo()));
        QList<QByteArray> expected;
        for (const QString &line : defaults->toStringList())
            expected << line.toLatin1();
        QVERIFY(!defaults->contains(ConfigKeys::MAIN_CONTROL_CHANNEL));
        boardTakes(expected);
        support::ModalAnswers yes(
            { support::press(QMessageBox::Yes), support::press(QMessageBox::Ok) });
        press("pushButtonConfigReset");
        QTRY_COMPARE_WITH_TIMEOUT(yes.texts.size(), 2, support::waitBoundMs);
        QCOMPARE(yes.texts.at(1), QStringLiteral("Configuration is reset to defaults."));
        QCOMPARE(
            m_board->linesUntilMarker().join(' '), (QList<QByteArray>(expected) << "$$").join(' '));
        QVERIFY(spacedFromTheClick(expected));
    }

    // A board silent on "$$": the backup gives up after 5 s.
    void backupTimesOut()
    {
        QVERIFY(openDialog());
        m_board->script.silence("$$");
        QTemporaryDir folder;
        support::ModalAnswers answers({ support::choose(folder.filePath(QStringLiteral("b.bkp"))),
            support::press(QMessageBox::Ok) });
        press("pushButtonConfigBackup");
        QTRY_COMPARE_WITH_TIMEOUT(answers.texts.size(), 2, support::waitBoundMs);
        QCOMPARE(answers.texts.at(1),
            QStringLiteral("Backup configuration error. Please repeat the operation."));
        QTRY_VERIFY(buttonsEnabled());
        QCOMPARE(m_dialog->mgmtState(), frmCncProperties::Idle);
        QVERIFY(connectBoard(boardSettings()));
    }

    // Shown without a board, the dialog goes at once.
    void noBoardClosesTheDialog()
    {
        m_board.reset();
        QTRY_VERIFY(!Managers::controller()->session());
        mainWindow()->findChild<QAction *>(QStringLiteral("action_Properties"))->trigger();
        QPointer<frmCncProperties> shown = mainWindow()->findChild<frmCncProperties *>();
        QVERIFY(shown);
        QTRY_VERIFY(!shown);
        QVERIFY(!frmCncProperties::instance());
    }
};

int main(int argc, char *argv[]) { return runInApplication<tst_FrmCncProperties>(argc, argv); }

#include "tst_frmcncproperties.moc"
