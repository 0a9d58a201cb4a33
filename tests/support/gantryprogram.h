#pragma once

// A G-code program as the 3D view equips it: its data gets the tool-path
// child with the plain gantry parser, so the model is built on every load.
// Suites that use it link cnc::program_model.
#include "gcode/gcodeprogramdata.h"
#include "gcode/gcodeviewparse.h"
#include "gcode/programs/programwithdata.h"
#include "tasks/visualizerprogramdata.h"

namespace support {

// The predicate says whether a build keeps line states (empty: it does);
// the parser's mode may also be the rotary or the lathe view. The axes point
// as the view's default octant points them, as the application sets them:
// without signs every arc collapses to its start.
inline void registerGantryModel(ProgramData *data,
    VisualizerProgramData::LineStatePredicate lineStates = {}, int mode = GcodeViewParse::Plain)
{
    data->setChildInitializer<VisualizerProgramData>(
        [lineStates, mode](VisualizerProgramData *model) {
            model->setLineStatePredicate(lineStates);
            model->setParserInitializer([mode](GcodeViewParse *parser) {
                parser->setMode(mode);
                parser->setAxisSigns(1, 1, 1);
            });
        });
}

// New program data of the text, loaded with its tool-path model; the
// program owns it.
inline GCodeProgramData *loadGantryProgram(ProgramWithData *program, const QString &text,
    VisualizerProgramData::LineStatePredicate lineStates = {}, int mode = GcodeViewParse::Plain)
{
    auto *data = new GCodeProgramData(program, program);
    program->setData(data);
    registerGantryModel(data, std::move(lineStates), mode);
    data->findOrCreateChild<VisualizerProgramData>();
    data->loadText(text);
    return data;
}

} // namespace support
