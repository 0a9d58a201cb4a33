/*
 * Chooses the line parser by mode, taking any value other than Rotary or Lathe as plain; each call
 * builds with a new parser, which is handed this object for its options.
 */
#include "gcodeviewparse.h"

#include "lineparsers.h"

GCodeModel *GcodeViewParse::parse(ProgramDataReader *reader) const
{
    switch (m_mode) {
    case Rotary:
        return parseRotary(reader);
    case Lathe:
        return parseLathe(reader);
    default:
        return parseXyz(reader);
    }
}

GCodeModel *GcodeViewParse::parseXyz(ProgramDataReader *reader) const
{
    return XYZLineParser().build(reader, *this);
}

GCodeModel *GcodeViewParse::parseRotary(ProgramDataReader *reader) const
{
    return RotaryLineParser().build(reader, *this);
}

GCodeModel *GcodeViewParse::parseLathe(ProgramDataReader *reader) const
{
    return LatheLineParser().build(reader, *this);
}
