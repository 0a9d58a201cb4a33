#pragma once

// A G-code program as the 3D view equips it: its data gets the tool-path
// child with the plain gantry parser, so the model is built on every load.
// Suites that use it link cnc::program_model.
#include "gcode/gcodeprogramdata.h"
#include "gcode/gcodeviewparse.h"
#include "gcode/programs/programwithdata.h"
#include "tasks/visualizerprogramdata.h"

namespace support {

inline void registerGantryModel(ProgramData *data)
{
    data->setChildInitializer<VisualizerProgramData>([](VisualizerProgramData *model) {
        model->setParserInitializer(
            [](GcodeViewParse *parser) { parser->setMode(GcodeViewParse::Plain); });
    });
}

// New program data of the text, loaded with its tool-path model; the
// program owns it.
inline GCodeProgramData *loadGantryProgram(ProgramWithData *program, const QString &text)
{
    auto *data = new GCodeProgramData(program, program);
    program->setData(data);
    registerGantryModel(data);
    data->findOrCreateChild<VisualizerProgramData>();
    data->loadText(text);
    return data;
}

} // namespace support
