#pragma once

#include <QHeaderView>
#include <QPointer>

class QCheckBox;

// A header with a check box in every section that the model marks with
// headerData(section, orientation, Qt::UserRole + 1) true; a click anywhere
// in such a section toggles its Qt::CheckStateRole header data.
class CheckBoxHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    CheckBoxHeaderView(Qt::Orientation orientation, QWidget *parent = nullptr);
    ~CheckBoxHeaderView() override;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    bool hasCheckBox(int section) const;

    // Only the source of style; the state lives in the model.
    QPointer<QCheckBox> m_checkBox;
};
