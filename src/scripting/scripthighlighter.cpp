/*
 * Colours a script line by line in two passes. The constructor builds an ordered list of patterns
 * from the word lists, and highlightBlock applies them in that order, each match replacing the
 * format set before it. Block comments come last because they may span lines: the block state
 * tells the next line whether one is still open. The order of the rules, and of the names inside a
 * list, is therefore part of the behaviour.
 */
#include "scripthighlighter.h"

#include <QColor>
#include <QFont>
#include <QStringList>

namespace {

const QStringList axisWords { "all", "X", "Y", "Z", "A", "B", "C" };
const QString identifier = QStringLiteral("[a-zA-Z_$][a-zA-Z0-9_$]*");

QStringList rootMembers()
{
    QStringList lowerAxes;
    for (const QString &axis : axisWords)
        lowerAxes << axis.toLower();
    // The first alternative that matches wins, so a longer name must stand before its own
    // beginning: with "input" ahead of the inputs pattern, "$.inputs.x1" would be coloured only up
    // to "$.input".
    return { "gc\\.(cs|f|s)", "tc|tn|status", "inputs\\.([a-z]*[0-9]*)",
        "params\\.(" + identifier + ")", "debug", "message", "input", "retval", "send", "exit",
        "wait", "savevar", "readvar", "dbtable", "executors", "current_executor", "tasklist",
        "tool_database", "gotosafe", "hold", "unhold",
        "(wc|mc|prb)\\.(" + lowerAxes.join('|') + ")", "rt", "state", "outputs", "ext", "file",
        "user" };
}

// Here too the longer name goes first, as "start_hold" before "start" and "read_param" before
// "read".
const QStringList nestedMembers { "reset", "hold", "start_hold", "start", "stop", "jog_cancel",
    "coarse_plus", "coarse_minus", "fine_plus", "fine_minus", "flood_toggle", "mist_toggle",
    "is_running", "add_task", "get_size", "read_param", "set_param", "open", "read", "write",
    "close", "get_tool", "create_tool", "update_tool", "delete_tool", "add_tool", "rate_reset",
    "rate_plus", "rate_minus", "min_feedrate_reset", "min_feedrate_plus", "min_feedrate_minus",
    "min_height_reset", "min_height_plus", "min_height_minus", "max_height_reset",
    "max_height_plus", "max_height_minus", "toggle_mode", "z_plus_1mm", "z_plus_01mm",
    "z_plus_001mm", "z_minus_1mm", "z_minus_01mm", "z_minus_001mm", "x_plus_1mm", "x_plus_01mm",
    "x_plus_001mm", "x_minus_1mm", "x_minus_01mm", "x_minus_001mm", "y_plus_1mm", "y_plus_01mm",
    "y_plus_001mm", "y_minus_1mm", "y_minus_01mm", "y_minus_001mm", "comment", "radius", "length",
    "measured_length", "tool_no", "home_directory", "os" };

const QStringList keywords { "var", "if", "else", "for", "while", "do", "new", "function", "return",
    "switch", "case", "break", "default", "this", "parseFloat", "parseInt" };

const QStringList enumerationObjects { "SendMode", "Status" };

const QStringList stateMembers { "ov", "feed", "spindle", "coolant", "rapid", "homing", "speed",
    "flood", "mist", "status", "thc", "move_on_hold", "out\\d{1,2}_toggle", "output",
    "inputs\\.([a-z][0-9]*)", "rt" };

// The include directive of a script line; group 1 is the included name.
const QString includeDirective = QStringLiteral("^\\s*//\\s*include\\s*\"(.*?)\"");

QTextCharFormat ruleFormat(const char *colour, bool bold)
{
    // setFormat replaces a format and does not merge it: the 5 in "tool 5" is bold from the number
    // rule until the string rule takes the bold away.
    QTextCharFormat result;
    result.setForeground(QColor(QLatin1String(colour)));
    result.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    return result;
}

// "\.((a)|(b)|...)": a member access of any of the names.
QString memberAlternatives(const QString &prefix, const QStringList &names)
{
    return prefix + "((" + names.join(")|(") + "))";
}

} // namespace

ScriptHighlighter::ScriptHighlighter(QTextDocument *document)
    : QSyntaxHighlighter(document)
{
    const auto add
        = [this](const QString &pattern, const char *colour, bool bold,
              QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption) {
              m_rules.append({ QRegularExpression(pattern, options), ruleFormat(colour, bold) });
          };
    // Takes whole numbers only; in X10.5 it catches just the 5, which the next rule recolours with
    // the rest of the word.
    add(QStringLiteral("\\b\\d+\\b"), "#5897BB", true);
    add("(?<!\")(G\\d{1,2}(\\.\\d)?)|((" + axisWords.join('|')
            + "|I|J|K|R|F|S|M|T|P)[0-9.]*)(?!\")",
        "#FFC66D", true);
    add(memberAlternatives(QStringLiteral("\\$\\."), rootMembers()), "#9876AA", false);
    add("(" + enumerationObjects.join('|') + ")\\.(\\w+)", "#008000", false);
    add(memberAlternatives(QStringLiteral("\\."), nestedMembers), "#9876AA", false);
    add("\\b(" + keywords.join('|') + ")\\b", "#CC7832", true);
    add(memberAlternatives(QStringLiteral("\\."), stateMembers), "#9876AA", false);
    // Ignores case, so ".x" and ".X()" both match; the rule for "()" further down then recolours
    // the parentheses.
    add(memberAlternatives(QStringLiteral("\\."), axisWords) + "(\\(\\))?", "#9876AA", false,
        QRegularExpression::CaseInsensitiveOption);
    add(QStringLiteral("outputs\\.((o)(\\d)*)"), "#9876AB", false);
    add(QStringLiteral("\\(\\)"), "#FFFFFF", false);
    // The shortest match ends at the next quote, so in "a" + "b" the plus sign keeps its colour.
    add(QStringLiteral("\".*?\""), "#6A8759", false);
    add(QStringLiteral("//(.+)$"), "#7D7F82", false);
    // Covers the line only up to the closing quote of the name; what follows keeps the comment
    // colour.
    add(includeDirective, "#F96F57", false);

    m_multiLineRules.append({ QRegularExpression(QStringLiteral("/\\*")),
        QRegularExpression(QStringLiteral("\\*/")), ruleFormat("#7D7F82", false) });
}

void ScriptHighlighter::highlightBlock(const QString &text)
{
    for (const Rule &rule : qAsConst(m_rules)) {
        QRegularExpressionMatchIterator matches = rule.pattern.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            if (match.capturedLength() > 0)
                setFormat(match.capturedStart(), match.capturedLength(), rule.format);
        }
    }
    highlightMultiLine(text);
}

void ScriptHighlighter::highlightMultiLine(const QString &text)
{
    const int previous = previousBlockState();
    int state = previous;
    int position = 0;
    const int length = text.size();
    // An empty line inside a comment must hand the open state on, or the comment would end there.
    if (length == 0) {
        setCurrentBlockState(state);
        return;
    }
    // The range check keeps -1, 0 and states beyond the list from being used as an index.
    if (previous > 0 && previous <= m_multiLineRules.size()) {
        const MultiLineRule &rule = m_multiLineRules.at(previous - 1);
        const QRegularExpressionMatch end = rule.end.match(text);
        if (!end.hasMatch()) {
            setFormat(0, length, rule.format);
            setCurrentBlockState(previous);
            return;
        }
        position = end.capturedEnd();
        setFormat(0, position, rule.format);
        state = 0;
    }
    while (position < length) {
        int found = -1;
        QRegularExpressionMatch start;
        for (int i = 0; i < m_multiLineRules.size(); ++i) {
            const QRegularExpressionMatch match
                = m_multiLineRules.at(i).start.match(text, position);
            // The earliest start in the line wins; on a tie, the rule listed first.
            if (match.hasMatch() && (found < 0 || match.capturedStart() < start.capturedStart())) {
                found = i;
                start = match;
            }
        }
        if (found < 0)
            break;
        const MultiLineRule &rule = m_multiLineRules.at(found);
        const QRegularExpressionMatch end = rule.end.match(text, start.capturedEnd());
        if (!end.hasMatch()) {
            setFormat(start.capturedStart(), length - start.capturedStart(), rule.format);
            state = found + 1;
            break;
        }
        setFormat(start.capturedStart(), end.capturedEnd() - start.capturedStart(), rule.format);
        position = end.capturedEnd();
        state = 0;
    }
    setCurrentBlockState(state);
}
