#include "cmdaxistransformer.h"

#include "util/gcodetext.h"

#include <QRegularExpression>

namespace controller {

CmdAxisTransformer::CmdAxisTransformer(QObject *parent)
    : CmdTransformer(parent)
{ }

void CmdAxisTransformer::addMapping(const QString &from, const QString &to)
{
    const QString source = from.toUpper().trimmed();
    const QString target = to.toUpper().trimmed();
    if (source.isEmpty() || target.isEmpty())
        return;
    QString &targets = m_axisMap[source];
    if (!targets.contains(target))
        targets += target;
}

bool CmdAxisTransformer::isIdentity() const
{
    for (auto it = m_axisMap.cbegin(); it != m_axisMap.cend(); ++it) {
        if (it.key() != it.value())
            return false;
    }
    return true;
}

QString CmdAxisTransformer::transform(const QString &line)
{
    // The blank after the number belongs to it, so "X-1.5 Y" keeps its blank
    // behind every target. Anchored where the key ends by the match option.
    static const QRegularExpression numberPattern(
        QStringLiteral("(\\s*)([+-]?\\d*\\.?\\d*)(\\s*)"));

    QString text = line;
    stripGcodeComments(text);
    text = text.toUpper();
    // Targets are written in lower case, so no key finds a rewritten letter
    // again, whatever the order of the keys; the end restores upper case.
    for (auto it = m_axisMap.cbegin(); it != m_axisMap.cend(); ++it) {
        const QString targets = it.value().toLower();
        for (int at = text.indexOf(it.key()); at >= 0; at = text.indexOf(it.key(), at)) {
            const QRegularExpressionMatch number = numberPattern.match(text, at + 1,
                QRegularExpression::NormalMatch, QRegularExpression::AnchoredMatchOption);
            const QString numberText = number.captured(0);
            QString replacement;
            replacement.reserve(targets.size() * (1 + numberText.size()));
            for (const QChar target : targets)
                replacement += target + numberText;
            text.replace(at, 1 + numberText.size(), replacement);
            at += replacement.size();
        }
    }
    return text.toUpper();
}

} // namespace controller
