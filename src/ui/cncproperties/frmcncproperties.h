#pragma once

#include <QDialog>
#include <QMap>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class AxesWidget;
class AxesWidgetSet;
class MainStates;
class QAbstractButton;
class QLabel;
template <class T> class SettingsAttribute;

namespace controller {
class CncDataProxyProvider;
class CncInfo;
} // namespace controller

namespace controller::config {
class Config;
}

namespace Ui {
class frmCncProperties;
}

// The controller's numbered settings, page by page. OK and Apply store the
// pages into a copy of the controller's configuration; what differs goes out
// as "$N=value" lines, one every 50 ms, and the controller is asked for its
// settings again. While one is open, boxes about the controller open above
// it instead of above the main window.
class frmCncProperties : public QDialog
{
    Q_OBJECT
public:
    enum ConfigMgmtState {
        Idle = 0,
        Loading = 1,
        BackingUp = 2,
        Restoring = 3,
        Resetting = 4,
        Uploading = 5,
    };

    explicit frmCncProperties(QWidget *parent = nullptr);
    ~frmCncProperties() override;

    // The open dialog, or null when none is open.
    static frmCncProperties *instance();

    // Asks the controller for its settings; the open dialog gets the end of
    // the read. Without a session the open dialog closes.
    static void readConfig();
    // A line a chain sent and the controller's answer to it. The answer is
    // kept here as it arrives, so that the command can go: each command
    // holds one of a few sequence numbers for as long as it lives.
    struct SentLine
    {
        QString text;
        bool taken = false;
        // The replies to a refused line; empty while the line is taken or
        // not answered.
        QString refusal;
    };
    using SentLines = QSharedPointer<QList<SentLine>>;
    using ChainEnd = std::function<void(controller::config::Config *)>;
    // Sends the lines one by one, 50 ms apart, the first 50 ms from now,
    // then reads the settings again; the base work profile then takes what
    // the controller holds. The chain belongs to the session: it stops when
    // the link goes.
    // Each line sent joins sent, when given, and takes its answer when it
    // comes, so the answers can be looked at once the read after the last
    // line ended. That read goes to ended, when given, else to the open
    // dialog.
    static void commandsApplyChain(
        const QStringList &lines, const SentLines &sent = {}, const ChainEnd &ended = {});

    ConfigMgmtState mgmtState() const { return m_state; }
    void setWidgetsEnabled(bool enabled);
    void updateRanges();
    // Every page from the controller's configuration.
    void reloadPages();
    // Trimmed, empty lines dropped; nothing at all sends nothing. The lines
    // the controller does not answer "ok" are named in a box.
    void applyCommands(const QStringList &lines);
    void onConfigRead(controller::config::Config *config);

Q_SIGNALS:
    // The settings about to be written; a key a receiver removes is not
    // written.
    void beforeApply(controller::config::Config *difference);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private Q_SLOTS:
    void on_buttonBoxOkCancel_clicked(QAbstractButton *button);
    void on_buttonBoxApplyDefaults_clicked(QAbstractButton *button);
    void on_btn_unlock_clicked();
    void on_checkBoxParkingEnable_stateChanged(int state);
    void on_comboBoxParkingAxis_currentIndexChanged(int index);
    void on_pushButtonConfigBackup_clicked();
    void on_pushButtonConfigBrowse_clicked();
    void on_pushButtonConfigRestore_clicked();
    void on_pushButtonConfigReset_clicked();
    void on_pushButtonGrblBrowse_clicked();
    void on_pushButtonGrblUpload_clicked();

private:
    enum Encoding { Flag, Bits, Index, Real, Whole };
    struct KeyField
    {
        Encoding encoding;
        QWidget *widget = nullptr;
        // Bit number to its check box, for Bits.
        QMap<int, QWidget *> bits;
    };
    using PageStore = std::function<void(controller::config::Config *)>;

    void defineKeyFields();
    void loadConfig(const controller::config::Config *config);
    // A key it lacks: with required, "key does not exist" is thrown, else
    // the widget stays as it is.
    void loadKey(const controller::config::Config *config, int key, bool required);
    void storeKey(controller::config::Config *target, int key);

    void updatePageVisibility();
    void updateParkingRanges(int axis);
    void updateStepPulseMinimum();
    void fillParkingAxes();
    void fillControlChannels();
    void setLocked(bool locked);
    void setParkingWidgetsEnabled(bool enabled);
    void showEncoder(int n);
    void onControllerInfoChanged();
    bool checkControlChannels();

    void storeAxisWidgets(const QList<AxesWidget *> &page, controller::config::Config *target);
    void loadAxisWidgets(const QList<AxesWidget *> &page, const controller::config::Config *config);
    void storeMaximumTravel(controller::config::Config *target);
    void storeStepMotors(controller::config::Config *target);
    void storeHoming(controller::config::Config *target);
    void storeLimitSwitches(controller::config::Config *target);
    void storeZProbe(controller::config::Config *target);
    void storeControlSignals(controller::config::Config *target);
    void storeParking(controller::config::Config *target);
    void storeControlChannels(controller::config::Config *target);
    void loadParking(const controller::config::Config *config);

    // Runs a page's store or load; what it throws is logged once per page
    // (never while quiet) and the next page goes on.
    void guarded(const QString &page, const std::function<void()> &step);
    // Every page in the order OK stores them; false when a page refused. A
    // checked page is left out once another refused, or when its row is
    // hidden: the operator could not reach it to mend what its check
    // refuses. With everyPage (the baseline) none is left out.
    bool storeAllPages(controller::config::Config *target, bool everyPage = false);
    // The store of the page shown; false when it refused.
    bool storeCurrentPage(controller::config::Config *target);
    // Stores into a fresh copy of the controller's configuration in one
    // scope; what differs is sent when every store passed.
    void storeAndApply(const std::function<bool(controller::config::Config *)> &stores);
    void applyDifference(controller::config::Config *difference);

    // What the pages store as loaded: the widgets round and clamp, so a
    // key stored with the same text was not touched.
    void updateBaseline();
    void keepUntouched(controller::config::Config *working);

    // Configuration management.
    bool saveConfigToFile(const QStringList &lines);
    void onProtectionTimeout();
    // The file dialog's choice, empty when cancelled.
    QString chooseFile(const QString &caption, const QString &filter, const QString &folder,
        bool save, const QString &preselected = QString());
    // A file to restore or upload: path and label take the choice, the
    // folder setting its folder.
    void chooseSource(const QString &filter, SettingsAttribute<QString> MainStates::*folder,
        QString *path, QLabel *label);
    // Settings lines of a file, numbered from firstNumber; false, with a box
    // naming the first lines that are no settings, when any is not one.
    bool settingsLines(const QStringList &lines, int firstNumber, QStringList *accepted);
    // Sends the lines in the state, which ends with the read after them, or
    // at once when the session goes first.
    void startTransfer(ConfigMgmtState state, const QStringList &lines);
    // Success when no fault: the controller answered "ok" to every line
    // sent and the read afterwards holds them.
    void endTransfer(const QString &fault);
    void information(const QString &text);
    void critical(const QString &text);
    void warning(const QString &text);

    const controller::config::Config *controllerConfig() const;
    const controller::CncInfo *info() const;

    std::unique_ptr<Ui::frmCncProperties> ui;
    // After the form: the editors live in its layouts.
    std::unique_ptr<AxesWidgetSet> m_axesWidgets;
    controller::CncDataProxyProvider *m_provider = nullptr;
    std::unique_ptr<controller::config::Config> m_workingCopy;
    ConfigMgmtState m_state = Idle;
    QString m_backupFile;
    QString m_restoreFile;
    QString m_uploadFile;
    QMap<int, KeyField> m_fields;
    QMap<int, QString> m_baseline;
    bool m_quiet = false;
    QMetaObject::Connection m_baselineFollow;
    QTimer m_protectionTimer;
    QMetaObject::Connection m_transferSession;
    QSet<QString> m_reportedFailures;
};
