#pragma once

// A G-code program as the 3D view equips it: its data gets the tool-path
// child with the plain gantry parser, so the model is built on every load.
// Suites that use it link cnc::program_model.
#include "gcode/gcodeprogramdata.h"
#include "gcode/gcodeviewparse.h"
#include "gcode/programs/programwithdata.h"
#include "tasks/visualizerprogramdata.h"

namespace support {

// The predicate says whether a build keeps line states (empty: it does).
inline void registerGantryModel(
    ProgramData *data, VisualizerProgramData::LineStatePredicate lineStates = {})
{
    data->setChildInitializer<VisualizerProgramData>([lineStates](VisualizerProgramData *model) {
        model->setLineStatePredicate(lineStates);
        model->setParserInitializer(
            [](GcodeViewParse *parser) { parser->setMode(GcodeViewParse::Plain); });
    });
}

// New program data of the text, loaded with its tool-path model; the
// program owns it.
inline GCodeProgramData *loadGantryProgram(ProgramWithData *program, const QString &text,
    VisualizerProgramData::LineStatePredicate lineStates = {})
{
    auto *data = new GCodeProgramData(program, program);
    program->setData(data);
    registerGantryModel(data, std::move(lineStates));
    data->findOrCreateChild<VisualizerProgramData>();
    data->loadText(text);
    return data;
}

} // namespace support
