/*
 * Converts tool types to operator titles and settings names and back. Both directions search the
 * same table, so a new type needs one row there to be found by all four lookups. None has no row,
 * which is why textsOf gives null for it and the callers fall back to a fixed text.
 */
#include "tool.h"

#include <QMetaEnum>

namespace controller {

namespace {

const char *const notSetText = "not set";

struct TypeTexts
{
    Tool::ToolType type;
    const char *title;
    const char *name;
};

// Ordered as fromTitle compares titles.
const TypeTexts typeTexts[] = {
    { Tool::Lathe, QT_TRANSLATE_NOOP("controller::Tool", "Lathe"), "lathe" },
    { Tool::Laser, QT_TRANSLATE_NOOP("controller::Tool", "Laser"), "laser" },
    { Tool::Milling, QT_TRANSLATE_NOOP("controller::Tool", "Milling"), "milling" },
    { Tool::TangentialBlade, QT_TRANSLATE_NOOP("controller::Tool", "Tang. blade"), "tanblade" },
    { Tool::Plasma, QT_TRANSLATE_NOOP("controller::Tool", "Plasma"), "plasma" },
};

const TypeTexts *textsOf(Tool::ToolType type)
{
    for (const TypeTexts &texts : typeTexts) {
        if (texts.type == type)
            return &texts;
    }
    return nullptr;
}

} // namespace

Tool::Tool(QObject *parent)
    : QObject(parent)
{ }

Tool::Tool(ToolType type, QObject *parent)
    : QObject(parent)
    , m_type(type)
{ }

QString Tool::toolTypeTitle(ToolType type)
{
    const TypeTexts *texts = textsOf(type);
    // Translated at each call, so the title follows the translator installed at that moment; the
    // table only marks the source text.
    return texts ? tr(texts->title) : QString::fromLatin1(notSetText);
}

Tool::ToolType Tool::fromTitle(const QString &title)
{
    for (const TypeTexts &texts : typeTexts) {
        if (title == tr(texts.title))
            return texts.type;
    }
    return None;
}

Tool::ToolType Tool::toToolType(int value)
{
    // Relies on Milling and None being the lowest and highest enumerators: 4 gives Plasma, while
    // -1 and 6 give None.
    return value >= Milling && value <= None ? ToolType(value) : None;
}

QString Tool::toolTypeName(ToolType type)
{
    const TypeTexts *texts = textsOf(type);
    return QString::fromLatin1(texts ? texts->name : notSetText);
}

Tool::ToolType Tool::fromName(const QString &name)
{
    for (const TypeTexts &texts : typeTexts) {
        if (name == QLatin1String(texts.name))
            return texts.type;
    }
    // The text written for None has no row either, so it reads back as Milling.
    return Milling;
}

const char *Tool::enumeratorName(ToolType type)
{
    const char *name = QMetaEnum::fromType<ToolType>().valueToKey(type);
    return name ? name : "?";
}

} // namespace controller
