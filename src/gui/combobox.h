#pragma once

#include <QComboBox>

#include <optional>

// A combo box that reports Return and Enter, can keep a history of limited
// length (newest first) and paints a placeholder in its own font while no
// item is current.
class ComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboBox(QWidget *parent = nullptr);
    ~ComboBox() override;

    // When full, the oldest entry makes room for a new one.
    void setRemoveLastWhenFull(bool remove);
    // Inserts the current text as the newest entry and selects nothing.
    void addCurrentTextToHistory();
    bool isPlaceholderShown() const { return m_placeholderShown; }
    void setPlaceholderShown(bool shown);
    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString &placeholder);
    const std::optional<QFont> &placeholderFont() const { return m_placeholderFont; }
    void setPlaceholderFont(const std::optional<QFont> &font);
    // The font of the current item's text; none for the box's own.
    const std::optional<QFont> &textFont() const { return m_textFont; }
    void setTextFont(const std::optional<QFont> &font);

Q_SIGNALS:
    void returnPressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void removeLastIfFull();

    bool m_removeLastWhenFull = false;
    bool m_placeholderShown = false;
    QString m_placeholder;
    std::optional<QFont> m_placeholderFont;
    std::optional<QFont> m_textFont;
};
