#pragma once

#include <QList>

class SettingsBase;

// The tool-change parameters of one controller (a row of tc_params), as far
// as the station's panels read them. An input pin of -1 is not used.
struct ToolChangeParams
{
    int controllerId = 0;
    // 1 an automatic changer, 2 a manual change; anything else none.
    int tcType = 0;
    bool manualTcTloFromToolDb = false;
    bool needCheckToolSensors = false;
    int toolCatchInputId = -1;
    int toolReleaseInputId = -1;
    int toolCtrlOutputId = -1;
    bool enableToolBasketControl = false;
    int basketOnInputId = -1;
    int basketOffInputId = -1;
    int basketCtrlOutputId = -1;
    bool enableBrushControl = false;
    int brushUpInputId = -1;
    int brushDownInputId = -1;
    int brushCtrlOutputId = -1;
};

// Every database argument defaults to the application's; a failed statement
// is logged and gives an empty list.
class ToolChangeParamsSettings
{
public:
    static QList<ToolChangeParams> selectByController(
        int controllerId, SettingsBase *database = nullptr);
};

// One holder of an automatic changer with the number of the tool it holds
// (0 when empty).
struct ToolHolderEntry
{
    int holderNo = 0;
    int toolDbNo = 0;

    // The controller's holders by holder number.
    static QList<ToolHolderEntry> selectByController(
        int controllerId, SettingsBase *database = nullptr);
};
