#pragma once

#include "ui/pages/tintedbox.h"

#include <QColor>

#include <functional>

class QScrollArea;
class QVBoxLayout;

// What the morpheme sheets share: fixed colours, clickable cards and the
// scrolling list they sit in.
namespace SheetParts {

// An opaque sRGB colour of components 0 to 1, at `alpha`.
QColor rgb(double r, double g, double b, double alpha = 1);

// A vertically scrolling area over `content`, which takes the viewport's
// width (its rows wrap to it) and lets the sheet's own colour show through.
QScrollArea *scrollOver(QWidget *content, QWidget *parent);

// The sheet's frame: a header titled `title` whose close button runs
// `close`, over a body inset by `margins`; returns the body's column.
QVBoxLayout *sheetFrame(QWidget *sheet, const QString &title, std::function<void()> close, QMargins margins, int spacing);

} // namespace SheetParts

// A tinted card that runs its action on a left click inside it.
class ClickCard : public TintedBox
{
public:
    ClickCard(Look look, std::function<void()> action, QWidget *parent);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_action;
};
