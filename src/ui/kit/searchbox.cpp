#include "ui/kit/searchbox.h"

#include "ui/kit/icons.h"
#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace {

class Glass final : public QWidget
{
public:
    explicit Glass(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(13, 13);
        Palette::watch(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        Icons::paint(painter, QStringLiteral("magnifyingglass"), QRectF(rect()), Palette::muted());
    }
};

} // namespace

SearchBox::SearchBox(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(33);
    controlSurface(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    row->addWidget(new Glass(this), 0, Qt::AlignVCenter);
    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    plainFieldColours(m_field);
    noFocusRing(m_field);
    row->addWidget(m_field, 1);
}
