/*
 * Turns lines pulled one at a time from a provider into commands. nextCommand() gets a usable line
 * from nextLine(), runs it through the transformers and processLine() in prepareLine(), and makes
 * a command of what is left. Beside that path, setContext() notes the parser's modal state, and
 * onResponseError() hands it to the controller's unlock restore when an alarm stops the feed, so
 * the context has to be set before the run for either to work.
 */
#include "stringexecutor.h"

#include "cmdtransformer.h"
#include "controller/cncparserstate.h"
#include "controller/commandcategory.h"
#include "controller/controller.h"
#include "controllerexecutioncontext.h"
#include "util/gcodetext.h"

#include <QRegularExpression>

#include <algorithm>

using controller::command::Command;
using controller::command::TCommand;

StringExecutor::StringExecutor(const controller::command::CommandContext::Ptr &parent)
    : ProgramExecutor(parent)
{ }

StringExecutor::~StringExecutor() = default;

void StringExecutor::setContext(ControllerExecutionContext *context)
{
    ProgramExecutor::setContext(context);
    controller::Controller *cnc = context ? context->controller() : nullptr;
    // Without a controller there is no modal state to note and no error signal to listen to.
    if (!cnc)
        return;
    if (const controller::CncParserState *parser = cnc->parserState.object())
        m_modalAtStart = { parser->isModalKnown(), parser->isMetric(), parser->isAbsolute() };
    // The unique connection keeps a second call with the same controller from handling each error
    // twice.
    connect(cnc, &controller::Controller::responseError, this, &StringExecutor::onResponseError,
        Qt::UniqueConnection);
}

void StringExecutor::onResponseError(const error::Error &error)
{
    if (!canContinue() || error::CommandCategory::type(error) != error::CommandCategory::AlarmReply)
        return;
    // The controller refuses every line in alarm; those it was sent anyway
    // would leave it wherever the run had brought it.
    stopFeeding(error);
    const auto *context = qobject_cast<ControllerExecutionContext *>(this->context());
    controller::Controller *cnc = context ? context->controller() : nullptr;
    if (cnc)
        cnc->unlockRestore()->keep(m_modalAtStart);
}

void StringExecutor::feedFromList(const QStringList &lines)
{
    // The position lives inside the lambda, so feeding a list again starts at its first line.
    setCommandsProvider([lines, index = 0]() mutable -> std::optional<QString> {
        if (index >= lines.size())
            return std::nullopt;
        return lines.at(index++);
    });
}

void StringExecutor::feedFromText(const QString &text)
{
    // "G0\n\nG1" gives three entries; nextLine() drops the empty one, and its trimming takes off
    // the "\r" of a "\r\n" ending.
    feedFromList(text.split(QLatin1Char('\n')));
}

void StringExecutor::setCommandsProvider(const LineProvider &provider)
{
    m_lineProvider = provider;
}

std::optional<QString> StringExecutor::nextLine()
{
    if (!m_lineProvider)
        return std::nullopt;
    // Goes on past any run of blank or skipped lines in one call, so an empty result means that
    // the provider has ended, or that none is set.
    while (std::optional<QString> line = m_lineProvider()) {
        const QString trimmed = line->trimmed();
        if (!trimmed.isEmpty() && !isSkipped(trimmed))
            return trimmed;
    }
    return std::nullopt;
}

bool StringExecutor::isSkipped(const QString &line) const
{
    if (m_skipPatterns.empty())
        return false;
    // "G1 X10 (CUT1)" is no tool word: comments are not part of the command.
    QString text = line;
    // A pattern is searched for anywhere in the text, so it has to be written for upper case and
    // anchored if it must match the whole line: "T1" is also found in "M6 T12".
    text = stripGcodeComments(text).toUpper();
    for (const auto &pattern : m_skipPatterns) {
        if (pattern->match(text).hasMatch())
            return true;
    }
    return false;
}

QString StringExecutor::prepareLine(const QString &line)
{
    QString text = line;
    for (const auto &transformer : m_transformers) {
        text = transformer->transform(text);
        // Asked after each transformer, so that the next one never works on a refused line. The
        // empty string returned then makes nextCommand() send nothing for it.
        const error::Error refusal = transformer->takeRefusal();
        // As a failing script: the lines before it go on, nothing more is made.
        if (refusal.isSet()) {
            setError(refusal);
            return QString();
        }
    }
    return processLine(text);
}

void StringExecutor::addSkipPattern(const QString &pattern)
{
    m_skipPatterns.push_back(std::make_unique<QRegularExpression>(pattern));
}

void StringExecutor::addTransformer(controller::CmdTransformer *transformer)
{
    // The unique_ptr must be the only owner: a QObject parent would delete the transformer as
    // well. The pointer must not be null.
    transformer->setParent(nullptr);
    m_transformers.emplace_back(transformer);
}

void StringExecutor::removeTransformers(
    const std::function<bool(controller::CmdTransformer *)> &predicate)
{
    m_transformers.erase(
        std::remove_if(m_transformers.begin(), m_transformers.end(),
            [&predicate](const auto &transformer) { return predicate(transformer.get()); }),
        m_transformers.end());
}

void StringExecutor::clearSkipPatterns() { m_skipPatterns.clear(); }

TCommand StringExecutor::nextCommand()
{
    const std::optional<QString> line = nextLine();
    if (!line)
        return {};
    const QString text = prepareLine(*line).trimmed();
    // A dropped line returns the same empty command as the end of the lines, so sendNext() is
    // called to go on to the following one.
    if (text.isEmpty()) {
        sendNext();
        return {};
    }
    // The command upper-cases its text.
    return Command::create(text, sharedFromThis());
}

QString StringExecutor::processLine(const QString &line) { return line; }
