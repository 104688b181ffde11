#pragma once

#include "ui/kit/buttonstyles.h"

#include <QAbstractButton>

#include <memory>

class ShapeShadow;
class QVariantAnimation;

// A push button that draws one of the kit's button looks itself: hover from
// enter/leave, the pressed fill and scale, the disabled fade, animated unless
// the desktop asks for reduced motion. The label is the button's text,
// optionally after one of the kit's symbols tinted like the text.
class StyledButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit StyledButton(ButtonStyle style, QWidget *parent = nullptr);
    StyledButton(const QString &text, ButtonStyle style, QWidget *parent = nullptr);
    ~StyledButton() override;

    const ButtonStyle &buttonStyle() const { return m_style; }
    // A change of a sidebar row's `selected` alone is animated; any other
    // change takes effect at once.
    void setButtonStyle(const ButtonStyle &style);

    // An Icons symbol name drawn before the text; empty for none.
    void setSymbol(const QString &name);
    QString symbol() const { return m_symbol; }

    bool isHovered() const { return m_hovered; }
    // What is being drawn now, animations included.
    ChromeLook currentLook() const;

    // The label's font in `look`: the widget's font at the look's size and
    // weight.
    QFont labelFont(const ChromeLook &look) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    struct Track;

    ChromeLook cornerLook(bool hovered, bool pressed, bool selected) const;
    ChromeLook restingLook() const;
    int labelWidth(const QFont &font) const;
    void applyGeometry();
    void syncPressed();
    void moveTrack(Track &track, bool on, int durationMs, bool spring, qreal overshoot);
    void refreshShadow();
    void paintChrome(QPainter &painter, const ChromeLook &look);

    ButtonStyle m_style;
    QString m_symbol;
    bool m_hovered = false;
    std::unique_ptr<Track> m_hover;
    std::unique_ptr<Track> m_press;
    std::unique_ptr<Track> m_select;
    ShapeShadow *m_shadow = nullptr; // owned by the widget once set
};
