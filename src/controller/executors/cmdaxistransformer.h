#pragma once

#include "cmdtransformer.h"

#include <QHash>

namespace controller {

// Sends the words of one axis to other axes: with X mapped to XA, "G0 X-1.5"
// becomes "G0 X-1.5A-1.5", driving both axes with the same number.
class CmdAxisTransformer : public CmdTransformer
{
    Q_OBJECT
public:
    explicit CmdAxisTransformer(QObject *parent = nullptr);

    // Adds a target axis letter to a source letter; a target the source
    // already has, or an empty letter, changes nothing.
    void addMapping(const QString &from, const QString &to);
    // True when no word would change: the map is empty or maps every axis to
    // itself alone.
    bool isIdentity() const;

    // The line without comments, trimmed and upper-cased, each source word
    // replaced by its targets with the same number.
    QString transform(const QString &line) override;

private:
    QHash<QString, QString> m_axisMap;
};

} // namespace controller
