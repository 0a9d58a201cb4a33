#pragma once

#include "util/genericwrapper.h"

namespace controller {

class Axes;
class CncGrblParams;
class CncInfo;
class CncParserState;
class CncStatus;
class CoordinateSystem;
class ISendQueue;
class WorkPosition;

namespace config {
class Config;
}

namespace connection {
class Connection;
}

// The registry of the current controller's parts. The controller's
// implementation owns the objects and stores them here; everyone else reads
// them through a proxy. The order of the slots is fixed.
class CncDataProvider : public GenericWrapperStorage
{
public:
    CncDataProvider();
    ~CncDataProvider() override;

    GenericWrapper<CncInfo> info { this };
    GenericWrapper<config::Config> config { this };
    GenericWrapper<CncStatus> status { this };
    GenericWrapper<ISendQueue> sendQueue { this };
    GenericWrapper<connection::Connection> connection { this };
    GenericWrapper<CncGrblParams> grblParams { this };
    GenericWrapper<CoordinateSystem> coordinateSystem { this };
    GenericWrapper<Axes> axes { this };
    GenericWrapper<WorkPosition> workPosition { this };
    GenericWrapper<CncParserState> parserState { this };
};

// A provider without objects of its own: its slots read through to those of a
// source provider, which may itself be a proxy. Links are followed at every
// lookup, so objects replaced at the end of the chain are seen at once.
class CncDataProxyProvider : public CncDataProvider
{
public:
    CncDataProxyProvider();
    explicit CncDataProxyProvider(CncDataProvider *source);

    // Links every slot to the slot at the same index of the source; does
    // nothing when the layouts differ or are empty.
    void setSource(CncDataProvider *source);
};

} // namespace controller
