/*
 * Shows the program name, the version and the build data in a dialog, with the maker's block below
 * as rich text. The short constructor delegates to the one that takes a BuildInfo, so the labels
 * are filled in one place. OK hides the dialog and does not delete it.
 */
#include "frmabout.h"

#include "machine/aapplication.h"
#include "ui_frmabout.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

namespace {

BuildInfo runningBuild()
{
    // Without an application object the build is read from three empty strings.
    const AApplication *application = AApplication::instance();
    return application ? application->buildInfo()
                       : BuildInfo::read(QString(), QString(), QString());
}

// Four non-breaking spaces.
const QString indent = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");
const QString site = QStringLiteral("https://www.tolvarn.example");

} // namespace

frmAbout::frmAbout(QWidget *parent)
    : frmAbout(runningBuild(), parent)
{ }

frmAbout::frmAbout(const BuildInfo &build, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::frmAbout)
{
    ui->setupUi(this);
    // One pass: a name holding "%2" must not be replaced again.
    ui->lblAbout->setText(ui->lblAbout->text().arg(QCoreApplication::applicationName(),
        QCoreApplication::applicationVersion(), build.build, build.revision, build.date,
        build.time));
    ui->lblManufacturer->setText(QString());
    // %2 and %4 each stand twice; one arg() call fills both places.
    ui->lblDeveloper->setText(
        QStringLiteral("<html><head/><body>"
                       "<p><span style=\"font-size:12pt; font-weight:600;\">%1</span></p>"
                       "<p><span style=\"font-size:10pt;\">%2%3</span></p>"
                       "<p>%2<a href=\"%4\"><span style=\"text-decoration: underline;\">%4</span>"
                       "</a></p></body></html>")
            .arg(tr("Tolvarn Ltd"), indent, tr("Hardware and software development"), site));
    // The label texts are final only now, so the size is fitted last.
    adjustSize();
}

frmAbout::~frmAbout() { delete ui; }

void frmAbout::on_cmdOk_clicked() { hide(); }

void frmAbout::on_lblAbout_linkActivated(const QString &link)
{
    QDesktopServices::openUrl(QUrl(link));
}
