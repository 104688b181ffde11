#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

// The 45-pixel title bar at the top of the main window's sheets: a round
// close button, the sheet's title, and a line along the bottom.
class DialogHeader : public QWidget
{
    Q_OBJECT
public:
    DialogHeader(const QString &title, std::function<void()> close, QWidget *parent = nullptr);

    QString title() const;
    // Also renames the close button ("关闭" + title).
    void setTitle(const QString &title);
    // The close button calls whichever operation was set last.
    void setClose(std::function<void()> close);

    QAbstractButton *closeButton() const { return m_closeButton; }

    static constexpr int headerHeight = 45;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    std::function<void()> m_close;
    QAbstractButton *m_closeButton;
    QLabel *m_title;
};
