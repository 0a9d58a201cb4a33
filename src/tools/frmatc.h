#pragma once

#include "tools/atcparamsprovider.h"
#include "tools/toolholdermodel.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class IToolsHost;
class ToolChangeWidget;
class ToolDatabaseWidget;
class ToolDelegate;
class WidgetToolChangePosition;
struct CncConfig;

namespace Ui {
class frmAtc;
}

// The tools window of the connected controller: executive nodes, work
// profiles, the kind of tool change, the tool length measure macro, the
// holders of the automatic changer with the controller's own tool table, and
// the tool database. It tells when the tool-change settings were stored, so
// that the tool-change panel reads them again. The parent must be the main
// window (an IToolsHost): it writes the tool table and keeps "cnc_cfg.ini".
class frmAtc : public QDialog, public AtcParamsProvider
{
    Q_OBJECT
public:
    explicit frmAtc(QWidget *parent);
    ~frmAtc() override;

    // Makes that row of the page list current, as a click on it does.
    void selectPage(int row);

    int atcType() const override;
    controller::Axis *rotaryAxis() const override;
    bool isCarousel() const override;

public Q_SLOTS:
    void setExecutiveNodeList();
    // Stores every page in turn; the first that refuses keeps the window open.
    void accept() override;
    // Stores nothing: the holders and the measure page show the stored values.
    void reject() override;

Q_SIGNALS:
    void updateToolChangeSettings();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void on_listWidgetAtc_currentRowChanged(int currentRow);

    void on_pushButtonUp_clicked();
    void on_pushButtonDown_clicked();
    void on_pushButtonApplyTools_clicked();
    void on_checkBoxAtcToolChangeCommonCoord_stateChanged(int state);
    void on_pushButtonToolChangeCurrent_clicked();
    void on_pushButtonToolChangeWrite_clicked();

    void on_checkBoxToolMeasureAfterToolChange_stateChanged(int state);
    void on_pushButtonToolMeasureGenerateMacro_clicked();
    void on_pushButtonToolMeasureSaveMacro_clicked();
    void on_pushButtonToolMeasureApply_clicked();

private:
    CncConfig &record() const;
    // After the configuration was read again (or could not be).
    void initPages();
    void setPagesEnabled(bool enabled);
    void updateHoldersRowState(int toolChangeType);
    // Keeps atcType at 0 or 1 and names the changer's rotary axis.
    void syncAtcSettings();

    // Tool holders page.
    void setUpHolderTable();
    void readToolTable();
    void updateSyncStatus();
    bool toolTableMatches() const;
    // The status is known and the controller takes lines: the tool table
    // can be read.
    static bool takesToolTableRead();
    void onStatusChanged();
    void onValidityChanged();
    void setHoldersPageEnabled(bool enabled);
    void setCommonPositionEnabled(bool enabled);
    void loadHolders();
    // The holder a basket grown by one row gets: the first free number, no
    // tool, no position, not stored.
    ToolHolderEntry newHolder(const QList<ToolHolderEntry> &holders) const;
    void onBasketSizeChanged(int count);
    // Stores the holders and the basket size, then writes every slot of the
    // controller's tool table: holder N in slot N, a slot without a holder
    // cleared. False, with nothing written, when a tool sits in two holders
    // or a store fails (a critical box then tells it, and the rows and
    // their unsaved mark stay).
    bool applyHolders(bool force);
    bool checkToolsInOneHolderEach();
    // Every holder, removal and the basket size in one transaction: a write
    // that fails leaves the database as it was.
    bool storeHolders(bool holdersChanged);
    void writeCncTools();
    void clearCncTools(int first, int last);
    void onToolChangeTypeChanged(int type);
    void moveSelectedHolder(int step);

    // Tool length measure page.
    void setUpMeasurePreview();
    void setToolMeasureEnabled(bool enabled);
    void updateToolMeasureRanges();
    void loadToolMeasureForm();
    void readToolMeasureForm();
    void showToolMeasureMacro();
    void saveToolMeasureMacro();
    QString previewText() const;
    void setPreviewText(const QString &text);

    std::unique_ptr<Ui::frmAtc> ui;
    IToolsHost *m_mainWindow;
    WidgetToolChangePosition *m_commonPosition = nullptr;
    int m_toolCount = 0;
    ToolHolderModel m_holders;
    QList<int> m_removedHolderIds;
    ToolDatabaseWidget *m_toolDatabase = nullptr;
    ToolDelegate *m_toolPicker = nullptr;
    ToolChangeWidget *m_toolChange = nullptr;
    bool m_basketSizeChanged = false;
    const QString m_toolMeasureTemplate;
    // The pages were filled since the last show: until then the holders are
    // not loaded, and an apply of the empty table would delete them all.
    bool m_pagesReady = false;
    // A read-back of the controller's tool table is out.
    bool m_readingToolTable = false;
    bool m_statusValid = false;
    // Stands in for a parent that is no IToolsHost.
    std::unique_ptr<IToolsHost> m_detachedHost;
};
