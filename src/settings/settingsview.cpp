/*
 * Lays out the settings window: a sidebar of checkable rows, a scrolling column with the heading
 * and the current page's body, and a status line below. The model holds the state: a row click
 * only writes AppModel::settingsPage, and its change signal leads to showPage(), which restyles
 * the rows, rewrites the heading and replaces the body. Bodies report back through a callback that
 * ends in setStatus(). syncLogin() opens or closes a dialog to match showLogin, and a dialog
 * closed by the user writes the flag back.
 */
#include "settings/settingsview.h"

#include "base/records.h"
#include "model/appmodel.h"
#include "settings/settingspages.h"
#include "ui/kit/decoratedbutton.h"
#include "ui/kit/icons.h"
#include "ui/kit/palette.h"
#include "ui/kit/palettepanel.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/tintedtext.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int fadeMs = 170;

QLabel *plainLabel(int pixelSize, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

// A page's row in the sidebar: its symbol in a frame of its own, then its
// title; the symbol takes the row's text colour.
// Screen readers hear the rows as the window's page tabs, the one shown
// selected.
class PageRow final : public DecoratedButton
{
    Q_OBJECT
public:
    PageRow(const SettingsPages::Page &page, QWidget *parent)
        : DecoratedButton(SidebarRowStyle{}, parent)
        , m_title(page.title)
        , m_symbol(page.symbol)
    {
        // Runs once, with the first row made, since the factory serves the whole process; without
        // it screen readers would get the interface Qt picks for a button.
        static const bool installed = [] {
            QAccessible::installFactory(&PageRow::accessibleFactory);
            return true;
        }();
        Q_UNUSED(installed);
        setAccessibleName(page.title);
        setCheckable(true);
        setLabelPainter([this](QPainter &painter, const QRectF &content, const ChromeLook &look) {
            // The symbol is 14 * 1.25 = 17.5 pixels in a frame of 21, so centring it leaves 1.75
            // pixels on either side.
            QRectF symbol(0, 0, symbolSize, symbolSize);
            symbol.moveCenter(QPointF(content.left() + symbolFrame / 2, content.center().y()));
            Icons::paint(painter, m_symbol, symbol, look.text);
            // The text starts 21 + 10 = 31 pixels in. The width is clamped at zero, so a row
            // narrower than that gets an empty rectangle, not a negative one.
            const QRectF text(content.left() + symbolFrame + gap, content.top(),
                              std::max(0.0, content.width() - symbolFrame - gap), content.height());
            painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             painter.fontMetrics().elidedText(m_title, Qt::ElideRight, int(text.width())));
        });
        // Must use the same frame and gap as the painter above; rounding up keeps a fraction of a
        // pixel from costing the title its last letters.
        setLabelWidth([this](const QFont &font) {
            return int(std::ceil(symbolFrame + gap + QFontMetricsF(font).horizontalAdvance(m_title)));
        });
    }

    QString title() const { return m_title; }

    void setShown(bool shown)
    {
        // An unchanged state returns before any event is sent, so showPage() can call this on each
        // row and screen readers hear only of the rows that changed.
        if (shown == isChecked())
            return;
        setChecked(shown);
        // The event carries which flags changed, not their new values; a reader then asks state()
        // for those.
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }

private:
    class Accessible final : public QAccessibleWidget
    {
    public:
        explicit Accessible(PageRow *row) : QAccessibleWidget(row, QAccessible::PageTab) {}

        QAccessible::State state() const override
        {
            QAccessible::State state = QAccessibleWidget::state();
            state.selectable = true;
            // Read from the button at each query, so there is no second copy of the selection to
            // keep in step.
            state.selected = static_cast<const PageRow *>(widget())->isChecked();
            return state;
        }
        // QAccessibleWidget knows nothing of pressing a button, so the press action is added here,
        // and doAction() turns it into click(), which runs the same handlers as the mouse.
        QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
        void doAction(const QString &name) override
        {
            if (name == pressAction())
                static_cast<PageRow *>(widget())->click();
            else
                QAccessibleWidget::doAction(name);
        }
    };

    static QAccessibleInterface *accessibleFactory(const QString &, QObject *object)
    {
        // Qt offers objects of other classes to the factory too; null lets it go on looking. The
        // exact comparison needs Q_OBJECT on PageRow, as otherwise staticMetaObject would be the
        // base class's.
        if (object && object->metaObject() == &PageRow::staticMetaObject)
            return new Accessible(static_cast<PageRow *>(object));
        return nullptr;
    }

    // A 14-pixel symbol; ours keep a margin inside their square.
    static constexpr qreal symbolSize = 14 * 1.25;
    static constexpr qreal symbolFrame = 21;
    static constexpr qreal gap = 10;
    QString m_title;
    QString m_symbol;
};

} // namespace

struct SettingsView::Private
{
    QList<PageRow *> rows;
    QLabel *title = nullptr;
    QLabel *subtitle = nullptr;
    QWidget *links = nullptr;
    QWidget *column = nullptr;
    QVBoxLayout *columnLayout = nullptr;
    QScrollArea *pageScroller = nullptr;
    // Owned by the column as its parent. The guarded pointer turns null if the body is destroyed
    // elsewhere, so the delete in showPage() cannot hit a dead widget.
    QPointer<QWidget> body;
    QLabel *status = nullptr;
    QString statusText;
    // The title the page area shows; the model's field is written also with
    // the value it already holds, which changes nothing.
    std::optional<QString> shownTitle;
    // Null while no login dialog is open. The dialog deletes itself when closed, hence the guarded
    // pointer.
    QPointer<QDialog> login;
};

SettingsView::SettingsView(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , d(std::make_unique<Private>())
{
    QFont body = font();
    body.setPixelSize(13);
    setFont(body);
    noFocusRing(this);
    Palette::watch(this);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Sidebar.
    auto *sidebar = new PalettePanel(&Palette::sidebar, this);
    sidebar->setFixedWidth(sidebarWidth);
    auto *sidebarLayout = new QVBoxLayout(sidebar);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    auto *rowList = new QWidget;
    auto *rowLayout = new QVBoxLayout(rowList);
    rowLayout->setContentsMargins(10, 10, 10, 10);
    rowLayout->setSpacing(3);
    for (const SettingsPages::Page &page : SettingsPages::pages()) {
        auto *button = new PageRow(page, rowList);
        // A click toggles the row before this runs. On the current row the reset puts the check
        // back; on another row it takes the check away again, so that setShown() still sees a
        // change in showPage() and announces it.
        connect(button, &QAbstractButton::clicked, this, [this, button, title = page.title] {
            // The row shows the model's page, not its own toggled state.
            button->setChecked(m_model.settingsPage() == title);
            m_model.setSettingsPage(title);
        });
        rowLayout->addWidget(button);
        d->rows.append(button);
    }
    rowLayout->addStretch(1);
    auto *sidebarScroller = verticalScroller(sidebar, rowList);
    sidebarScroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The rows take the keyboard focus themselves.
    sidebarScroller->setFocusPolicy(Qt::NoFocus);
    sidebarLayout->addWidget(sidebarScroller);
    row->addWidget(sidebar);

    auto *rule = new PalettePanel(&Palette::border, this);
    rule->setFixedWidth(1);
    row->addWidget(rule);

    // Page column: the scrolling heading and page, then the status line.
    auto *pageColumn = new QVBoxLayout;
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    row->addLayout(pageColumn, 1);

    auto *pageArea = new QWidget;
    auto *pageRow = new QHBoxLayout(pageArea);
    pageRow->setContentsMargins(0, 0, 0, 0);
    pageRow->setSpacing(0);
    d->column = new QWidget(pageArea);
    d->column->setMaximumWidth(pageMaximumWidth);
    // The column takes the width up to its maximum, and the stretch after it takes what is left,
    // keeping the page at the left. A view 1000 pixels wide has 1000 - 174 - 1 = 825 for this
    // area: 780 for the column and 45 blank.
    pageRow->addWidget(d->column, 1);
    pageRow->addStretch(0);
    d->columnLayout = new QVBoxLayout(d->column);
    d->columnLayout->setContentsMargins(24, 24, 24, 24);
    d->columnLayout->setSpacing(17);

    auto *heading = new QWidget(d->column);
    auto *headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->setSpacing(12);
    auto *headingText = new QVBoxLayout;
    headingText->setSpacing(5);
    d->title = plainLabel(21, QFont::DemiBold, heading);
    d->title->setObjectName(QStringLiteral("settingsTitle"));
    d->subtitle = plainLabel(12, QFont::Normal, heading);
    d->subtitle->setObjectName(QStringLiteral("settingsSubtitle"));
    d->subtitle->setWordWrap(true);
    headingText->addWidget(d->title);
    headingText->addWidget(d->subtitle);
    headingRow->addLayout(headingText, 1);
    d->links = new QWidget(heading);
    auto *linkRow = new QHBoxLayout(d->links);
    linkRow->setContentsMargins(0, 0, 0, 0);
    linkRow->setSpacing(6);
    for (const SettingsPages::Link &link : SettingsPages::links()) {
        auto *button = new StyledButton(link.label, PillButtonStyle{true}, d->links);
        button->setAccessibleName(link.label);
        connect(button, &QAbstractButton::clicked, this, [address = link.address] { open(address); });
        linkRow->addWidget(button);
    }
    // Fixed in both directions, so the buttons keep their natural size and the heading text gets
    // the remaining width to wrap in.
    d->links->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    headingRow->addWidget(d->links, 0, Qt::AlignTop);
    d->columnLayout->addWidget(heading);
    // The heading is item 0 and this stretch comes after it; showPage() inserts the body at index
    // 1, between them. The stretch keeps a short page at the top.
    d->columnLayout->addStretch(1);

    d->pageScroller = verticalScroller(this, pageArea);
    pageColumn->addWidget(d->pageScroller, 1);

    d->status = plainLabel(11, QFont::Normal, this);
    d->status->setObjectName(QStringLiteral("settingsStatus"));
    d->status->setContentsMargins(18, 0, 18, 18);
    d->status->hide();
    pageColumn->addWidget(d->status);

    tintText(this, &Palette::ink);
    tintText(d->subtitle, &Palette::muted);
    tintText(d->status, &Palette::muted);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { m_model.setSheet(std::nullopt); });

    // Without the comparison, writing the same title again would rebuild the page and lose its
    // scroll position and whatever state its body holds.
    connect(&m_model, &AppModel::settingsPageChanged, this, [this] {
        if (d->shownTitle != m_model.settingsPage())
            showPage();
    });
    connect(&m_model, &AppModel::showLoginChanged, this, &SettingsView::syncLogin);
    // Both calls bring the view in line with a model set up before the view existed; changes after
    // that arrive through the signals.
    showPage();
    syncLogin();
}

SettingsView::~SettingsView() = default;

bool SettingsView::open(const QString &url)
{
    // StrictMode refuses a malformed address instead of repairing it, so surrounding blanks are
    // trimmed first.
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    if (!address.isValid())
        return false;
    // Text without a scheme can still parse as a valid relative URL; its empty scheme fails this
    // test. QUrl keeps schemes in lower case, so capitals in the input do not matter.
    const QString scheme = address.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto"))
        return false;
    // A mailto address has no host, so only the web schemes are held to this.
    if (scheme != QLatin1String("mailto") && address.host().isEmpty())
        return false;
    return QDesktopServices::openUrl(address);
}

void SettingsView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::canvas());
}

void SettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window opens with the keyboard on the page shown, as the rows are
    // what it moves through first.
    if (QWidget *focused = window()->focusWidget(); focused && focused != this && isAncestorOf(focused))
        return;
    // At most one row is checked, because showPage() compares titles. For a title not in the table
    // none is, and the focus stays where it was.
    for (PageRow *row : std::as_const(d->rows)) {
        if (row->isChecked()) {
            row->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void SettingsView::showPage()
{
    const QString title = m_model.settingsPage();
    // False for the constructor's call, so the first page appears at once and only later changes
    // fade in.
    const bool changing = d->shownTitle.has_value();
    d->shownTitle = title;
    // Cleared before the new body is built, so a message the builder reports while it runs stays
    // visible.
    setStatus({});

    for (PageRow *button : std::as_const(d->rows)) {
        const bool selected = button->title() == title;
        button->setButtonStyle(SidebarRowStyle{selected});
        button->setShown(selected);
    }
    // The heading shows the title as the model has it. With one not in the table, no row is
    // selected, the subtitle is the version line and the body is About's, yet the links stay
    // hidden.
    d->title->setText(title);
    d->subtitle->setText(SettingsPages::subtitle(title));
    d->links->setVisible(SettingsPages::showsLinks(title));

    // A new title is a new page: its state starts afresh.
    delete d->body;
    // The context lives only for this call, so a body that reports later needs its own copy of
    // `report`.
    const SettingsPageContext context{m_model, [this](const QString &status) { setStatus(status); }};
    d->body = SettingsPages::build(title, context, d->column);
    if (d->body) {
        d->columnLayout->insertWidget(1, d->body);
        // A child made under a parent that is already visible starts hidden.
        d->body->show();
    }
    d->pageScroller->verticalScrollBar()->setValue(0);

    if (!changing || Palette::reduceMotion())
        return;
    // Installing an effect deletes the one before it, together with the animation that is its
    // child, so a quick second page change simply starts the fade afresh.
    auto *fade = new QGraphicsOpacityEffect(d->column);
    fade->setOpacity(0);
    d->column->setGraphicsEffect(fade);
    auto *animation = new QPropertyAnimation(fade, "opacity", fade);
    animation->setDuration(fadeMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // Taking the effect off lets the column paint directly again. The comparison leaves alone an
    // effect installed since.
    connect(animation, &QPropertyAnimation::finished, d->column, [column = d->column, fade] {
        if (column->graphicsEffect() == fade)
            column->setGraphicsEffect(nullptr);
    });
    animation->start();
}

void SettingsView::setStatus(const QString &status)
{
    d->statusText = status;
    d->status->setText(statusMessage(status));
    // A hidden label takes no room in the layout, so without a message the page reaches down to
    // the window's edge.
    d->status->setVisible(!status.isEmpty());
}

void SettingsView::syncLogin()
{
    if (!m_model.showLogin()) {
        if (QDialog *login = d->login) {
            // Cleared before close(), which emits finished at once; the handler below then finds
            // that this dialog is no longer the current one.
            d->login = nullptr;
            login->close();
        }
        return;
    }
    // The login view comes from the accounts layer; until one is
    // registered there is nothing to show.
    const LoginViewBuilder &builder = SettingsPages::loginView();
    if (d->login || !builder)
        return;
    auto *dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    if (QWidget *content = builder(m_model, dialog))
        layout->addWidget(content);
    // Runs for both ways of closing. After close() above, showLogin is already off and nothing is
    // written. When the user closes the dialog, the write leads back to syncLogin(), which finds
    // no dialog and returns.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (d->login == dialog)
            d->login = nullptr;
        if (m_model.showLogin())
            m_model.setShowLogin(false);
    });
    d->login = dialog;
    // open() returns at once, unlike exec(), so the code that changed the model is not held up
    // while the user logs in.
    dialog->open();
}

#include "settingsview.moc"
