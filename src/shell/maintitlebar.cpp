/*
 * Builds the window's title band and keeps it current: pin, navigation, stubborn-word strip, exam
 * countdown, account pill, settings and brand. buildRow creates the widgets once; clicks go to the
 * model or the preferences, and their change signals lead to refresh or refreshCountdown, which
 * read the state again instead of taking it from the signal. The TitlebarRules functions decide
 * texts, colours and geometry without touching the widgets. The countdown also renews itself
 * through the model's scheduler; m_tick holds the pending handle and is zero when there is none.
 * The model must outlive the bar, whose destructor still uses it.
 */
#include "shell/maintitlebar.h"

#include "base/preferences.h"
#include "model/appmodel.h"
#include "ui/kit/icons.h"
#include "ui/kit/owlimage.h"
#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"
#include "shell/mainbuttons.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace {

// 13-pixel symbols; ours keep a margin inside their square.
constexpr qreal symbolSize = 16;
constexpr int buttonHeight = 28;
constexpr auto countdownTick = std::chrono::seconds(30);

int buttonWidth(bool compact)
{
    return compact ? 25 : 29;
}

QColor countdownRed(qreal alpha = 1)
{
    // Asked on each call, so the next repaint after a change of appearance uses the matching red.
    QColor red = TitlebarRules::countdownColor(Palette::appearance());
    red.setAlphaF(float(alpha));
    return red;
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Room that neither draws nor takes clicks, so they reach what lies below.
QWidget *clearSpace(QWidget *parent)
{
    auto *space = new QWidget(parent);
    space->setAttribute(Qt::WA_TransparentForMouseEvents);
    return space;
}

// The icon buttons of the band: a symbol in a frame that is clickable all
// over, labelled for the tooltip and for screen readers alike.
PlainButton *titleButton(const QString &symbol, const QString &label, QWidget *parent)
{
    auto *button = new PlainButton(parent);
    button->setSymbolName(symbol, symbolSize);
    button->setToolTip(label);
    button->setAccessibleName(label);
    return button;
}

// Keep the window on top: a pin over a washed circle while it is on (or has
// the keyboard focus). Checkable, so screen readers hear its state.
class PinButton final : public QAbstractButton
{
public:
    explicit PinButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
        noFocusRing(this);
        setToolTip(QStringLiteral("窗口置顶"));
        setAccessibleName(QStringLiteral("窗口置顶"));
        Palette::watch(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        QRectF circle(0, 0, 24, 24);
        circle.moveCenter(QRectF(rect()).center());
        // Focus shows only once the keyboard has moved it, not when the
        // window hands its first focus here on opening.
        if (on || showsKeyboardFocus(this)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Palette::wash());
            painter.drawEllipse(circle);
        }
        // Set after the circle is drawn, so a press dims the symbol while the wash keeps its
        // strength.
        if (isDown())
            painter.setOpacity(0.65);
        QRectF symbol(0, 0, symbolSize, symbolSize);
        symbol.moveCenter(circle.center());
        Icons::paint(painter, on ? QStringLiteral("pin.fill") : QStringLiteral("pin"), symbol,
                     on ? Palette::deep() : Palette::ink());
    }

    void focusInEvent(QFocusEvent *event) override
    {
        QAbstractButton::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QAbstractButton::focusOutEvent(event);
        update();
    }
};

// "顽固": a small capsule tag that opens the stubborn-word list.
class TagButton final : public QAbstractButton
{
public:
    explicit TagButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(QStringLiteral("顽固"));
        setAccessibleName(text());
        setFont(pixelFont(font(), 10.5, QFont::Bold));
        setFocusPolicy(Qt::TabFocus);
        noFocusRing(this);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        Palette::watch(this);
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // toSize rounds to the nearest pixel, and the extra 1 makes up for a rounding down: a text
        // 21.4 wide gives 21.4 + 14 + 1 = 36.4, thus 36, still more than the 35.4 it needs.
        return QSizeF(metrics.horizontalAdvance(text()) + 2 * paddingX + 1, metrics.height() + 2 * paddingY).toSize();
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown())
            painter.setOpacity(0.65);
        // A radius of half the height gives fully round ends at whatever height the font leads to.
        const QRectF bounds(rect());
        paintRoundedPanel(painter, bounds, bounds.height() / 2, Palette::paper(), withAlpha(Palette::accent(), 0.32),
                          border);
        painter.setPen(Palette::deep());
        painter.drawText(bounds, Qt::AlignCenter | Qt::TextSingleLine, text());
        if (showsKeyboardFocus(this))
            paintFocusRing(painter, bounds, bounds.height() / 2);
    }

private:
    static constexpr qreal paddingX = 7;
    static constexpr qreal paddingY = 2.5;
    static constexpr qreal border = 0.75;
};

// The strip's rounded, washed background.
class StubbornStrip final : public QWidget
{
public:
    explicit StubbornStrip(QWidget *parent)
        : QWidget(parent)
    {
        Palette::watch(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintRoundedPanel(painter, QRectF(rect()), 9, Palette::wash(), withAlpha(Palette::accent(), 0.24), 0.75);
    }
};

// The exam countdown: plain text in a red capsule.
class CountdownLabel final : public QLabel
{
public:
    explicit CountdownLabel(QWidget *parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setFont(pixelFont(font(), 11.5, QFont::DemiBold));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // Changes the padding alone. The shorter wording comes from countdownText, so refreshCountdown
    // has to set both.
    void setCompact(bool compact)
    {
        m_compact = compact;
        updateGeometry();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        const qreal paddingX = m_compact ? 8 : 9;
        const qreal paddingY = m_compact ? 3.5 : 4;
        // Rounded up so that the capsule does not cut the text: one 70.2 wide needs 70.2 + 18 =
        // 88.2 and gets 89 pixels, or 87 when compact (86.2).
        return QSizeF(std::ceil(metrics.horizontalAdvance(text()) + 2 * paddingX),
                      std::ceil(metrics.height() + 2 * paddingY))
            .toSize();
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Replaces QLabel's own drawing; the base class is left to hold the text.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        paintRoundedPanel(painter, bounds, bounds.height() / 2, countdownRed(0.11), countdownRed(0.28), 0.8);
        painter.setPen(countdownRed());
        painter.drawText(bounds, Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    bool m_compact = false;
};

// The account pill: the status dot, then the account's name.
class AccountPill final : public DecoratedButton
{
public:
    explicit AccountPill(QWidget *parent)
        : DecoratedButton(PillButtonStyle{true}, parent)
    {
        setLabelPainter([this](QPainter &painter, const QRectF &content, const ChromeLook &) {
            // The name takes its natural width plus one pixel, up to maxName. A name 200 pixels
            // wide is held to 132, so dot, gap and name come to 7 + 6 + 132 = 145, or 121 when
            // compact. The function given to setLabelWidth below repeats this sum, and the two
            // must change together or the label no longer fits the room asked for it.
            const qreal nameWidth = std::min(painter.fontMetrics().horizontalAdvance(m_name) + 1.0, maxName());
            const qreal labelWidth = dot + spacing + nameWidth;
            const qreal left = content.center().x() - labelWidth / 2;
            // The dot needs a pen and brush of its own; restoring gives the name the pen the
            // painter came with.
            painter.save();
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_dotColor);
            painter.drawEllipse(QRectF(left, content.center().y() - dot / 2, dot, dot));
            painter.restore();
            const QString shown = painter.fontMetrics().elidedText(m_name, Qt::ElideRight, int(nameWidth));
            painter.drawText(QRectF(left + dot + spacing, content.top(), nameWidth, content.height()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        });
        setLabelWidth([this](const QFont &labelFont) {
            const qreal name = std::min(QFontMetricsF(labelFont).horizontalAdvance(m_name) + 1.0, maxName());
            return int(std::ceil(dot + spacing + name));
        });
    }

    // The label functions read these members when they run, so storing the values is enough for
    // them. The wanted width follows the name, which is why the layout is told as well: a repaint
    // alone would keep the old size.
    void setAccount(const QString &name, const QColor &dotColor)
    {
        m_name = name;
        m_dotColor = dotColor;
        setAccessibleName(name);
        updateGeometry();
        update();
    }
    QColor dotColor() const { return m_dotColor; }

    void setCompact(bool compact)
    {
        m_compact = compact;
        updateGeometry();
        update();
    }

private:
    qreal maxName() const { return m_compact ? 108 : 132; }

    static constexpr qreal dot = 7;
    static constexpr qreal spacing = 6;
    QString m_name;
    QColor m_dotColor;
    bool m_compact = false;
};

// The logo and the wordmark: one element for screen readers, named with
// both lines of the wordmark; the owl is decoration.
class BrandMark final : public QWidget
{
    Q_OBJECT
public:
    explicit BrandMark(QWidget *parent) : QWidget(parent)
    {
        // The static's initializer runs once per process, so the factory is installed a single
        // time however many brands are created.
        static const bool installed = [] {
            QAccessible::installFactory(&BrandMark::accessibleFactory);
            return true;
        }();
        Q_UNUSED(installed);
    }

private:
    // Reports no children by count, index or position, so a screen reader does not step into the
    // logo and the two labels and read the wordmark twice.
    class Accessible final : public QAccessibleWidget
    {
    public:
        explicit Accessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}

        int childCount() const override { return 0; }
        QAccessibleInterface *child(int) const override { return nullptr; }
        int indexOfChild(const QAccessibleInterface *) const override { return -1; }
        QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    };

    static QAccessibleInterface *accessibleFactory(const QString &, QObject *object)
    {
        // The exact class is compared, and null for anything else lets Qt go on to its other
        // factories. This relies on Q_OBJECT in BrandMark: without it staticMetaObject would be
        // QWidget's, and plain widgets would match too.
        if (object && object->metaObject() == &BrandMark::staticMetaObject)
            return new Accessible(static_cast<QWidget *>(object));
        return nullptr;
    }
};

} // namespace

namespace TitlebarRules {

// Centres a row of at most 30 pixels on `center`, measured from the band's top, and keeps the band
// at least 36 high. A center of 14 gives a row of 28 with no padding in a band of 36; a center of
// 26 gives a row of 30, padding of 26 - 15 = 11 and a band of 55. At zero or below the row has
// height 0, and the band stays at 36.
BandGeometry band(double center)
{
    const double rowHeight = std::min(2 * center, 30.0);
    BandGeometry geometry;
    geometry.rowHeight = int(std::lround(std::max(0.0, rowHeight)));
    geometry.topPadding = int(std::lround(std::max(0.0, center - rowHeight / 2)));
    geometry.bandHeight = int(std::lround(std::max(2 * center + 3, 36.0)));
    return geometry;
}

qint64 countdownDays(QDate today, QDate examDay)
{
    if (!today.isValid() || !examDay.isValid())
        return 0;
    // An exam day already past would count negative; it shows as 0, the same as the day itself.
    return std::max<qint64>(0, today.daysTo(examDay));
}

qint64 countdownDays(const QDateTime &now, const QDateTime &examDate)
{
    if (!now.isValid() || !examDate.isValid())
        return 0;
    // Counts calendar days, not spans of 24 hours: from 23:50 to 08:00 the next morning is 1 day.
    // Both moments go to local time first, so that the day changes at the user's own midnight.
    return countdownDays(now.toLocalTime().date(), examDate.toLocalTime().date());
}

// A blank name becomes the general word for an exam, so the sentences built around it do not lose
// their subject.
QString examName(const QString &stored)
{
    const QString name = stored.trimmed();
    return name.isEmpty() ? QStringLiteral("考试") : name;
}

QString shortExamName(const QString &name, bool compact)
{
    // The limit counts graphemes, and the cut uses the same unit, so a character made of several
    // code units is not split. When compact, a name of 5 stays whole and one of 6 becomes its
    // first 5 followed by "…".
    const qsizetype limit = compact ? 5 : 12;
    if (graphemeCount(name) <= limit)
        return name;
    return leftGraphemes(name, limit) + QStringLiteral("…");
}

// For "考研" and 30 days the compact form is "考研 30天" and the full one "距 考研 还有 30 天".
QString countdownText(const QString &name, qint64 days, bool compact)
{
    const QString shown = shortExamName(name, compact);
    if (compact)
        return shown + QLatin1Char(' ') + QString::number(days) + QStringLiteral("天");
    return QStringLiteral("距 ") + shown + QStringLiteral(" 还有 ") + QString::number(days) + QStringLiteral(" 天");
}

// Takes the name uncut, so hovering shows what shortExamName left out of the capsule.
QString countdownToolTip(const QString &name, qint64 days)
{
    return QStringLiteral("距 ") + name + QStringLiteral(" 还有") + QString::number(days) + QStringLiteral("天");
}

// A need to log in again outranks `loggedIn`: the active account then shows amber even while the
// session counts as logged in. The search ends at the active account, so the state of other
// accounts has no effect, and when it is not in the list `loggedIn` alone decides.
AccountDot accountDot(const QList<SavedAccount> &accounts, const QString &activeAccountID, bool loggedIn)
{
    for (const SavedAccount &account : accounts) {
        if (account.id == activeAccountID) {
            if (account.needsLogin)
                return AccountDot::Amber;
            break;
        }
    }
    return loggedIn ? AccountDot::Green : AccountDot::Muted;
}

QColor countdownColor(Appearance appearance)
{
    return appearance == Appearance::Dark ? QColor::fromRgbF(0.98f, 0.47f, 0.55f) : QColor::fromRgbF(0.78f, 0.14f, 0.25f);
}

QColor accountDotColor(AccountDot dot)
{
    switch (dot) {
    case AccountDot::Amber:
        return QColor::fromRgbF(0.96f, 0.62f, 0.04f);
    case AccountDot::Green:
        return QColor::fromRgbF(0.09f, 0.72f, 0.47f);
    case AccountDot::Muted:
        // Muted leaves the switch for the return below. Without a default label, a compiler that
        // checks enum switches can point out a newly added state.
        break;
    }
    return withAlpha(Palette::muted(), 0.7);
}

QString stubbornListLabel(const StubbornListState &state)
{
    // Without a current word stubbornWordTitle already shows this note in the strip, so the list
    // button keeps a count and the message is not shown twice.
    if (state.loading && !state.current.isEmpty())
        return QStringLiteral("刷新中…");
    // An installed snapshot supplies the count until the user is logged in and a fetch has been
    // made. With 120 snapshot words and an account total of 80, the label says 120 before the
    // fetch and 80 after it.
    if (state.snapshotInstalled && !(state.loggedIn && state.fetched))
        return QStringLiteral("全部 ") + QString::number(state.snapshotWords);
    if (state.loggedIn)
        return QStringLiteral("全部 ") + QString::number(state.total);
    return QStringLiteral("全部");
}

QString stubbornWordTitle(const QString &current, bool loading)
{
    if (!current.isEmpty())
        return current;
    return loading ? QStringLiteral("刷新中…") : QStringLiteral("顽固单词");
}

} // namespace TitlebarRules

MainTitlebar::MainTitlebar(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    // Has to come first, because both refreshes below write to the widgets it creates.
    buildRow();

    Preferences &preferences = model.preferences();
    // One list can hold these signals only because their pointers have the same type; a signal
    // with other arguments needs a connect of its own. refresh reads everything again, so their
    // order of arrival does not matter.
    for (auto signal : {&AppModel::titlebarChanged, &AppModel::canGoBackChanged, &AppModel::canGoForwardChanged,
                        &AppModel::accountsChanged, &AppModel::activeAccountIDChanged, &AppModel::loggedInChanged,
                        &AppModel::accountStatusChanged, &AppModel::stubbornOrderChanged,
                        &AppModel::stubbornIndexChanged, &AppModel::stubbornWordsChanged,
                        &AppModel::stubbornTotalChanged, &AppModel::stubbornLoadingChanged})
        connect(&model, signal, this, &MainTitlebar::refresh);
    connect(&preferences, &Preferences::alwaysOnTopChanged, this, &MainTitlebar::refresh);
    connect(&preferences, &Preferences::stubbornSortChanged, this, &MainTitlebar::refresh);
    connect(&preferences, &Preferences::showCountdownChanged, this, &MainTitlebar::refreshCountdown);
    connect(&preferences, &Preferences::examNameChanged, this, &MainTitlebar::refreshCountdown);
    connect(&preferences, &Preferences::examDateChanged, this, &MainTitlebar::refreshCountdown);

    Palette::watch(this);
    // Signals report later changes only, so the starting state is filled in here.
    refresh();
    refreshCountdown();
}

MainTitlebar::~MainTitlebar()
{
    // The scheduled function captures `this` and must not stay pending once the bar is gone.
    if (m_tick)
        m_model.scheduler().cancel(m_tick);
}

void MainTitlebar::buildRow()
{
    // The row is not in a layout of the bar: refreshGeometry places it by hand, since its top
    // depends on the center given in the titlebar metrics.
    m_row = new QWidget(this);
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);

    m_leading = clearSpace(m_row);
    m_rowLayout->addWidget(m_leading);

    auto *pin = new PinButton(m_row);
    connect(pin, &QAbstractButton::clicked, this, [this] {
        Preferences &preferences = m_model.preferences();
        preferences.setAlwaysOnTop(!preferences.alwaysOnTop());
        // The hook is optional and may be unset. It runs after the preference is stored, so it can
        // read the new value.
        if (m_model.applySystemPreferences)
            m_model.applySystemPreferences();
        // The click has already flipped the checkable button by itself; refresh sets the check
        // from the preference again, which therefore has the last word.
        refresh();
    });
    m_pin = pin;
    m_rowLayout->addWidget(pin);

    m_nav = new QWidget(m_row);
    auto *nav = new QHBoxLayout(m_nav);
    nav->setContentsMargins(0, 0, 0, 0);
    nav->setSpacing(0);
    m_back = titleButton(QStringLiteral("chevron.left"), QStringLiteral("后退"), m_nav);
    connect(m_back, &QAbstractButton::clicked, this, [this] { m_model.move(-1); });
    m_forward = titleButton(QStringLiteral("chevron.right"), QStringLiteral("前进"), m_nav);
    connect(m_forward, &QAbstractButton::clicked, this, [this] { m_model.move(1); });
    nav->addWidget(m_back);
    nav->addWidget(m_forward);
    m_rowLayout->addWidget(m_nav);

    m_strip = new StubbornStrip(m_row);
    m_strip->setFixedHeight(29);
    m_stripLayout = new QHBoxLayout(m_strip);
    m_stripLayout->setContentsMargins(8, 0, 2, 0);
    m_tag = new TagButton(m_strip);
    connect(m_tag, &QAbstractButton::clicked, this, [this] { m_model.setSheet(AppSheet::stubborn); });
    m_stripLayout->addWidget(m_tag);
    auto *word = new PlainButton(m_strip);
    word->setColor([] { return Palette::ink(); });
    word->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(word, &QAbstractButton::clicked, this, [this] {
        // Read at the time of the click, so the lookup goes to the word current then. Without one
        // the click opens the list instead.
        const QString current = m_model.stubbornCurrent();
        if (current.isEmpty())
            m_model.setSheet(AppSheet::stubborn);
        else
            m_model.lookup(current, true, false, false, false);
    });
    m_word = word;
    m_stripLayout->addWidget(word, 1);
    auto *list = new PlainButton(m_strip);
    list->setTextFont(11.5, QFont::DemiBold);
    list->setColor([] { return Palette::deep(); });
    list->setToolTip(QStringLiteral("查看全部顽固单词"));
    list->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    connect(list, &QAbstractButton::clicked, this, [this] { m_model.setSheet(AppSheet::stubborn); });
    m_list = list;
    m_stripLayout->addWidget(list);
    m_next = titleButton(QStringLiteral("arrow.right"), QStringLiteral("下一个顽固单词"), m_strip);
    connect(m_next, &QAbstractButton::clicked, this, [this] { m_model.nextStubborn(); });
    m_stripLayout->addWidget(m_next);
    // With a stretch of 1 against 0 for the clear space after it, the strip takes spare width
    // first, up to the maximum set in refresh. The clear space then takes the rest and pushes the
    // countdown and the account to the right.
    m_rowLayout->addWidget(m_strip, 1);

    QWidget *flexible = clearSpace(m_row);
    flexible->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    flexible->setMinimumWidth(0);
    m_rowLayout->addWidget(flexible, 0);

    m_countdown = new CountdownLabel(m_row);
    m_rowLayout->addWidget(m_countdown);

    m_trailing = new QWidget(m_row);
    m_trailingLayout = new QHBoxLayout(m_trailing);
    m_trailingLayout->setContentsMargins(0, 0, 0, 0);
    auto *account = new AccountPill(m_trailing);
    account->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(account, &QAbstractButton::clicked, this, [this] {
        m_model.setSettingsPage(QStringLiteral("墨墨账号"));
        m_model.setSheet(AppSheet::settings);
    });
    m_account = account;
    m_trailingLayout->addWidget(account);
    m_settings = titleButton(QStringLiteral("gearshape"), QStringLiteral("设置"), m_trailing);
    connect(m_settings, &QAbstractButton::clicked, this, [this] { m_model.setSheet(AppSheet::settings); });
    m_trailingLayout->addWidget(m_settings);
    m_rowLayout->addWidget(m_trailing);

    auto *brand = new BrandMark(m_row);
    brand->setAccessibleName(QStringLiteral("奎薇查词 Quivera"));
    auto *brandLayout = new QHBoxLayout(brand);
    brandLayout->setContentsMargins(0, 0, 0, 0);
    brandLayout->setSpacing(7);
    auto *logo = new OwlImage(brand);
    logo->setFixedSize(28, 28);
    brandLayout->addWidget(logo);
    m_wordmark = new QWidget(brand);
    auto *wordmark = new QVBoxLayout(m_wordmark);
    wordmark->setContentsMargins(0, 0, 0, 0);
    wordmark->setSpacing(1);
    auto *name = new QLabel(QStringLiteral("奎薇查词"), m_wordmark);
    name->setFont(pixelFont(name->font(), 13.5, QFont::Bold));
    tintText(name, &Palette::ink);
    auto *latin = new QLabel(QStringLiteral("Quivera"), m_wordmark);
    latin->setFont(pixelFont(latin->font(), 9, QFont::Medium));
    tintText(latin, &Palette::muted);
    wordmark->addWidget(name);
    wordmark->addWidget(latin);
    brandLayout->addWidget(m_wordmark);
    brand->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_rowLayout->addWidget(brand);

    // Each item added above is a widget, which is why gaps are clear widgets too: for a spacer or
    // a nested layout widget() would return null. The loop must stay after the last addWidget, or
    // later items would miss the alignment.
    for (int i = 0; i < m_rowLayout->count(); ++i)
        m_rowLayout->setAlignment(m_rowLayout->itemAt(i)->widget(), Qt::AlignVCenter);
}

void MainTitlebar::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    // Stored before the two calls, which read it. Both are needed, because refresh leaves the
    // countdown alone.
    m_compact = compact;
    refresh();
    refreshCountdown();
}

void MainTitlebar::refresh()
{
    const TitlebarMetrics metrics = m_model.titlebar();
    const Preferences &preferences = m_model.preferences();
    const int width = buttonWidth(m_compact);
    const int spacing = m_compact ? 5 : 8;

    m_rowLayout->setSpacing(spacing);
    m_rowLayout->setContentsMargins(0, 0, m_compact ? 10 : 14, 0);
    // The metrics may give a fraction or a negative number, while a fixed width must be a whole
    // number from 0 up.
    m_leading->setFixedWidth(int(std::lround(std::max(0.0, metrics.leading))));

    m_pin->setVisible(!metrics.isFullScreen);
    m_pin->setFixedSize(width, buttonHeight);
    // setChecked does not emit clicked, so copying the preference here does not set off the pin's
    // handler and toggle it back.
    m_pin->setChecked(preferences.alwaysOnTop());
    m_pin->update();
    // All four come from titleButton and so are PlainButtons, which the unchecked cast relies on.
    // The tag, a different class, must not join this list.
    for (QAbstractButton *button : {m_back, m_forward, m_next, m_settings})
        static_cast<PlainButton *>(button)->setFrame(QSize(width, buttonHeight));
    m_back->setEnabled(m_model.canGoBack());
    m_forward->setEnabled(m_model.canGoForward());

    // The stubborn-word strip.
    const QString current = m_model.stubbornCurrent();
    const bool loading = m_model.stubbornLoading();
    m_stripLayout->setSpacing(spacing);
    m_strip->setMinimumWidth(190);
    m_strip->setMaximumWidth(m_compact ? 320 : 440);
    // Without a current word the title itself falls back to "顽固单词" or the loading note, so the tag
    // beside it would add nothing.
    m_tag->setVisible(!m_compact && !current.isEmpty());
    auto *word = static_cast<PlainButton *>(m_word);
    word->setText(TitlebarRules::stubbornWordTitle(current, loading));
    word->setTextFont(current.isEmpty() ? 12 : 14.5, QFont::Bold);
    word->setToolTip(current.isEmpty() ? QStringLiteral("顽固单词") : current);
    word->setAccessibleName(word->text());
    TitlebarRules::StubbornListState list;
    list.loading = loading;
    list.current = current;
    // Only the presence of a snapshot, and of a fetch below, is asked; an installed snapshot with
    // no words still counts as installed.
    list.snapshotInstalled = m_model.stubbornSnapshot().has_value();
    list.snapshotWords = m_model.stubbornWords().size();
    list.loggedIn = m_model.loggedIn();
    list.fetched = m_model.lastStubbornFetch().has_value();
    list.total = m_model.stubbornTotal();
    m_list->setText(TitlebarRules::stubbornListLabel(list));
    m_list->setAccessibleName(m_list->text());
    m_list->updateGeometry();
    auto *next = static_cast<PlainButton *>(m_next);
    // The symbol hints at the order: shuffle for the random sort, an arrow for every other value.
    next->setSymbolName(preferences.stubbornSort() == u"random" ? QStringLiteral("shuffle") : QStringLiteral("arrow.right"),
                        symbolSize);
    next->setFrame(QSize(width, buttonHeight));
    // With fewer than two words there is no other word to step to.
    next->setEnabled(m_model.stubbornOrder().size() >= 2);

    // The account pill.
    m_trailingLayout->setSpacing(spacing);
    auto *account = static_cast<AccountPill *>(m_account);
    account->setCompact(m_compact);
    const auto dot = TitlebarRules::accountDot(m_model.accounts(), m_model.activeAccountID(), m_model.loggedIn());
    account->setAccount(m_model.titleAccount(), TitlebarRules::accountDotColor(dot));
    account->setToolTip(m_model.titleAccount() + QStringLiteral(" · ") + m_model.accountStatus());

    m_wordmark->setVisible(!m_compact);
    // titlebarChanged also arrives here, and a new center moves the row and changes the band's
    // height.
    refreshGeometry();
    update();
}

void MainTitlebar::refreshCountdown()
{
    const Preferences &preferences = m_model.preferences();
    if (!preferences.showCountdown()) {
        m_countdown->hide();
        if (m_tick) {
            m_model.scheduler().cancel(m_tick);
            // The handle must return to zero; otherwise showing the countdown again would find it
            // set and start no timer.
            m_tick = 0;
        }
        return;
    }
    const QString name = TitlebarRules::examName(preferences.examName());
    // The time comes from the scheduler that also runs the tick, so the count and its renewal go
    // by one clock.
    const qint64 days = TitlebarRules::countdownDays(m_model.scheduler().now(), preferences.examDate());
    auto *countdown = static_cast<CountdownLabel *>(m_countdown);
    countdown->setCompact(m_compact);
    countdown->setText(TitlebarRules::countdownText(name, days, m_compact));
    countdown->setToolTip(TitlebarRules::countdownToolTip(name, days));
    countdown->setAccessibleName(countdown->text());
    countdown->show();
    // Preference changes come through here while a tick is still pending. The test keeps a single
    // chain of ticks instead of starting another with each change.
    if (!m_tick)
        scheduleTick();
}

// The day count turns over within half a minute of midnight.
void MainTitlebar::scheduleTick()
{
    m_tick = m_model.scheduler().after(countdownTick, [this] {
        // This tick is spent. Clearing the handle first is what lets refreshCountdown schedule the
        // next one; cleared afterwards, it would lose the new handle. With the countdown switched
        // off nothing is scheduled and the chain ends.
        m_tick = 0;
        refreshCountdown();
    });
}

// Runs on refresh for a new center and on each resize for a new width, as no layout sizes m_row.
// Setting a height the bar already has changes nothing, so the call from resizeEvent does not go
// round in circles.
void MainTitlebar::refreshGeometry()
{
    const TitlebarRules::BandGeometry geometry = TitlebarRules::band(m_model.titlebar().center);
    setFixedHeight(geometry.bandHeight);
    m_row->setGeometry(0, geometry.topPadding, width(), geometry.rowHeight);
    updateGeometry();
}

QSize MainTitlebar::sizeHint() const
{
    // The height uses the same rule as refreshGeometry, so the hint agrees with the fixed height
    // set there.
    return {m_row->sizeHint().width(), TitlebarRules::band(m_model.titlebar().center).bandHeight};
}

void MainTitlebar::resizeEvent(QResizeEvent *)
{
    refreshGeometry();
}

void MainTitlebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Covers the whole band, including the parts above and below the row.
    painter.fillRect(rect(), Palette::chrome());
}

#include "maintitlebar.moc"
