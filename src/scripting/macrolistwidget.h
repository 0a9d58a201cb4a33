#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

namespace Ui {
class MacroListWidget;
}

// An ordered list of macros as rows of selectors, each with its remove
// button; exchanged as macro ids (uuid texts with braces), or as those ids
// joined with ",".
class MacroListWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MacroListWidget(QWidget *parent = nullptr);
    ~MacroListWidget() override;

    // Adds a row for each id the macro manager holds, in order; other ids
    // are dropped. The rows already there stay.
    void setMacroIdList(const QStringList &ids);
    void setMacroIds(const QString &ids);
    // The selected macro of every row, in row order.
    QStringList macroIdList() const;
    QString macroIds() const;
    void clear();

private Q_SLOTS:
    void on_addMacro_clicked();

private:
    void addRow(const QString &id = QString());

    std::unique_ptr<Ui::MacroListWidget> ui;
};
