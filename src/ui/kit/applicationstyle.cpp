/*
 * Replaces two of the platform style's standard icons, the extension arrows of tool bars, with
 * symbols drawn on demand. standardIcon() wraps a symbol's name in an icon engine, and the engine
 * paints it when Qt asks, so nothing is drawn when the icon is made. Other icons go to the proxied
 * style.
 */
#include "ui/kit/applicationstyle.h"

#include "ui/kit/icons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>

namespace {

// One of the kit's symbols as an icon, in the palette's text colour of the
// icon's mode, drawn at whatever size is asked.
class SymbolIconEngine final : public QIconEngine
{
public:
    explicit SymbolIconEngine(QString symbol) : m_symbol(std::move(symbol)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // Only the disabled mode has a colour of its own; normal, active and selected icons share
        // the active one. The palette is read at each paint, so no colour is stored here.
        const QPalette::ColorGroup group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
        Icons::paint(*painter, m_symbol, QRectF(rect), QApplication::palette().color(group, QPalette::ButtonText));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap picture(size);
        // A new pixmap holds undefined pixels, so it is cleared before the symbol is drawn over
        // it.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return picture;
    }

    QIconEngine *clone() const override { return new SymbolIconEngine(m_symbol); }
    QString key() const override { return QStringLiteral("quivera-symbol"); }

private:
    QString m_symbol;
};

} // namespace

QIcon ApplicationStyle::standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const
{
    switch (icon) {
    case SP_ToolBarHorizontalExtensionButton:
        // The QIcon takes ownership of the engine.
        return QIcon(new SymbolIconEngine(QStringLiteral("chevron.right")));
    case SP_ToolBarVerticalExtensionButton:
        return QIcon(new SymbolIconEngine(QStringLiteral("chevron.down")));
    default:
        return QProxyStyle::standardIcon(icon, option, widget);
    }
}
