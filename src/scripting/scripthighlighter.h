#pragma once

#include <QList>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

// The colours of the macro script language on a dark background: G-code
// words and numbers, the `$` object's members, the executor's enumerations,
// keywords, strings, comments (also across lines) and the include directive.
// Later rules win where they overlap: strings over words, comments over
// strings, the directive over the comment.
class ScriptHighlighter : public QSyntaxHighlighter
{
public:
    // Attaches to the document, its Qt parent.
    explicit ScriptHighlighter(QTextDocument *document);

protected:
    void highlightBlock(const QString &text) override;

private:
    struct Rule
    {
        QRegularExpression pattern;
        QTextCharFormat format;
    };
    struct MultiLineRule
    {
        QRegularExpression start;
        QRegularExpression end;
        QTextCharFormat format;
    };

    void highlightMultiLine(const QString &text);

    QList<Rule> m_rules;
    QList<MultiLineRule> m_multiLineRules;
};
