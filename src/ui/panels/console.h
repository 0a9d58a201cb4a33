#pragma once

#include "controller/command/command.h"
#include "controller/command/commandcontext.h"
#include "services/mainproviderinheritable.h"

#include <QList>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QTextBlock>
#include <QTextBlockUserData>
#include <QTextCursor>
#include <QWidget>

namespace Ui {
class Console;
}

// Kept on the log line of a command that waits for its end: its reply and
// the closing "." go to the end of the command's text, which a multi-line
// reply moves down. Gone with the line, and its connections with it.
class ConsoleCmdData : public QObject, public QTextBlockUserData
{
    Q_OBJECT
public:
    ConsoleCmdData(QPlainTextEdit *log, const QTextBlock &block);
    ~ConsoleCmdData() override;

    // Inserts text at the end of the command's text; a log shown to its
    // bottom follows it, one scrolled up stays where it is.
    void appendText(const QString &text);
    // Keeps the reply, or the closing ".", back for a later edit of the
    // log together with other text: each edit within a line lays it out.
    void holdReply(const QString &reply);
    void holdEnd();
    // Inserts the held text through the cursor, inside the caller's edit;
    // true when the command has ended, for the caller to release after the
    // edit.
    bool insertHeldText(QTextCursor &cursor);
    // Shows the held text, and releases once ended.
    void showHeldText();
    // Shows the held text and the closing ".", then releases.
    void finish();
    // Drops this data from its line, which deletes it.
    void release();

private:
    QPlainTextEdit *m_log;
    QTextBlock m_block;
    QTextBlock m_endBlock;
    QString m_heldText;
    bool m_ended = false;
};

// The count on the log's last line while the same message repeats.
class RepeatedTextData : public QTextBlockUserData
{
public:
    explicit RepeatedTextData(const QString &text);

    QString suffix() const { return QStringLiteral(" [%1]").arg(count); }

    int count = 2;
    QString text;
    QString shownSuffix;
};

// The console: a log of the commands written to the controller with their
// replies, of unsolicited controller lines and of the connection state, and
// a command box with its history through which the operator sends lines of
// his own.
class Console : public QWidget, public MainProviderInheritable
{
    Q_OBJECT
public:
    static constexpr int maximumLogLines = 1000;

    explicit Console(QWidget *parent = nullptr);
    ~Console() override;

    // The command box and the send button work only while the controller is
    // online.
    void updateControls();
    void applySettings();
    void fitButtonsToCommandBox();
    void focusCommandBox();
    // A message line; the same message again raises a count on its line.
    void appendLine(const QString &line);
    // The log as text, and a log that starts with such text, its end in
    // view: what a rebuilt view carries over.
    QString logText() const;
    void restoreLogText(const QString &text);

    // Shows the panel when hidden and hides it when shown.
    void toggleVisibility();

    // Appends the stored commands to the history.
    void restoreCommandHistory(const QStringList &commands);
    QStringList commandHistory() const;

    // Sends the command box's text as one command, or as the real-time
    // command that it is alone (a feed hold "!", a cycle start "~", a status
    // query "?"); fromButton puts it into the history, which the box has
    // done itself for Enter. A refused line shows in the log with its reason.
    void sendCommand(bool fromButton);
    bool isCommandShown(const controller::command::Command &command) const;
    // What the log shows before a command the station sent of its own accord.
    static QString stationMark();

    QPlainTextEdit *log() const;

protected:
    void onInitDone() override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void on_cmdCommandSend_clicked();
    void on_cmdClearConsole_clicked();

private:
    // Typed here, a line of a running program, or sent by the station itself.
    enum class Source { Operator, Program, Station };
    Source sourceOf(const controller::command::Command &command) const;
    // Writes the byte at once, outside the lines, and shows it in the log
    // with its name, which is translated there.
    void sendRealtime(char byte, const char *name);
    // A "$N=value" line updates the configuration once answered "ok".
    void watchSettingWrite(const controller::command::TCommand &command);
    void showCommand(const controller::command::TCommand &command);
    // Appends a line at the end of the log, after the held text.
    void appendLogLine(const QString &line);
    // Removes the oldest line when the log is full, keeping the view where
    // it is. The log's own trimming on append moves a cursor that lays out
    // lines afresh, in every append once the log is full.
    void dropOldestLineWhenFull();
    // Holds the data's text until the next line, or the next turn.
    void hold(ConsoleCmdData *data);
    void showHeldText();

    Ui::Console *ui;
    QList<QPointer<ConsoleCmdData>> m_held;
    bool m_heldTextPosted = false;
    // Lines came while the log was hidden: it shows its end once shown.
    bool m_showEndWhenShown = false;
    // Null for the console's whole life: its commands have no context.
    controller::command::CommandContext::Ptr m_context;
};
