#pragma once

#include <QObject>

#include <functional>
#include <memory>

class ActiveProgramHolder;
class QWidget;

// Lays one program on the height map of the probe program: the program's
// text is written again with every move cut into pieces that follow the
// measured surface, once, on a thread behind a progress dialog, and the
// result is swapped into the program's data, so that the program view, the
// visualiser and the executor all run the corrected text. Turning the map
// off swaps the text as loaded back and keeps the corrected one as a cache
// for as long as the map and the program stay the same.
//
// A child of the program it corrects, found among its children. GUI thread
// only.
class ProgramHeightMapModifier : public QObject
{
    Q_OBJECT
public:
    using UseDelegate = std::function<bool()>;

    // The modifier of the holder's active program, made on first demand with
    // this parent for its progress dialog; null without an active program
    // or while the probe program is active.
    static ProgramHeightMapModifier *instance(QWidget *parentWidget, ActiveProgramHolder *holder);
    ~ProgramHeightMapModifier() override;

    // Whether programs are to be corrected, asked again each time the
    // program's tool path has been built anew.
    void setUseDelegate(UseDelegate useDelegate);
    // True lays the program on the current height map (computing the
    // correction unless it is cached for this map), false returns the text
    // as loaded.
    void setUse(bool use);

private:
    class ProgramHeightMapModifierImpl;

    ProgramHeightMapModifier(QWidget *parentWidget, ActiveProgramHolder *holder);

    ProgramHeightMapModifierImpl *d;
};
