#include "services/control/toolcontrol.h"

#include <QRegularExpression>
#include <QTimer>

class ControlledTool
{
public:
    virtual ~ControlledTool() = default;
};

ToolControl::ToolControl(QObject *parent)
    : IToolControl(parent)
    , m_speedPattern(new QRegularExpression(QStringLiteral("[Ss]0*(\\d+)")))
    , m_syncTimer(new QTimer(this))
{ }

ToolControl::~ToolControl() = default;

bool ToolControl::canToggle() const { return false; }
void ToolControl::toolToggle() { }
void ToolControl::increaseSpeed() { }
void ToolControl::decreaseSpeed() { }
void ToolControl::setSpeed(double) { }
int ToolControl::speed() const { return 0; }
int ToolControl::speedInControllerUnits() const { return 0; }
int ToolControl::cncSpeed() const { return 0; }
double ToolControl::cncSpeedFraction() const { return 0; }
bool ToolControl::isWorking() const { return m_toolWorking; }
bool ToolControl::isSpeedSynced() const { return true; }
void ToolControl::onCncSpeedChanged(double) { }
void ToolControl::onInitDone() { }

bool toolWorkingFromStatus(controller::CncDataProvider *) { return false; }
