#pragma once

struct CncConfig;

// What the tools dialog needs of the main window that opens it: the
// connected controller's tool table and its record of "cnc_cfg.ini".
class IToolsHost
{
public:
    virtual ~IToolsHost() = default;

    // Writes a slot of the controller's tool table ("G10L1P%1Z%2R%3T%4",
    // lengths with six significant digits); false, and nothing sent, for a
    // slot outside 1..cncToolCount.
    virtual bool setCncTool(int number, double z, double r, int t) = 0;
    virtual int cncToolCount() const = 0;
    // The connected controller's record, made from the defaults on first use.
    virtual CncConfig &currentCncSettings() = 0;
    // Writes every record to "cnc_cfg.ini".
    virtual void saveCncSettings() = 0;
};
