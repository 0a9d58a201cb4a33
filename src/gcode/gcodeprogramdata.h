#pragma once

#include "programdata.h"

#include "dxf/generationsettings.h"

#include <functional>
#include <memory>

// The text data of a G-code program: DXF drawings are converted to G-code on
// load, a program whose subprogram lines hold words that would never be sent
// is refused, and the feed words of the loaded program can be rewritten.
class GCodeProgramData : public ProgramData
{
    Q_OBJECT

public:
    // Gives the settings for each drawing's conversion.
    using DxfSettingsProvider = std::function<std::unique_ptr<dxf::GenerationSettings>()>;

    explicit GCodeProgramData(QObject *parent = nullptr, ProgramWithData *program = nullptr);

    void setDxfSettingsProvider(DxfSettingsProvider provider);

    // Puts xyFeed into the F words of moves in X or Y (and of lines that hold
    // only a feed), aFeed into those of moves in A alone. -1 leaves that kind
    // of move as it is. Comments are left alone.
    void overrideFeeds(double xyFeed, double aFeed);

protected:
    std::optional<QString> convertedContent(QIODevice *device) override;
    void checkLoadedLines() const override;

private:
    DxfSettingsProvider m_dxfSettingsProvider;
};
