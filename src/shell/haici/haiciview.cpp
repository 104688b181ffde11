/*
 * Lays out the dictionary window and ties its widgets to a HaiciBrowser, which holds the state.
 * Data goes one way: the browser's signals make the view read the address, the history flags and
 * the status again and put them in the widgets. Control goes the other way: the toolbar buttons
 * call the browser, except the last one, which hands the current address to the desktop. The view
 * adopts the browser and shows its page, so both must exist before the constructor runs.
 */
#include "shell/haici/haiciview.h"

#include "base/records.h"
#include "shell/haici/haicibrowser.h"
#include "ui/kit/palette.h"
#include "ui/kit/palettepanel.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/tintedtext.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// One line of text elided in the middle, so both the host and the word of
// a long address stay readable.
class AddressLabel final : public QWidget
{
public:
    explicit AddressLabel(QWidget *parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        Palette::watch(this);
    }

    void setText(const QString &text)
    {
        m_text = text;
        // The painted text may be cut, so the accessible name and the tooltip carry the whole
        // address.
        setAccessibleName(text);
        setToolTip(text);
        update();
    }

    QSize sizeHint() const override { return {120, fontMetrics().height()}; }
    // The small minimum lets the layout squeeze a long address instead of widening the window;
    // paintEvent() then elides it to the width left.
    QSize minimumSizeHint() const override { return {20, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(Palette::muted());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(m_text, Qt::ElideMiddle, width()));
    }

private:
    QString m_text;
};

} // namespace

HaiciView::HaiciView(HaiciBrowser *browser, QWidget *parent)
    : QWidget(parent)
    , m_browser(browser)
    , m_webView(new QWebEngineView(this))
{
    // The caller passes a browser without a parent; from here on it is deleted with the view.
    browser->setParent(this);
    noFocusRing(this);
    Palette::watch(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *toolbar = new PalettePanel(&Palette::chrome, this);
    auto *tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(12, 12, 12, 12);
    tools->setSpacing(8);
    const ButtonStyle quiet = QuivButtonStyle{false, true};
    auto *back = new StyledButton(QStringLiteral("←"), quiet, toolbar);
    back->setAccessibleName(QStringLiteral("后退"));
    auto *forward = new StyledButton(QStringLiteral("→"), quiet, toolbar);
    forward->setAccessibleName(QStringLiteral("前进"));
    auto *reload = new StyledButton(QStringLiteral("刷新"), quiet, toolbar);
    reload->setAccessibleName(QStringLiteral("刷新"));
    auto *address = new AddressLabel(toolbar);
    auto *external = new StyledButton(QStringLiteral("用默认浏览器打开"), PillButtonStyle{true}, toolbar);
    external->setAccessibleName(QStringLiteral("用默认浏览器打开"));
    tools->addWidget(back);
    tools->addWidget(forward);
    tools->addWidget(reload);
    tools->addWidget(address, 1);
    tools->addWidget(external);
    column->addWidget(toolbar);

    auto *divider = new PalettePanel(&Palette::border, this);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    m_webView->setPage(browser->page());
    m_webView->setAccessibleName(QStringLiteral("海词词典页面"));
    column->addWidget(m_webView, 1);

    auto *status = new QLabel(this);
    status->setObjectName(QStringLiteral("haiciStatus"));
    // Plain text keeps a status with angle brackets from being read as markup.
    status->setTextFormat(Qt::PlainText);
    QFont small = status->font();
    small.setPixelSize(11);
    status->setFont(small);
    status->setContentsMargins(12, 12, 12, 12);
    column->addWidget(status);

    tintText(status, &Palette::muted);
    // Until the site paints, the page shows the window's own paper.
    auto restyle = [this] { m_browser->page()->setBackgroundColor(Palette::paper()); };
    // Applied now and again on each appearance change, since the page keeps the colour it was
    // given and does not follow the palette.
    restyle();
    connect(&Palette::instance(), &Palette::appearanceChanged, status, restyle);

    // The encoded form shows 海 as %E6%B5%B7, the way it goes into a request.
    auto showUrl = [this, address] { address->setText(m_browser->url().toString(QUrl::FullyEncoded)); };
    auto showHistory = [this, back, forward] {
        back->setEnabled(m_browser->canGoBack());
        forward->setEnabled(m_browser->canGoForward());
    };
    auto showStatus = [this, status] { status->setText(statusMessage(m_browser->status())); };
    connect(browser, &HaiciBrowser::urlChanged, this, showUrl);
    connect(browser, &HaiciBrowser::canGoBackChanged, this, showHistory);
    connect(browser, &HaiciBrowser::canGoForwardChanged, this, showHistory);
    connect(browser, &HaiciBrowser::statusChanged, this, showStatus);
    // The browser started loading before these connections were made, so its present state is read
    // once by hand.
    showUrl();
    showHistory();
    showStatus();

    connect(back, &QAbstractButton::clicked, browser, &HaiciBrowser::back);
    connect(forward, &QAbstractButton::clicked, browser, &HaiciBrowser::forward);
    connect(reload, &QAbstractButton::clicked, browser, &HaiciBrowser::reload);
    connect(external, &QAbstractButton::clicked, this, [this] {
        const QUrl url = m_browser->url();
        // The desktop opens other schemes too, so the address has to pass the site rule here as
        // well; one that fails leaves the click without effect.
        if (m_browser->allowed(url))
            QDesktopServices::openUrl(url);
    });
}

void HaiciView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::paper());
}
