/*
 * Asks the board for its serial number, model id and firmware details and collects the replies in
 * the controller's CncInfo. m_state selects the query in nextCommand(); makeCommand() ties each
 * query to its reply handler, and a usable reply advances m_state, so the next query follows from
 * the last answer. onVersion() passes the final reply to parseInfo(), which decides between done,
 * firmware too old and incomplete. Failed attempts meet in retry(), which discards what was
 * collected and returns to the first query until the attempts run out. The context must be set
 * before the first query, since without a CncInfo nothing is asked.
 */
#include "controllerinfoexecutor.h"

#include "controller/cncinfo.h"
#include "controller/controller.h"
#include "controller/identificationqueries.h"
#include "controller/sendqueuecategory.h"
#include "controller/status/cncstatus.h"
#include "controllerexecutioncontext.h"

#include <QDebug>
#include <QMetaEnum>
#include <QRegularExpression>

using controller::command::Command;
using controller::command::TCommand;

namespace {

using controller::identification::modelIdQuery;
using controller::identification::serialNumberQuery;
using controller::identification::versionQuery;

// The value of a "$N=value" reply line; false when the line has no "=".
bool settingValue(const QString &line, QString *value)
{
    // "$458=123" gives "123". "$458=" still counts as a value, an empty one, because the split
    // yields two pieces.
    const QStringList pieces = line.split(QLatin1Char('='));
    if (pieces.size() < 2)
        return false;
    *value = pieces.at(1);
    return true;
}

// The match of pattern in what follows "[KEY:" on the line; no match when the
// line does not start so.
QRegularExpressionMatch keyed(
    const QString &line, const QLatin1String &key, const QRegularExpression &pattern)
{
    // The two extra characters are "[" and ":". For "VER" the prefix is 5 long, with the colon
    // expected at index 4 and the pattern searched from index 5 on.
    const int prefixSize = key.size() + 2;
    if (line.size() < prefixSize || line.at(0) != QLatin1Char('[')
        || line.at(prefixSize - 1) != QLatin1Char(':')
        || QStringView(line).mid(1, key.size()) != key)
        return {};
    return pattern.match(line, prefixSize);
}

QString withoutBracketsAndBlanks(QString text)
{
    text.remove(QLatin1Char('['));
    text.remove(QLatin1Char(']'));
    text.remove(QLatin1Char(' '));
    return text;
}

// The queue refused the query because the controller answered without the
// station's framing; the controller tells the operator that once per link.
bool isFramingRefusal(const error::Error &error)
{
    // Codes are numbered within their category, so the code alone would not identify the refusal.
    return error.category() == error::SendQueueCategory::instance()
        && error.code() == error::SendQueueCategory::FramingNotTaken;
}

QString answeredWithoutValue(const Command &query)
{
    return QStringLiteral("\"%1\" was answered without a value").arg(query.text());
}

const char *stateName(CncInfoExecutor::State state)
{
    return QMetaEnum::fromType<CncInfoExecutor::State>().valueToKey(state);
}

} // namespace

CncInfoExecutor::CncInfoExecutor(const controller::command::CommandContext::Ptr &parent)
    : ProgramExecutor(parent)
{
    // m_state advances only when a reply is handled, so a second query asked for before that would
    // be the same one again.
    setSequential(true);
}

CncInfoExecutor::~CncInfoExecutor() = default;

void CncInfoExecutor::setContext(ControllerExecutionContext *context)
{
    ProgramExecutor::setContext(context);
    // A null context or a controller that is gone leaves m_info null, and nextCommand() then asks
    // nothing.
    m_controller = context ? context->controller() : nullptr;
    m_info = m_controller ? m_controller->info.object() : nullptr;
    // Values from an earlier identification must not count towards the validity of this one.
    if (m_info)
        m_info->clear();
}

TCommand CncInfoExecutor::nextCommand()
{
    qDebug() << "[info_prog]"
             << "State:" << QString::fromLatin1(stateName(m_state)) << "( Retries" << m_retries
             << ")";
    if (!m_info)
        return {};
    switch (m_state) {
    case SERIAL_NUM_READING:
        return makeCommand(serialNumberQuery(), &CncInfoExecutor::onSerialNumber);
    case MODEL_ID_READING:
        return makeCommand(modelIdQuery(), &CncInfoExecutor::onModelId);
    case VERSION_READING:
        return makeCommand(versionQuery(), &CncInfoExecutor::onVersion);
    // DONE, RETRY_EXCEED and BAD_FW_VERSION have no query left, and the empty command says so.
    default:
        return {};
    }
}

TCommand CncInfoExecutor::makeCommand(
    const QString &text, void (CncInfoExecutor::*onReply)(Command *))
{
    auto context
        = SharedPtrDelayedDelete::makeShared<controller::command::InternalContext>(selfPointer());
    const TCommand command = Command::create(text, context);
    command->setResponseTimeout(m_responseTimeoutMs);
    Command *raw = command.data();
    // The failure check first, so a reply handler never runs after a retry.
    connect(raw, &Command::done, this, [this, raw] {
        // An error reply is also not ok, so retry() is called after the report as well; it returns
        // at once when the run can no longer continue.
        if (raw->isError() && !isFramingRefusal(raw->finalError()))
            reportUnidentified(QStringLiteral("\"%1\" was answered with \"%2\"")
                                   .arg(raw->text(), raw->responses().constLast()));
        if (!raw->isOk())
            retry();
    });
    connect(raw, &Command::responseTimeout, this, [this](const TCommand &timedOut) {
        qDebug() << "[info_prog]"
                 << "Command timeout:" << timedOut->text();
        // Only the reason is recorded here; the new attempt is started by the done handler above
        // when the command is not ok.
        m_lastFailure = QStringLiteral("no answer to \"%1\"").arg(timedOut->text());
    });
    connect(raw, &Command::done, this, [this, raw, onReply] {
        // Slots run in the order they were connected, so the failure handler has already run.
        // Checking canContinue() keeps a late reply from advancing a run that has ended.
        if (canContinue() && raw->isOk())
            (this->*onReply)(raw);
    });
    return command;
}

void CncInfoExecutor::onSerialNumber(Command *command)
{
    QString value;
    // A board that names no value has not identified itself: one more attempt.
    if (!settingValue(command->firstResponse(), &value)) {
        m_lastFailure = answeredWithoutValue(*command);
        retry();
        return;
    }
    // toUInt() gives 0 for text that is no number, so only a reply without "=" costs an attempt
    // here.
    m_info->setSerialNumber(value.toUInt());
    m_state = MODEL_ID_READING;
}

void CncInfoExecutor::onModelId(Command *command)
{
    QString value;
    if (!settingValue(command->firstResponse(), &value)) {
        m_lastFailure = answeredWithoutValue(*command);
        retry();
        return;
    }
    m_info->setModelId(value.toInt());
    // The device type is derived from the model id as CncInfo returns it, so the id must be stored
    // first.
    m_info->setDeviceType(static_cast<int>(m_info->modelId()));
    m_state = VERSION_READING;
}

void CncInfoExecutor::onVersion(Command *command)
{
    // True covers firmware that is too old as well: that outcome is final and already reported, so
    // asking again would not help.
    if (parseInfo(command->responses()))
        return;
    m_lastFailure = QStringLiteral("the answer to \"%1\" lacked part of the board's information")
                        .arg(command->text());
    retry();
}

bool CncInfoExecutor::parseInfo(const QStringList &lines)
{
    // Needs something after the minor number: "1.1h" matches in full, while "1.1" alone does not
    // match.
    static const QRegularExpression grblVersion(QStringLiteral("(\\d+\\.\\d+\\w+)"));
    // Takes the digits directly before the closing bracket, so "[OPT:V,15,128,4]" gives 4 and not
    // 15.
    static const QRegularExpression toolCount(QStringLiteral("(\\d+)\\]"));
    static const QRegularExpression firmware(QStringLiteral("v(\\d+)\\.(\\d+)\\.(\\d+)"));
    static const QRegularExpression revision(QStringLiteral("(g[a-f,0-9]{7,7})"));
    static const QRegularExpression buildDate(
        QStringLiteral("(\\d{4,4}-\\d{2,2}-\\d{2,2})_(\\d{2,2}:\\d{2,2}:\\d{2,2}\\w{3,3})"));
    static const QRegularExpression number(QStringLiteral("(\\d+)"));
    static const QRegularExpression autosquaring(QStringLiteral("([AXYZ]+)\\]"));
    static const QRegularExpression boardName(QStringLiteral("(.+)\\]"));
    static const QRegularExpression boardSerial(QStringLiteral("(\\S+)\\]"));
    // Covers a plain count such as "8]" and letters followed by a count such as "ABC,3]".
    static const QRegularExpression outputs(QStringLiteral("(\\w*)(\\,?)(\\d+)\\]"));

    controller::CncInfo &info = *m_info;
    for (const QString &line : lines) {
        QRegularExpressionMatch match;
        // Each line fills at most one kind of information, the first that fits. keyed() compares
        // the key right after the bracket, so "[CNC_FW_VER:" is not mistaken for "[VER:".
        if ((match = keyed(line, QLatin1String("VER"), grblVersion)).hasMatch()) {
            info.setGrblVersion(match.captured(1));
        } else if ((match = keyed(line, QLatin1String("OPT"), toolCount)).hasMatch()) {
            info.setToolCount(match.captured(1).toInt());
        } else if ((match = keyed(line, QLatin1String("CNC_FW_VER"), firmware)).hasMatch()) {
            const int major = match.captured(1).toInt();
            const int minor = match.captured(2).toInt();
            const int micro = match.captured(3).toInt();
            qDebug() << "[info_prog]"
                     << "CNC_FW_VER:" << line << "cap count is " << match.lastCapturedIndex() + 1
                     << "ver:" << major << minor << micro;
            // CncInfo decides whether the version is acceptable. A refusal ends the parsing at
            // once, so the remaining lines are not read and the validity is not updated.
            if (!info.setFirmwareVersion(major, minor, micro)) {
                m_state = BAD_FW_VERSION;
                // Told first: the failure's own words follow it.
                Q_EMIT badFwVersion(major, minor, micro);
                reportUnidentified(
                    QStringLiteral("its firmware %1 is too old").arg(info.firmwareVersionText()));
                return true;
            }
        } else if ((match = keyed(line, QLatin1String("CNC_FW_REV"), revision)).hasMatch()) {
            info.setFirmwareRevision(match.captured(1));
        } else if ((match = keyed(line, QLatin1String("CNC_FW_BUILD_DATE"), buildDate))
                       .hasMatch()) {
            info.setBuildDate(match.captured(1));
            info.setBuildTime(match.captured(2));
        } else if ((match = keyed(line, QLatin1String("N_AXIS"), number)).hasMatch()) {
            info.setAxesCount(match.captured(1).toInt());
        } else if ((match = keyed(line, QLatin1String("AUTOSQUARING"), autosquaring)).hasMatch()) {
            info.setAutosquaringMask(match.captured(1));
        } else if ((match = keyed(line, QLatin1String("BOARD NAME"), boardName)).hasMatch()) {
            info.setBoardName(match.captured(1));
        } else if ((match = keyed(line, QLatin1String("BOARD SERIAL"), boardSerial)).hasMatch()) {
            info.setBoardSerial(match.captured(1));
        } else if ((match = keyed(line, QLatin1String("DOUT"), outputs)).hasMatch()) {
            bool isCount = false;
            // The whole match is tried as a number first, because the greedy groups would split
            // "[DOUT:16]" into "1" and "6". "[DOUT:ABC,3]" is no number, so its groups give the
            // letters "ABC" and the count 3.
            const int count = withoutBracketsAndBlanks(match.captured(0)).toInt(&isCount);
            if (isCount) {
                info.setOutputsCount(count);
            } else {
                info.setOutputLetters(match.captured(1));
                info.setOutputsCount(match.captured(3).toInt());
            }
        } else if (line.contains(QLatin1String("[ATC]"))) {
            info.setAtc(true);
        } else if (line.contains(QLatin1String("[ETHERNET]"))) {
            info.setEthernet(true);
        } else if (line.contains(QLatin1String("DIN:"))) {
            QString inputs = line;
            // With the tag and brackets removed, "[DIN:XYZE]" leaves "XYZE"; the letter E in it
            // marks the emergency stop input.
            inputs.remove(QLatin1String("DIN:"));
            info.setEstopInput(inputs.contains(QLatin1Char('E')));
            info.setInputs(withoutBracketsAndBlanks(inputs));
        } else if (line.contains(QLatin1String("[PLASMA, THC]"))) {
            info.setPlasmaThc(true);
        } else if ((match = keyed(line, QLatin1String("ADC_CHAN"), number)).hasMatch()) {
            info.setAdcChannelsCount(match.captured(1).toInt());
        } else if ((match = keyed(line, QLatin1String("ENCODERS"), number)).hasMatch()) {
            info.setEncodersCount(match.captured(1).toInt());
        }
    }
    // Judged only after all lines, since the information is spread over them in no required order.
    // On false m_state stays at VERSION_READING, and retry() moves it.
    if (!info.updateValidity())
        return false;
    qDebug() << "[info_prog]"
             << "Reading info is finished!";
    info.dump();
    m_state = DONE;
    return true;
}

void CncInfoExecutor::retry()
{
    // Keeps a failure that arrives after the run has ended from starting a new attempt or a second
    // report.
    if (!canContinue())
        return;
    ++m_retries;
    // Drops the half-filled information, which is why the sequence must restart at the serial
    // number and not at the query that failed.
    if (m_info)
        m_info->clear();
    dropCommands(true);
    qDebug() << "[info_prog]"
             << "retry after" << 1 << "sec";
    controller::CncStatus *status = m_controller ? m_controller->status.object() : nullptr;
    // Runs after the increment, so the count is 0 at the check below and the limit is never
    // reached while the app has control.
    if (status && status->isMobileAppMode())
        m_retries = 0;
    // The count already includes the attempt that just failed: failures 1 to 15 start again, and
    // the 16th gives up.
    if (m_retries < maxAttempts) {
        m_state = SERIAL_NUM_READING;
        // The state is set back before the delay, so the first query after it is the serial number
        // again.
        delaySending(m_retryDelayMs);
    } else {
        // Set before the report, so a slot connected to unidentified() already sees the final
        // state. The reason then reads, for example, no answer to "$458", 16 attempts.
        m_state = RETRY_EXCEED;
        // Named after what happened last: a controller that answered was
        // not silent.
        reportUnidentified(QStringLiteral("%1, %2 attempts").arg(m_lastFailure).arg(maxAttempts));
    }
}

void CncInfoExecutor::reportUnidentified(const QString &reason)
{
    // Connected and polled but never identified, the station would otherwise
    // sit there without a word above debug level.
    qWarning().noquote() << "[info_prog]"
                         << "The controller did not identify itself:" << reason;
    Q_EMIT unidentified(reason);
}
