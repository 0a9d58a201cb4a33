#pragma once

#include "util/error.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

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
// every line leaves without comments, trimmed and upper-cased. A line whose
// correction fails has no text at all: the tool would leave the path, so
// nothing of it may reach the controller. GUI thread only.
class RadiusCorrection
{
public:
    explicit RadiusCorrection(ProgramWithData *program);
    virtual ~RadiusCorrection();

    RadiusCorrection(const RadiusCorrection &) = delete;
    RadiusCorrection &operator=(const RadiusCorrection &) = delete;

    // The corrected text of the program line with the index; -1 stands for
    // the line the program handed out last. No value when the correction
    // fails; failure, when given, then says why and at which line.
    std::optional<QString> correct(const QString &line, int index, error::Error *failure = nullptr);
    std::optional<QString> correct(const QString &line, error::Error *failure = nullptr)
    {
        return correct(line, -1, failure);
    }

private:
    std::unique_ptr<RadiusCorrectionPrivate> d;
};

namespace error {

// A line whose tool-radius correction failed. Extras: "line", the program
// line counted from 1, and "text", why it failed.
class RadiusCorrectionCategory : public QObject, public CategoryBase<RadiusCorrectionCategory>
{
    Q_OBJECT
public:
    CNC_TYPE_ID(RadiusCorrectionCategory, 0x6D2A84F1C07B3E95ull)

    enum Code { CorrectionFailed = 0 };

    static const RadiusCorrectionCategory *instance();
    QString message(const Error &error) const override;
};

} // namespace error
