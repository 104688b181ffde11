/*
 * Gives the morpheme sheets their shared building blocks. sheetFrame lays a header over a padded
 * body and hands back the body's layout, which callers fill in; scrollOver wraps a tall list for
 * such a body, and ClickCard turns a tinted box into something clickable.
 */
#include "study/morphemes/sheetparts.h"

#include "ui/kit/dialogheader.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace SheetParts {

QColor rgb(double r, double g, double b, double alpha)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(alpha));
}

QScrollArea *scrollOver(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Ignoring the width hint keeps a long row from forcing the content wider than the viewport,
    // where no horizontal bar could reach it.
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    scroll->setWidget(content);
    // Must follow setWidget, which turns the background fill on again.
    content->setAutoFillBackground(false);
    return scroll;
}

QVBoxLayout *sheetFrame(QWidget *sheet, const QString &title, std::function<void()> close, QMargins margins, int spacing)
{
    auto *root = new QVBoxLayout(sheet);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(new DialogHeader(title, std::move(close), sheet));
    auto *body = new QWidget(sheet);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    root->addWidget(body, 1);
    return column;
}

} // namespace SheetParts

ClickCard::ClickCard(Look look, std::function<void()> action, QWidget *parent)
    : TintedBox(std::move(look), parent), m_action(std::move(action))
{
    setCursor(Qt::PointingHandCursor);
}

void ClickCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_action();
}
