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
    // Keeps the reply back until showHeldReply or finish, so that a reply
    // and the closing "." that follows at once are one edit of the log:
    // each edit lays the line out again.
    void holdReply(const QString &reply);
    void showHeldReply();
    // Shows the held reply and the closing ".", then releases.
    void finish();
    // Drops this data from its line, which deletes it.
    void release();

private:
    QPlainTextEdit *m_log;
    QTextBlock m_block;
    QTextBlock m_endBlock;
    QString m_heldReply;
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

    // Shows the panel when hidden and hides it when shown.
    void toggleVisibility();

    // Appends the stored commands to the history.
    void restoreCommandHistory(const QStringList &commands);
    QStringList commandHistory() const;

    // Sends the command box's text as one command; fromButton puts it into
    // the history, which the box has done itself for Enter.
    void sendCommand(bool fromButton);
    bool isCommandShown(const controller::command::Command &command) const;

    QPlainTextEdit *log() const;

protected:
    void onInitDone() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void on_cmdCommandSend_clicked();
    void on_cmdClearConsole_clicked();

private:
    void showCommand(const controller::command::TCommand &command);
    // Shows the held replies, then appends a line at the end of the log.
    void appendLogLine(const QString &line);
    // Removes the oldest line when the log is full, keeping the view where
    // it is. The log's own trimming on append moves a cursor that lays out
    // lines afresh, in every append once the log is full.
    void dropOldestLineWhenFull();
    void holdReply(ConsoleCmdData *data, const QString &reply);
    void showHeldReplies();

    Ui::Console *ui;
    QList<QPointer<ConsoleCmdData>> m_heldReplies;
    // Lines came while the log was hidden: it shows its end once shown.
    bool m_showEndWhenShown = false;
    // Null for the console's whole life: its commands have no context.
    controller::command::CommandContext::Ptr m_context;
};
