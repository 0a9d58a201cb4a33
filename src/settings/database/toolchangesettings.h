/*
 * Carries a controller's tool-change parameters between callers and the table: the record is a
 * plain value with unchecked setters, and the store turns it into statements and back. The usual
 * path is to select the controller's rows, take the first, change it through the setters and pass
 * it to save, keeping the returned id in the record. An id of 0 marks a record that has no row
 * yet. The basket size travels apart from that path, through its own select and update, so it has
 * to be fetched and written separately.
 */
#pragma once

#include <QList>
#include <QString>

// A forward declaration is enough because the store only passes pointers to it; code that calls
// into the database has to include its header.
class SettingsBase;

// How one controller changes tools (a row of tc_params): the kind of change
// (0 none, 1 automatic, 2 manual), the magazine, the outputs (n for OUTn) and
// inputs (n for INn, -1 not used) of clamp, blower, brush and magazine, the
// tool sensor, rates and positions. The tool-change macros read the row
// column by column.
class ToolChangeParams
{
public:
    // Gives an unstored record: id 0, no tool change, every input unused, and the rates and
    // offsets of the initialisers below.
    ToolChangeParams() = default;
    // The parameters are all plain ints, so a swapped order still compiles: the row's id comes
    // first, the controller's second.
    ToolChangeParams(int id, int controllerId, int basketSize);

    // 0 until the record has a row. After an insert the returned id has to be set here, or the
    // next save would insert a second row for the same controller.
    int id() const { return m_id; }
    void setId(int value) { m_id = value; }
    int controllerId() const { return m_controllerId; }
    void setControllerId(int value) { m_controllerId = value; }
    // Reads 0 on a record that came from a select, whatever the table holds. With 8 stored,
    // basketSize() is 0 after selectByController, an update of that record still leaves 8 in the
    // row, and selectBasketSize gives the 8. Inserting such a record as a copy would write the 0,
    // so set the size first.
    int basketSize() const { return m_basketSize; }
    void setBasketSize(int value) { m_basketSize = value; }
    // A plain int whose setter takes any value; keeping it within 0 to 2 is up to the caller.
    int tcType() const { return m_tcType; }
    void setTcType(int value) { m_tcType = value; }
    int basketType() const { return m_basketType; }
    void setBasketType(int value) { m_basketType = value; }
    QString rotaryAxis() const { return m_rotaryAxis; }
    void setRotaryAxis(const QString &value) { m_rotaryAxis = value; }
    double carouselXMpos() const { return m_carouselXMpos; }
    void setCarouselXMpos(double value) { m_carouselXMpos = value; }
    double carouselYMpos() const { return m_carouselYMpos; }
    void setCarouselYMpos(double value) { m_carouselYMpos = value; }
    double carouselZMpos() const { return m_carouselZMpos; }
    void setCarouselZMpos(double value) { m_carouselZMpos = value; }
    int linBasketLocation() const { return m_linBasketLocation; }
    void setLinBasketLocation(int value) { m_linBasketLocation = value; }
    int linBasketOrientation() const { return m_linBasketOrientation; }
    void setLinBasketOrientation(int value) { m_linBasketOrientation = value; }
    double moveWithToolOffsetX() const { return m_moveWithToolOffsetX; }
    void setMoveWithToolOffsetX(double value) { m_moveWithToolOffsetX = value; }
    double moveWithToolOffsetY() const { return m_moveWithToolOffsetY; }
    void setMoveWithToolOffsetY(double value) { m_moveWithToolOffsetY = value; }
    double moveWithToolOffsetZ() const { return m_moveWithToolOffsetZ; }
    void setMoveWithToolOffsetZ(double value) { m_moveWithToolOffsetZ = value; }
    double moveWithoutToolOffsetX() const { return m_moveWithoutToolOffsetX; }
    void setMoveWithoutToolOffsetX(double value) { m_moveWithoutToolOffsetX = value; }
    double moveWithoutToolOffsetY() const { return m_moveWithoutToolOffsetY; }
    void setMoveWithoutToolOffsetY(double value) { m_moveWithoutToolOffsetY = value; }
    double moveWithoutToolOffsetZ() const { return m_moveWithoutToolOffsetZ; }
    void setMoveWithoutToolOffsetZ(double value) { m_moveWithoutToolOffsetZ = value; }
    int toolCtrlOutputId() const { return m_toolCtrlOutputId; }
    void setToolCtrlOutputId(int value) { m_toolCtrlOutputId = value; }
    int toolReleaseIfRlyOn() const { return m_toolReleaseIfRlyOn; }
    void setToolReleaseIfRlyOn(int value) { m_toolReleaseIfRlyOn = value; }
    int needCheckToolSensors() const { return m_needCheckToolSensors; }
    void setNeedCheckToolSensors(int value) { m_needCheckToolSensors = value; }
    int toolCatchInputId() const { return m_toolCatchInputId; }
    void setToolCatchInputId(int value) { m_toolCatchInputId = value; }
    int toolReleaseInputId() const { return m_toolReleaseInputId; }
    void setToolReleaseInputId(int value) { m_toolReleaseInputId = value; }
    int enableBlowTool() const { return m_enableBlowTool; }
    void setEnableBlowTool(int value) { m_enableBlowTool = value; }
    int blowToolOutputId() const { return m_blowToolOutputId; }
    void setBlowToolOutputId(int value) { m_blowToolOutputId = value; }
    int blowToolIfRlyOn() const { return m_blowToolIfRlyOn; }
    void setBlowToolIfRlyOn(int value) { m_blowToolIfRlyOn = value; }
    int enableBrushControl() const { return m_enableBrushControl; }
    void setEnableBrushControl(int value) { m_enableBrushControl = value; }
    int brushCtrlOutputId() const { return m_brushCtrlOutputId; }
    void setBrushCtrlOutputId(int value) { m_brushCtrlOutputId = value; }
    int brushUpIfRlyOn() const { return m_brushUpIfRlyOn; }
    void setBrushUpIfRlyOn(int value) { m_brushUpIfRlyOn = value; }
    int brushUpInputId() const { return m_brushUpInputId; }
    void setBrushUpInputId(int value) { m_brushUpInputId = value; }
    int brushDownInputId() const { return m_brushDownInputId; }
    void setBrushDownInputId(int value) { m_brushDownInputId = value; }
    int enableToolBasketControl() const { return m_enableToolBasketControl; }
    void setEnableToolBasketControl(int value) { m_enableToolBasketControl = value; }
    int basketCtrlOutputId() const { return m_basketCtrlOutputId; }
    void setBasketCtrlOutputId(int value) { m_basketCtrlOutputId = value; }
    int basketOpenIfRlyOn() const { return m_basketOpenIfRlyOn; }
    void setBasketOpenIfRlyOn(int value) { m_basketOpenIfRlyOn = value; }
    int basketOnInputId() const { return m_basketOnInputId; }
    void setBasketOnInputId(int value) { m_basketOnInputId = value; }
    int basketOffInputId() const { return m_basketOffInputId; }
    void setBasketOffInputId(int value) { m_basketOffInputId = value; }
    double probeXMpos() const { return m_probeXMpos; }
    void setProbeXMpos(double value) { m_probeXMpos = value; }
    double probeYMpos() const { return m_probeYMpos; }
    void setProbeYMpos(double value) { m_probeYMpos = value; }
    double probeZMpos() const { return m_probeZMpos; }
    void setProbeZMpos(double value) { m_probeZMpos = value; }
    int probeFastRate() const { return m_probeFastRate; }
    void setProbeFastRate(int value) { m_probeFastRate = value; }
    int probeSlowRate() const { return m_probeSlowRate; }
    void setProbeSlowRate(int value) { m_probeSlowRate = value; }
    double safeZPos() const { return m_safeZPos; }
    void setSafeZPos(double value) { m_safeZPos = value; }
    int fastRateXy() const { return m_fastRateXy; }
    void setFastRateXy(int value) { m_fastRateXy = value; }
    int slowRateXy() const { return m_slowRateXy; }
    void setSlowRateXy(int value) { m_slowRateXy = value; }
    int fastRateZ() const { return m_fastRateZ; }
    void setFastRateZ(int value) { m_fastRateZ = value; }
    int slowRateZ() const { return m_slowRateZ; }
    void setSlowRateZ(int value) { m_slowRateZ = value; }
    int spindleStopTimeout() const { return m_spindleStopTimeout; }
    void setSpindleStopTimeout(int value) { m_spindleStopTimeout = value; }
    double manualtcXMpos() const { return m_manualtcXMpos; }
    void setManualtcXMpos(double value) { m_manualtcXMpos = value; }
    double manualtcYMpos() const { return m_manualtcYMpos; }
    void setManualtcYMpos(double value) { m_manualtcYMpos = value; }
    double manualtcZMpos() const { return m_manualtcZMpos; }
    void setManualtcZMpos(double value) { m_manualtcZMpos = value; }
    // A bool, unlike the record's other switches, which are ints holding 0 or 1 by default.
    bool manualtcTloFromToolDb() const { return m_manualtcTloFromToolDb; }
    void setManualtcTloFromToolDb(bool value) { m_manualtcTloFromToolDb = value; }

private:
    // Gives that struct access to the private members, so renaming or retyping one of them affects
    // it too. The name is declared at global scope here: a struct of the same name inside a
    // namespace, even an unnamed one, would not be this friend.
    friend struct ToolChangeParamsColumns;

    int m_id = 0;
    int m_controllerId = 0;
    int m_basketSize = 0;
    int m_tcType = 0;
    int m_basketType = 0;
    // Empty by default, so an empty result of selectRotaryAxis can mean a row whose axis is not
    // set as well as no row.
    QString m_rotaryAxis;
    double m_carouselXMpos = 0.0;
    double m_carouselYMpos = 0.0;
    double m_carouselZMpos = 0.0;
    int m_linBasketLocation = 0;
    int m_linBasketOrientation = 0;
    double m_moveWithToolOffsetX = 0.0;
    // This Y of -100 and the Z of 50 for the move without a tool are the only offsets of a new
    // record that are not zero; a caller that wants no such offset has to set 0 itself.
    double m_moveWithToolOffsetY = -100.0;
    double m_moveWithToolOffsetZ = 0.0;
    double m_moveWithoutToolOffsetX = 0.0;
    double m_moveWithoutToolOffsetY = 0.0;
    double m_moveWithoutToolOffsetZ = 50.0;
    // Outputs start at 0, which is OUT0 and not a mark for unused. A new record therefore names
    // OUT0 for clamp, blower, brush and magazine alike until they are set.
    int m_toolCtrlOutputId = 0;
    int m_toolReleaseIfRlyOn = 1;
    int m_needCheckToolSensors = 0;
    // Unused is -1 because 0 is a real input, IN0. A test for use has to look for a negative
    // number; testing the value for truth would take -1 as used and IN0 as unused.
    int m_toolCatchInputId = -1;
    int m_toolReleaseInputId = -1;
    int m_enableBlowTool = 0;
    int m_blowToolOutputId = 0;
    int m_blowToolIfRlyOn = 1;
    int m_enableBrushControl = 0;
    int m_brushCtrlOutputId = 0;
    int m_brushUpIfRlyOn = 1;
    int m_brushUpInputId = -1;
    int m_brushDownInputId = -1;
    int m_enableToolBasketControl = 0;
    int m_basketCtrlOutputId = 0;
    int m_basketOpenIfRlyOn = 1;
    int m_basketOnInputId = -1;
    int m_basketOffInputId = -1;
    double m_probeXMpos = 0.0;
    double m_probeYMpos = 0.0;
    double m_probeZMpos = 0.0;
    // The fast and slow rates are stored independently and no setter compares them, so keeping the
    // slow one below the fast one, as in 200 and 10 here, is left to the caller.
    int m_probeFastRate = 200;
    int m_probeSlowRate = 10;
    double m_safeZPos = 0.0;
    int m_fastRateXy = 5000;
    int m_slowRateXy = 1000;
    int m_fastRateZ = 2000;
    int m_slowRateZ = 500;
    int m_spindleStopTimeout = 5;
    double m_manualtcXMpos = 0.0;
    double m_manualtcYMpos = 0.0;
    double m_manualtcZMpos = 0.0;
    bool m_manualtcTloFromToolDb = false;
};

// The store of tc_params; it holds nothing. Each operation takes the database
// last, null meaning the application's; a failed statement is logged and
// gives an empty result, false or 0. The basket size is written only by an
// insert and updateBasketSize: the selects leave it 0, an update leaves the
// stored one.
class ToolChangeParamsSettings
{
public:
    // Mixes the rows of every controller, to be told apart by controllerId(). An empty list can
    // mean an empty table or a failed statement.
    QList<ToolChangeParams> selectAll(SettingsBase *database = nullptr);
    // The controller's rows; the callers use the first.
    QList<ToolChangeParams> selectByController(int controllerId, SettingsBase *database = nullptr);
    // The new row's id, 0 when nothing was inserted; the record's id is not
    // looked at.
    int insert(const ToolChangeParams &record, SettingsBase *database = nullptr);
    // The record's id, 0 when the statement failed or no row has the id.
    int update(const ToolChangeParams &record, SettingsBase *database = nullptr);
    // Updates a stored record or inserts a new one: the id written, 0 when
    // nothing was, so that a caller keeping the id inserts at its next save.
    int save(const ToolChangeParams &record, SettingsBase *database = nullptr);
    // Returns nothing, so a failure shows only in the log. The record keeps its id: saving it
    // after the removal takes the update path, finds no row and gives 0.
    void remove(const ToolChangeParams &record, SettingsBase *database = nullptr);
    void deleteById(int id, SettingsBase *database = nullptr);
    // Takes the controller's id where deleteById takes the row's. Both are ints, so a mix-up
    // compiles and deletes other rows.
    void deleteByController(int controllerId, SettingsBase *database = nullptr);
    void deleteAll(SettingsBase *database = nullptr);
    // Of the controller's first row; 0 without one.
    int selectBasketSize(int controllerId, SettingsBase *database = nullptr);
    // Every row of the controller; inserts none. False when the statement
    // failed.
    bool updateBasketSize(int basketSize, int controllerId, SettingsBase *database = nullptr);
    // Of the controller's first row; "" without one.
    static QString selectRotaryAxis(int controllerId, SettingsBase *database = nullptr);
    // Asks by controller id, not row id. A failed statement also gives false, so false alone does
    // not prove that the controller has no row.
    bool exists(int controllerId, SettingsBase *database = nullptr);
};
