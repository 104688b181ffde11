#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

// The titled card that groups the controls of a settings page: the title,
// then the content, 15 pixels inside a rounded, outlined paper panel that
// takes the full width offered.
class SettingsCard : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsCard(const QString &title, QWidget *parent = nullptr);

    QString title() const;
    // Places `content` under the title and any earlier content; the card
    // owns it.
    void addContent(QWidget *content);
    QVBoxLayout *contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title;
    QVBoxLayout *m_layout;
};
