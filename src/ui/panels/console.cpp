#include "console.h"

#include "controller/config/config.h"
#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/isendqueue.h"
#include "controller/realtimebytes.h"
#include "gui/guihelpers.h"
#include "input/hotkey/keyfilter.h"
#include "settings/mainsettings.h"
#include "tasks/gcodeexecutor.h"
#include "ui_console.h"
#include "util/postable.h"
#include "util/sharedptrdelayeddelete.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QCompleter>
#include <QCoreApplication>
#include <QEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextCursor>

#include <memory>
#include <utility>

namespace {

// Posted at low priority to show the held text on a later turn, behind the
// work posted before it.
QEvent::Type heldTextEvent()
{
    static const QEvent::Type registered = QEvent::Type(QEvent::registerEventType());
    return registered;
}

// The layout of a hidden log, whose signals are best blocked while it
// changes: they only ask to repaint changed lines, and each such request
// walks the lines from the top of the view, the first line while the log is
// hidden, to the changed one, laying out every line on its way. Null while
// the log is shown. The log lays out what it shows once it is shown again.
QObject *layoutOfHiddenLog(const QPlainTextEdit *log)
{
    return log->isVisible() ? nullptr : log->document()->documentLayout();
}

// Replaces the last replaced characters of the block's text with text and
// gives the block where the text ends. Inside an edit block the cursor does
// not lay the line out for its own position; the log lays it out once, when
// the edit ends.
QTextBlock replaceEndOfBlock(
    const QPlainTextEdit *log, const QTextBlock &block, int replaced, const QString &text)
{
    const QSignalBlocker quiet(layoutOfHiddenLog(log));
    QTextCursor cursor(log->document());
    cursor.beginEditBlock();
    const int end = block.position() + block.length() - 1;
    cursor.setPosition(end - replaced);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    const QTextBlock endBlock = cursor.block();
    cursor.endEditBlock();
    return endBlock;
}

// The real-time commands an operator types as a line of their own, each
// with its name for the log; within a longer line the same character goes
// as a space. The soft reset cannot be typed: a line edit takes no control
// character from the keyboard.
struct TypedRealtime
{
    char byte;
    const char *name;
};
constexpr TypedRealtime typedRealtime[] = {
    { controller::realtime::feedHold, QT_TRANSLATE_NOOP("Console", "feed hold") },
    { controller::realtime::cycleStart, QT_TRANSLATE_NOOP("Console", "cycle start") },
    { controller::realtime::statusQuery, QT_TRANSLATE_NOOP("Console", "status query") },
};

const TypedRealtime *typedRealtimeCommand(const QString &line)
{
    if (line.size() != 1)
        return nullptr;
    for (const TypedRealtime &command : typedRealtime) {
        if (line.at(0) == QLatin1Char(command.byte))
            return &command;
    }
    return nullptr;
}

// The history offered in a list under the box as the operator types, taken
// only when picked there with a key or a click. Inline, the completion
// would stand in the line as if typed, and Return would send it.
QCompleter *historyCompleter(QComboBox *box)
{
    auto *completer = new QCompleter(box->model(), box);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    return completer;
}

} // namespace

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
    m_endBlock = replaceEndOfBlock(m_log, m_endBlock, 0, text);
    if (atBottom)
        bar->setValue(bar->maximum());
}

void ConsoleCmdData::holdReply(const QString &reply) { m_heldText += reply; }

void ConsoleCmdData::holdEnd()
{
    m_heldText += QLatin1Char('.');
    m_ended = true;
}

bool ConsoleCmdData::insertHeldText(QTextCursor &cursor)
{
    if (m_endBlock.isValid() && !m_heldText.isEmpty()) {
        cursor.setPosition(m_endBlock.position() + m_endBlock.length() - 1);
        cursor.insertText(m_heldText);
        m_endBlock = cursor.block();
    }
    m_heldText.clear();
    return m_ended;
}

void ConsoleCmdData::showHeldText()
{
    if (!m_heldText.isEmpty())
        appendText(std::exchange(m_heldText, {}));
    if (m_ended)
        release();
}

void ConsoleCmdData::finish()
{
    appendText(std::exchange(m_heldText, {}) + QLatin1Char('.'));
    release();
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
    // G-code is typed here, on the keypad too.
    hotkey::KeyFilter::markTypingInput(ui->cboCommand);
    connect(ui->cboCommand, &ComboBox::returnPressed, this, [this] {
        sendCommand(false);
        ui->cboCommand->setCurrentIndex(-1);
    });
    ui->cboCommand->setRemoveLastWhenFull(true);
    ui->cboCommand->setCompleter(historyCompleter(ui->cboCommand));
    QTextDocument *document = ui->txtConsole->document();
    document->setMaximumBlockCount(maximumLogLines);
    document->setUndoRedoEnabled(false);
    ui->txtConsole->installEventFilter(this);
}

Console::~Console() { delete ui; }

QPlainTextEdit *Console::log() const { return ui->txtConsole; }

void Console::onInitDone()
{
    if (controller::ISendQueue *queue = sendQueue()) {
        connect(queue->events(), &controller::QueueEvents::commandSent, this,
            [this](const controller::command::TCommand &command) {
                // Decided at once, so that a program's lines cost no posted
                // event each while the console does not show them.
                if (command && isCommandShown(*command))
                    postBatched(this, [this, command] { showCommand(command); });
            });
        // Every refused line, whoever sent it: it never reaches the
        // controller, and the operator is told why.
        connect(queue->events(), &controller::QueueEvents::commandRefused, this,
            [this](const controller::command::TCommand &command, const QString &reason) {
                const QString text = sourceOf(*command) == Source::Station
                    ? stationMark() + command->text()
                    : command->text();
                appendLine(tr("%1 < refused: %2").arg(text, reason));
            });
    }
    // Said where the operator types lines, once per link: the box is grey
    // from then on.
    if (controller::Controller *cnc = controller()) {
        connect(cnc, &controller::Controller::framingRefused, this, [this](const QString &reason) {
            appendLine(tr("No line goes to the controller: %1").arg(reason));
        });
    }
}

void Console::updateControls()
{
    const bool online = isControllerOnline();
    ui->cboCommand->setEnabled(online);
    ui->cmdCommandSend->setEnabled(online);
    const QString reason = linesRefusedReason();
    setToolTipReason(ui->cboCommand, reason);
    setToolTipReason(ui->cmdCommandSend, reason);
}

void Console::applySettings()
{
    const MainSettings *settings = mainSettings();
    const bool completion = settings && settings->autoCompletion.value();
    if (completion && !ui->cboCommand->completer())
        ui->cboCommand->setCompleter(historyCompleter(ui->cboCommand));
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
    // The last line is compared with its reply shown.
    showHeldText();
    QPlainTextEdit *log = ui->txtConsole;
    QTextBlock last = log->document()->lastBlock();
    if (last.isValid()) {
        if (auto *repeated = dynamic_cast<RepeatedTextData *>(last.userData())) {
            if (repeated->text == line) {
                ++repeated->count;
                const QString suffix = repeated->suffix();
                replaceEndOfBlock(log, last, repeated->shownSuffix.size(), suffix);
                repeated->shownSuffix = suffix;
                return;
            }
            last.setUserData(nullptr);
        } else if (!last.userData() && last.text() == line) {
            auto *repeated = new RepeatedTextData(line);
            repeated->shownSuffix = repeated->suffix();
            last.setUserData(repeated);
            replaceEndOfBlock(log, last, 0, repeated->shownSuffix);
            return;
        }
    }
    appendLogLine(line);
}

void Console::appendLogLine(const QString &line)
{
    QPlainTextEdit *log = ui->txtConsole;
    if (log->isVisible()) {
        showHeldText();
        dropOldestLineWhenFull();
        log->appendPlainText(line);
        return;
    }
    // The view's own append starts its cursor at the first line, which it
    // lays out, and that line is a new one after every drop. Hidden, the
    // log needs only the text, its scroll bar's range, and to show its end
    // once shown, as after the view's own append. The held text goes in
    // the same edit: an edit over several lines only marks them for layout,
    // one within a line lays that line out twice, before and after.
    QTextDocument *document = log->document();
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    {
        const QSignalBlocker quiet(layout);
        dropOldestLineWhenFull();
        const QList<QPointer<ConsoleCmdData>> held = std::exchange(m_held, {});
        QList<QPointer<ConsoleCmdData>> ended;
        QTextCursor cursor(document);
        cursor.beginEditBlock();
        for (const QPointer<ConsoleCmdData> &data : held) {
            if (data && data->insertHeldText(cursor))
                ended << data;
        }
        cursor.setPosition(document->characterCount() - 1);
        if (!document->isEmpty())
            cursor.insertBlock();
        cursor.insertText(line);
        cursor.endEditBlock();
        // A reply of several lines may have pushed lines with their data
        // out of the log.
        for (const QPointer<ConsoleCmdData> &data : ended) {
            if (data)
                data->release();
        }
    }
    // What the blocked layout would have told the view: it sets its scroll
    // bar's range from it.
    Q_EMIT layout->documentSizeChanged(layout->documentSize());
    m_showEndWhenShown = true;
}

QString Console::logText() const { return ui->txtConsole->toPlainText(); }

void Console::restoreLogText(const QString &text)
{
    QPlainTextEdit *log = ui->txtConsole;
    log->setPlainText(text);
    log->moveCursor(QTextCursor::End);
    m_showEndWhenShown = true;
}

bool Console::event(QEvent *event)
{
    if (event->type() != heldTextEvent())
        return QWidget::event(event);
    m_heldTextPosted = false;
    showHeldText();
    return true;
}

bool Console::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->txtConsole && event->type() == QEvent::Show && m_showEndWhenShown) {
        m_showEndWhenShown = false;
        ui->txtConsole->ensureCursorVisible();
    }
    return QWidget::eventFilter(watched, event);
}

void Console::dropOldestLineWhenFull()
{
    QPlainTextEdit *log = ui->txtConsole;
    QTextDocument *document = log->document();
    if (document->blockCount() < maximumLogLines)
        return;
    // The scroll bar counts laid-out lines; a view below the oldest line
    // moves up by that line's lines to keep showing the same text.
    QScrollBar *bar = log->verticalScrollBar();
    const int value = bar->value();
    const int lines = document->firstBlock().next().firstLineNumber();
    {
        // The line that follows at once brings the document back to its
        // size: without the layout's signals the scroll bar's range does
        // not change twice, each change a posted relayout of the view.
        const QSignalBlocker quiet(document->documentLayout());
        // Set, not moved: a move lays out the line it starts from.
        QTextCursor cursor(document);
        cursor.beginEditBlock();
        cursor.setPosition(document->firstBlock().next().position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.endEditBlock();
    }
    if (value >= lines)
        bar->setValue(value - lines);
    log->viewport()->update();
}

void Console::hold(ConsoleCmdData *data)
{
    if (!m_held.contains(data))
        m_held << data;
    if (m_heldTextPosted)
        return;
    // Behind the work posted already, such as showing the next command,
    // which then takes the held text into its own edit while the log is
    // hidden.
    m_heldTextPosted = true;
    QCoreApplication::postEvent(this, new QEvent(heldTextEvent()), Qt::LowEventPriority);
}

void Console::showHeldText()
{
    // Taken first: a reply of several lines may push lines with their data
    // out of the log.
    const QList<QPointer<ConsoleCmdData>> held = std::exchange(m_held, {});
    for (const QPointer<ConsoleCmdData> &data : held) {
        if (data)
            data->showHeldText();
    }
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
    if (const TypedRealtime *realtime = typedRealtimeCommand(text)) {
        sendRealtime(realtime->byte, realtime->name);
        return;
    }
    const controller::command::TCommand command
        = SharedPtrDelayedDelete::makeShared<controller::command::Command>(text, m_context);
    watchSettingWrite(command);
    if (controller::ISendQueue *queue = sendQueue())
        queue->push(command);
}

void Console::sendRealtime(char byte, const char *name)
{
    controller::connection::Connection *link = connection();
    if (!link)
        return;
    link->writeRealtime(byte);
    const QString typed = QString(QLatin1Char(byte));
    appendLine(tr("%1 (real-time command: %2)").arg(typed, tr(name)));
    qInfo().noquote() << "[console]"
                      << "Real-time command typed:" << typed << QLatin1String(name);
}

void Console::watchSettingWrite(const controller::command::TCommand &command)
{
    static const QRegularExpression settingWrite(QStringLiteral("^\\$\\d+=\\S"));
    if (!settingWrite.match(command->text()).hasMatch())
        return;
    // Taken as the controller's own value once it accepted it, so that the
    // configuration shows it and writes nothing back.
    connect(command.data(), &controller::command::Command::receivedResponse, this,
        [](const controller::command::TCommand &answered) {
            controller::config::Config *configuration = MainProviderInheritable::config();
            if (!answered->isOk() || !configuration)
                return;
            const std::unique_ptr<controller::config::Config> accepted(
                controller::config::Config::fromLines({ answered->text() }));
            configuration->merge(*accepted, false);
        });
}

Console::Source Console::sourceOf(const controller::command::Command &command) const
{
    using controller::command::CommandContext;
    const CommandContext *context = command.context().data();
    if (context == m_context.data())
        return Source::Operator;
    for (const CommandContext *link = context; link; link = link->parentContext().data()) {
        if (qobject_cast<const GCodeExecutor *>(link))
            return Source::Program;
    }
    return Source::Station;
}

bool Console::isCommandShown(const controller::command::Command &command) const
{
    const MainSettings *settings = mainSettings();
    switch (sourceOf(command)) {
    case Source::Operator:
        return true;
    case Source::Program:
        return !settings || settings->showProgramCommands.value();
    case Source::Station:
        break;
    }
    // One rule for everything the station sends of its own accord, its
    // internal reads included: shown by the setting, and marked.
    return !settings || settings->showUICommands.value();
}

QString Console::stationMark() { return tr("[station] "); }

void Console::showCommand(const controller::command::TCommand &command)
{
    using controller::command::Command;
    using controller::command::TCommand;
    QPlainTextEdit *log = ui->txtConsole;
    appendLogLine(
        sourceOf(*command) == Source::Station ? stationMark() + command->text() : command->text());
    QTextBlock block = log->document()->lastBlock();
    auto *data = new ConsoleCmdData(log, block);
    block.setUserData(data);
    connect(
        command.data(), &Command::receivedResponse, data, [this, data](const TCommand &answered) {
            data->holdReply(
                QStringLiteral(" < ") + answered->responses().join(QStringLiteral("\r\n")));
            hold(data);
        });
    connect(command.data(), &Command::done, data, [this, data] {
        // A hidden log takes the end in with its next line.
        if (ui->txtConsole->isVisible()) {
            data->finish();
        } else {
            data->holdEnd();
            hold(data);
        }
    });
}

void Console::on_cmdCommandSend_clicked() { sendCommand(true); }

void Console::on_cmdClearConsole_clicked() { ui->txtConsole->clear(); }
