#pragma once

#include <QObject>
#include <QStringList>

namespace controller {

// A firmware version, ordered major first, then minor, then micro.
class FirmwareVersion
{
public:
    constexpr FirmwareVersion() = default;
    constexpr FirmwareVersion(int major, int minor, int micro)
        : m_major(major)
        , m_minor(minor)
        , m_micro(micro)
    { }

    constexpr int major() const { return m_major; }
    constexpr int minor() const { return m_minor; }
    constexpr int micro() const { return m_micro; }

    // 1 when this one is newer, 0 when equal, -1 when older.
    int compare(const FirmwareVersion &other) const;

private:
    qint32 m_major = 0;
    qint32 m_minor = 0;
    qint32 m_micro = 0;
};

// What the board reported about itself, as a plain value. Every field starts
// at the value it has before identification; CncInfo::clear goes back there.
class CncInfoState
{
    Q_GADGET

public:
    // The model number the board answers to "$459"; 8 and 9 are no models.
    enum class DeviceId : qint32 {
        NOT_INITIALIZED = 0,
        KVT_A1 = 1,
        PLN_A1 = 2,
        RDX_A1 = 3,
        RDX_B2 = 4,
        PLN_A1_W = 5,
        RDX_A2 = 6,
        KVT_A2 = 7,
        RDX_B5 = 10,
        RDX_C5 = 11,
        ZOR_Q = 12, // the extension board
    };
    Q_ENUM(DeviceId)

    enum class DeviceType : qint32 { NOT_INITIALIZED = 0, CONTROLLER = 1, EXTENSION_BOARD = 2 };
    Q_ENUM(DeviceType)

    // Bits of the output flags: bit i tells whether controller output i exists.
    enum OutputFlag : quint32 { OutputS = 0x1, OutputR = 0x2, OutputM = 0x4, OutputF = 0x8 };

protected:
    quint32 m_serialNumber = 0;
    DeviceId m_modelId = DeviceId::NOT_INITIALIZED;
    DeviceType m_deviceType = DeviceType::NOT_INITIALIZED;
    QString m_grblVersion = undefinedText();
    QString m_firmwareVersionText = undefinedText();
    QString m_firmwareRevision = undefinedText();
    QString m_buildDate = undefinedText();
    QString m_buildTime = undefinedText();
    qint32 m_axesCount = 3;
    qint32 m_outputsCount = 1;
    qint32 m_inputsCount = 1;
    // Bit i for axis index i; -1 when the board did not report it.
    qint32 m_autosquaringMask = -1;
    quint32 m_outputFlags = 0;
    QString m_boardName = notSetText();
    QString m_boardSerial = notSetText();
    bool m_atc = false;
    bool m_ethernet = false;
    bool m_estopInput = false;
    bool m_plasmaThc = false;
    qint32 m_toolCount = 0;
    FirmwareVersion m_firmwareVersion;
    bool m_valid = false;
    qint32 m_controllerId = 0;
    qint32 m_adcChannelsCount = 0;
    qint32 m_encodersCount = 0;
    // Lower-case and distinct.
    QStringList m_inputNames;
    qint32 m_extBoardInputsCount = 16;
    qint32 m_extBoardOutputsCount = 16;

    static QString undefinedText() { return QStringLiteral("Undefined"); }
    static QString notSetText() { return QStringLiteral("Not set"); }
};

// The connected board's identity and capabilities, filled from the replies to
// "$458", "$459" and "$I". It is valid once all five version texts are known,
// and stays valid until cleared; stateChanged tells both transitions.
class CncInfo : public QObject, public CncInfoState
{
    Q_OBJECT

public:
    explicit CncInfo(QObject *parent = nullptr);
    ~CncInfo() override;

    static constexpr FirmwareVersion minimumFirmwareVersion() { return { 4, 4, 40 }; }
    // The numbered inputs I1 to I40 the station can show; a DIN field beyond
    // them is cut, so a broken reply cannot grow the lists built from it.
    static constexpr int maxInputs = 40;

    quint32 serialNumber() const { return m_serialNumber; }
    DeviceId modelId() const { return m_modelId; }
    DeviceType deviceType() const { return m_deviceType; }
    const QString &grblVersion() const { return m_grblVersion; }
    const QString &firmwareVersionText() const { return m_firmwareVersionText; }
    const QString &firmwareRevision() const { return m_firmwareRevision; }
    const QString &buildDate() const { return m_buildDate; }
    const QString &buildTime() const { return m_buildTime; }
    int axesCount() const { return m_axesCount; }
    int outputsCount() const { return m_outputsCount; }
    int inputsCount() const { return m_inputsCount; }
    int autosquaringMask() const { return m_autosquaringMask; }
    quint32 outputFlags() const { return m_outputFlags; }
    const QString &boardName() const { return m_boardName; }
    const QString &boardSerial() const { return m_boardSerial; }
    bool hasAtc() const { return m_atc; }
    bool hasEthernet() const { return m_ethernet; }
    bool hasEstopInput() const { return m_estopInput; }
    bool hasPlasmaThc() const { return m_plasmaThc; }
    int toolCount() const { return m_toolCount; }
    const FirmwareVersion &firmwareVersion() const { return m_firmwareVersion; }
    bool isValid() const { return m_valid; }
    int controllerId() const { return m_controllerId; }
    int adcChannelsCount() const { return m_adcChannelsCount; }
    int encodersCount() const { return m_encodersCount; }
    const QStringList &inputNames() const { return m_inputNames; }
    int extBoardInputsCount() const { return m_extBoardInputsCount; }
    int extBoardOutputsCount() const { return m_extBoardOutputsCount; }

    bool isExtensionBoard() const { return m_deviceType == DeviceType::EXTENSION_BOARD; }
    bool isController() const { return m_deviceType == DeviceType::CONTROLLER; }
    bool hasExtraAxes() const { return m_axesCount > 3; }
    bool hasAutosquaringMask() const { return m_autosquaringMask != -1; }
    bool isAutosquared(int axis) const;
    bool isNotKvtModel() const;
    bool hasInputName(const QString &name) const;
    // The model's key with "-" for "_" ("PLN-A1-W"); "NOT_INITIALIZED" as is.
    QString modelName() const;
    // Board name, "_", board serial: the key of this controller's machine data.
    QString uniqueId() const;

    void setSerialNumber(quint32 serialNumber);
    // An id that is no model is stored as NOT_INITIALIZED.
    void setModelId(int modelId);
    void setDeviceType(int modelId);
    void setGrblVersion(const QString &version) { m_grblVersion = version; }
    void setFirmwareRevision(const QString &revision) { m_firmwareRevision = revision; }
    void setBuildDate(const QString &date) { m_buildDate = date; }
    void setBuildTime(const QString &time) { m_buildTime = time; }
    // Kept within 1..6.
    void setAxesCount(int count);
    void setOutputsCount(int count) { m_outputsCount = count; }
    void setInputsCount(int count) { m_inputsCount = count; }
    void setBoardName(const QString &name) { m_boardName = name; }
    void setBoardSerial(const QString &serial) { m_boardSerial = serial; }
    void setAtc(bool atc) { m_atc = atc; }
    void setEthernet(bool ethernet) { m_ethernet = ethernet; }
    void setEstopInput(bool estopInput) { m_estopInput = estopInput; }
    void setPlasmaThc(bool plasmaThc) { m_plasmaThc = plasmaThc; }
    void setToolCount(int count) { m_toolCount = count; }
    void setAdcChannelsCount(int count) { m_adcChannelsCount = count; }
    void setEncodersCount(int count) { m_encodersCount = count; }
    void setControllerId(int id) { m_controllerId = id; }
    // Stores the version in any case; false when it is older than the minimum.
    bool setFirmwareVersion(int major, int minor, int micro);
    // Bit i for every axis letter the text holds.
    void setAutosquaringMask(const QString &axes);
    // The letters S, R, M and F set or clear their output bits.
    void setOutputLetters(const QString &letters);
    // A number is the inputs count, kept within 0..maxInputs; anything else is
    // a list of input names.
    void setInputs(const QString &inputs);
    // The first maxInputs "I<digits>" of the text; the count includes
    // repeated names. A longer list is cut with one warning.
    void setInputNames(const QString &names);
    // Ignored when the list holds the name or maxInputs names already.
    void addInputName(const QString &name);

    // Becomes valid when the five version texts are known; never invalid again
    // by this call.
    bool updateValidity();
    void setValid(bool valid);
    // Back to the state before identification; stateChanged(false) only when
    // it was valid.
    void clear();
    void dump() const;

Q_SIGNALS:
    void stateChanged(bool valid);
};

} // namespace controller
