#pragma once

#include <QString>

#include <memory>

class ProgramWithData;
class RadiusCorrectionPrivate;

// Cutter compensation done by the station: while G41 or G42 is in force, a
// line's X and Y (and an arc's R or I and J) are rewritten so that the
// controller receives the path of the tool centre. The geometry comes from the
// program's parsed tool path as it stood at construction, so neighbouring
// moves are known; radii come from the run's tool-radius provider.
//
// Nothing is corrected until the run of the program's executor starts, and
// then only while the controller's tool mode is milling. With correction on,
// every line leaves without comments, trimmed and upper-cased; a line whose
// correction fails leaves exactly as given with " Radius correction error"
// appended. GUI thread only.
class RadiusCorrection
{
public:
    explicit RadiusCorrection(ProgramWithData *program);
    virtual ~RadiusCorrection();

    RadiusCorrection(const RadiusCorrection &) = delete;
    RadiusCorrection &operator=(const RadiusCorrection &) = delete;

    // The corrected text of the program line with the index; -1 stands for
    // the line the program handed out last.
    QString correct(const QString &line, int index);
    QString correct(const QString &line) { return correct(line, -1); }

private:
    std::unique_ptr<RadiusCorrectionPrivate> d;
};
