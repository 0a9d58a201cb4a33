#include "console.h"

#include "controller/isendqueue.h"
#include "scripting/gcodeexecutor.h"
#include "settings/mainsettings.h"
#include "ui_console.h"
#include "util/sharedptrdelayeddelete.h"

#include <QAbstractButton>
#include <QCompleter>
#include <QScrollBar>
#include <QTextCursor>

ConsoleCmdData::ConsoleCmdData(QPlainTextEdit *log, const QTextBlock &block)
    : m_log(log)
    , m_block(block)
    , m_endBlock(block)
{ }

ConsoleCmdData::~ConsoleCmdData() = default;

void ConsoleCmdData::appendText(const QString &text)
{
    if (!m_endBlock.isValid())
        return;
    QScrollBar *bar = m_log->verticalScrollBar();
    const bool atBottom = bar->value() == bar->maximum();
    QTextCursor cursor(m_endBlock);
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(text);
    m_endBlock = cursor.block();
    if (atBottom)
        bar->setValue(bar->maximum());
}

void ConsoleCmdData::release()
{
    // The block deletes its data.
    m_block.setUserData(nullptr);
}

RepeatedTextData::RepeatedTextData(const QString &text)
    : text(text)
{ }

Console::Console(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::Console)
{
    ui->setupUi(this);
    connect(ui->cboCommand, &ComboBox::returnPressed, this, [this] {
        sendCommand(false);
        ui->cboCommand->setCurrentIndex(-1);
    });
    ui->cboCommand->setRemoveLastWhenFull(true);
    QTextDocument *document = ui->txtConsole->document();
    document->setMaximumBlockCount(maximumLogLines);
    document->setUndoRedoEnabled(false);
}

Console::~Console() { delete ui; }

QPlainTextEdit *Console::log() const { return ui->txtConsole; }

void Console::onInitDone()
{
    if (controller::ISendQueue *queue = sendQueue()) {
        connect(
            queue->events(), &controller::QueueEvents::commandSent, this,
            [this](const controller::command::TCommand &command) {
                if (command && isCommandShown(*command))
                    showCommand(command);
            },
            Qt::QueuedConnection);
    }
}

void Console::updateControls()
{
    const bool online = isControllerOnline();
    ui->cboCommand->setEnabled(online);
    ui->cmdCommandSend->setEnabled(online);
}

void Console::applySettings()
{
    const MainSettings *settings = mainSettings();
    const bool completion = settings && settings->autoCompletion.value();
    if (completion && !ui->cboCommand->completer())
        ui->cboCommand->setCompleter(new QCompleter(ui->cboCommand->model(), ui->cboCommand));
    else if (!completion)
        ui->cboCommand->setCompleter(nullptr);
}

void Console::fitButtonsToCommandBox()
{
    const int side = ui->cboCommand->sizeHint().height() + 2;
    for (QAbstractButton *button : findChildren<QAbstractButton *>())
        button->setFixedSize(side, side);
}

void Console::focusCommandBox() { ui->cboCommand->setFocus(Qt::OtherFocusReason); }

void Console::appendLine(const QString &line)
{
    QPlainTextEdit *log = ui->txtConsole;
    QTextBlock last = log->document()->lastBlock();
    if (last.isValid()) {
        if (auto *repeated = dynamic_cast<RepeatedTextData *>(last.userData())) {
            if (repeated->text == line) {
                ++repeated->count;
                const QString suffix = repeated->suffix();
                QTextCursor cursor(last);
                cursor.movePosition(QTextCursor::EndOfBlock);
                cursor.movePosition(
                    QTextCursor::Left, QTextCursor::KeepAnchor, repeated->shownSuffix.size());
                cursor.insertText(suffix);
                repeated->shownSuffix = suffix;
                return;
            }
            last.setUserData(nullptr);
        } else if (!last.userData() && last.text() == line) {
            auto *repeated = new RepeatedTextData(line);
            repeated->shownSuffix = repeated->suffix();
            last.setUserData(repeated);
            QTextCursor cursor(last);
            cursor.movePosition(QTextCursor::EndOfBlock);
            cursor.insertText(repeated->shownSuffix);
            return;
        }
    }
    log->appendPlainText(line);
}

void Console::toggleVisibility() { setVisible(isHidden()); }

void Console::restoreCommandHistory(const QStringList &commands)
{
    ui->cboCommand->addItems(commands);
    ui->cboCommand->setCurrentIndex(-1);
}

QStringList Console::commandHistory() const
{
    QStringList items;
    for (int i = 0; i < ui->cboCommand->count(); ++i)
        items << ui->cboCommand->itemText(i);
    return items;
}

void Console::sendCommand(bool fromButton)
{
    ComboBox *box = ui->cboCommand;
    const QString text = box->currentText();
    if (text.isEmpty())
        return;
    if (fromButton)
        box->addCurrentTextToHistory();
    box->setEditText(QString());
    const controller::command::TCommand command
        = SharedPtrDelayedDelete::makeShared<controller::command::Command>(text, m_context);
    if (controller::ISendQueue *queue = sendQueue())
        queue->push(command);
}

bool Console::isCommandShown(const controller::command::Command &command) const
{
    using controller::command::CommandContext;
    const CommandContext::Ptr context = command.context();
    if (context == m_context)
        return true;
    if (dynamic_cast<const controller::command::InternalContext *>(context.data()))
        return false;
    const MainSettings *settings = mainSettings();
    for (CommandContext::Ptr link = context; link; link = link->parentContext()) {
        if (qobject_cast<const GCodeExecutor *>(link.data()))
            return !settings || settings->showProgramCommands.value();
    }
    return !settings || settings->showUICommands.value();
}

void Console::showCommand(const controller::command::TCommand &command)
{
    using controller::command::Command;
    using controller::command::TCommand;
    QPlainTextEdit *log = ui->txtConsole;
    log->appendPlainText(command->text());
    QTextBlock block = log->document()->lastBlock();
    auto *data = new ConsoleCmdData(log, block);
    block.setUserData(data);
    connect(command.data(), &Command::receivedResponse, data, [data](const TCommand &answered) {
        data->appendText(
            QStringLiteral(" < ") + answered->responses().join(QStringLiteral("\r\n")));
    });
    connect(command.data(), &Command::done, data, [data] {
        data->appendText(QStringLiteral("."));
        data->release();
    });
}

void Console::on_cmdCommandSend_clicked() { sendCommand(true); }

void Console::on_cmdClearConsole_clicked() { ui->txtConsole->clear(); }
