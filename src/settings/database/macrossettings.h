#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class Macro;
class MacroAction;
class SettingsBase;

// The store of macros (tables macros, probe_macros and tc_macros), of the
// probe parameters (table probe_params) and of the next macro index, kept in
// "local/settings.ini" under the working directory. Holds nothing between
// calls; create one for each use. A null database argument means the
// application's, which the operations without one always use.
class MacrosSettings
{
public:
    using ProbeParams = QMap<int, QMap<QString, double>>;

    MacrosSettings();
    ~MacrosSettings();

    // The operator's macros of every controller. A row without controller is
    // common and reads controller id 0.
    std::vector<std::unique_ptr<MacroAction>> loadMacros();
    // Numbered 1, 2, 3... in the order of the rows; common and shown.
    std::vector<std::unique_ptr<MacroAction>> loadProbeMacros();
    std::vector<std::unique_ptr<MacroAction>> loadToolChangeMacros();
    // Takes index, texts, hidden and shown back from the macro's row, found
    // by uuid; nothing changes without a row.
    void reloadMacro(Macro *macro);
    // Updates the row of the macro's uuid, or inserts a new macro (row id 0)
    // and gives it the new row id. A common macro is stored without a
    // controller, any other one for controllerId; an update never changes
    // the owner. Returns the row id, 0 when the insert failed.
    int saveMacro(MacroAction *macro, int controllerId, SettingsBase *database = nullptr);
    void removeMacro(int id);

    bool probeMacroExists(int id, SettingsBase *database = nullptr);
    // Updates the texts and hot key of the row of the macro's row id, or
    // inserts the macro under that row id.
    void saveProbeMacro(MacroAction *macro, SettingsBase *database = nullptr);
    bool toolChangeMacroExists(int id, SettingsBase *database = nullptr);
    void saveToolChangeMacro(Macro *macro, SettingsBase *database = nullptr);

    // Every probe_params row by id, each with all 25 values; NULL reads 0
    // and the flags 0 or 1.
    ProbeParams loadProbeParams();
    // Writes one value of one row. A column that is not one of the 25 value
    // names is refused and nothing runs; returns whether the update ran.
    bool setProbeParam(
        int id, const QString &column, const QVariant &value, SettingsBase *database = nullptr);
    // Inserts each record under its id with all 25 columns; a name the record
    // lacks stores NULL. A record whose insert fails is left out.
    void saveProbeParams(const ProbeParams &params, SettingsBase *database = nullptr);

    // "nextMacroIndex" of "local/settings.ini"; 0 when missing or no number.
    int nextMacroIndex();
    void setNextMacroIndex(int index);

private:
    QString localSettingsPath() const;

    // Where "local/settings.ini" is looked up; empty for the working directory.
    QString m_folder;
};
