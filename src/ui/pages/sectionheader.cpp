/*
 * Lays out a section's heading row: a painted badge, a title, an optional count and, past a
 * stretch, widgets pushed to the right end. The title is kept as the header's accessible name and
 * the count in its label, so the getters read widget state and no separate copies. The title class
 * also registers an accessibility factory when the first one is built.
 */
#include "ui/pages/sectionheader.h"

#include "ui/kit/palette.h"
#include "ui/pages/pagelabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

namespace {

// The badge: one character on a tinted, outlined rounded square.
class SectionBadge final : public QWidget
{
public:
    SectionBadge(const QString &character, QWidget *parent) : QWidget(parent), m_character(character)
    {
        setFixedSize(SectionHeader::badgeSize, SectionHeader::badgeSize);
        QFont font = this->font();
        font.setPixelSize(12);
        font.setWeight(QFont::Bold);
        setFont(font);
        Palette::watch(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        constexpr qreal line = 0.75;
        // A pen draws centred on its path, so the box is inset by half the line, 0.375, to keep
        // the outline inside the widget. The radius shrinks by the same amount, to 6.625, which
        // leaves the outer edge rounded at 7.
        const QRectF box = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
        QColor border = Palette::accent();
        border.setAlphaF(0.24f);
        painter.setPen(QPen(border, line));
        painter.setBrush(Palette::wash());
        painter.drawRoundedRect(box, 7 - line / 2, 7 - line / 2);
        painter.setPen(Palette::deep());
        painter.drawText(rect(), Qt::AlignCenter, m_character);
    }

private:
    QString m_character;
};

// The section's title, which screen readers announce as a heading.
class SectionTitle final : public PageLabel
{
    Q_OBJECT
public:
    SectionTitle(const QString &text, QWidget *parent)
        : PageLabel(text, 16, QFont::DemiBold, [] { return Palette::ink(); }, parent)
    {
        // A static local is initialised once per process, so the factory is installed with the
        // first title and not again for each later one.
        static const bool installed = [] {
            QAccessible::installFactory(&SectionTitle::accessibleFactory);
            return true;
        }();
        Q_UNUSED(installed);
    }

private:
    // Qt offers other objects to the factory too; null leaves them to the remaining factories. The
    // test needs this class's own meta-object, which Q_OBJECT provides. The title's text is read
    // when the interface is created.
    static QAccessibleInterface *accessibleFactory(const QString &, QObject *object)
    {
        if (object && object->metaObject() == &SectionTitle::staticMetaObject)
            return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Heading,
                                         static_cast<SectionTitle *>(object)->text());
        return nullptr;
    }
};

} // namespace

SectionHeader::SectionHeader(const QString &badge, const QString &title, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new SectionBadge(badge, this));
    row->addWidget(new SectionTitle(title, this));
    m_count = new PageLabel(12, QFont::Normal, [] { return Palette::muted(); }, this);
    m_count->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_count->hide();
    row->addWidget(m_count);
    row->addStretch(1);
    m_trailing = new QHBoxLayout;
    m_trailing->setSpacing(6);
    row->addLayout(m_trailing);
    setAccessibleName(title);
}

// Reads the accessible name, so changing that name from outside changes the title returned here,
// but not the label drawn.
QString SectionHeader::title() const
{
    return accessibleName();
}

// An empty text hides the label, and a later non-empty one shows it again. The text is set only
// when it differs.
void SectionHeader::setCount(const QString &count)
{
    if (count != m_count->text())
        m_count->setPlainText(count);
    m_count->setVisible(!count.isEmpty());
}

QString SectionHeader::count() const
{
    // isVisibleTo ignores whether the header's own parents are shown, so the count can be read
    // while the section is hidden; isVisible would be false then.
    return m_count->isVisibleTo(this) ? m_count->text() : QString();
}

// Takes ownership by making the header the parent, so callers may pass a widget without one.
// Widgets line up from left to right in the order of the calls.
void SectionHeader::addTrailing(QWidget *widget)
{
    widget->setParent(this);
    m_trailing->addWidget(widget);
}

#include "sectionheader.moc"
