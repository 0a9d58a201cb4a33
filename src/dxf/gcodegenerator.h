#pragma once

#include "dxfelement.h"

#include <QObject>
#include <QString>

#include <memory>

namespace dxf {

class GcodeTool;
class GenerationSettings;

// Writes the whole program of one conversion: the fixed frame, and the
// elements in file order through its tool, with the drawing moved so that
// nothing lies below zero.
class GcodeGenerator : public QObject
{
    Q_OBJECT

public:
    // The settings stay the caller's and must outlive the generator.
    explicit GcodeGenerator(const GenerationSettings *settings, QObject *parent = nullptr);
    ~GcodeGenerator() override;

    // The tangential blade for tool kind 0, no tool for any other.
    static std::unique_ptr<GcodeTool> createTool(const GenerationSettings *settings);

    // The program text; every line ends with "\n" but the last "%". The
    // elements are deleted and the list emptied, also when the settings
    // are refused: then the reason is thrown as a QString and nothing is
    // written.
    QString generate(ElementList &elements, const QString &title);

    // The message of a conversion that is refused for the reason.
    static QString failure(const QString &reason);

    // The title as a comment; brackets stand in for its parentheses, which
    // would end the comment early.
    static QString header(const QString &title);
    static QString setupLine();
    static QString footer();

private:
    std::unique_ptr<GcodeTool> m_tool;
};

} // namespace dxf
