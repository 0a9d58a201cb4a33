#pragma once

#include <QObject>
#include <QString>

// The application's program-wide settings: height-map correction and the
// controller's check mode. One per application.
class ProgramsOrchestrator : public QObject
{
    Q_OBJECT
public:
    explicit ProgramsOrchestrator(QObject *parent = nullptr);
    ~ProgramsOrchestrator() override;

    // The application's object, or null before it exists.
    static ProgramsOrchestrator *instance();

    bool useHeightMap() const { return m_useHeightMap; }
    void setUseHeightMap(bool use);
    bool checkMode() const { return m_checkMode; }
    void setCheckMode(bool on);
    QString heightMapFileName() const { return m_heightMapFileName; }
    void setHeightMapFileName(const QString &fileName);
    // Asks the height-map owner to apply the chosen map.
    void applyHeightMap();

Q_SIGNALS:
    void useHeightMapChanged();
    void checkModeChanged();
    void requestApplyHeightMap();

private:
    QString m_heightMapFileName;
    bool m_useHeightMap = false;
    bool m_checkMode = false;
};
