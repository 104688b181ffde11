#include "shell/mainview.h"

#include "base/records.h"
#include "model/appmodel.h"
#include "settings/touroverlay.h"
#include "ui/kit/palette.h"
#include "shell/maintitlebar.h"
#include "shell/sheethost.h"
#include "shell/sidebar.h"
#include "ui/pages/chinesepage.h"
#include "ui/pages/linkhandler.h"
#include "ui/pages/translationpage.h"
#include "ui/pages/wordpage.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int sidebarWidth = 264;
constexpr int compactSidebarWidth = 220;
constexpr int pageInset = 16;
constexpr int compactPageInset = 12;
constexpr int statusBarHeight = 27;
constexpr int statusBarInset = 18;
constexpr int captionPixelSize = 11;
constexpr int pageFadeMs = 320;
// How long a lookup from the word page may run before the page shows that it
// is waiting: a reply within it replaces the previous word at once.
constexpr int loadingDelayMs = 150;

// A one-pixel rule in the border colour.
class Divider final : public QWidget
{
public:
    Divider(Qt::Orientation orientation, QWidget *parent) : QWidget(parent)
    {
        if (orientation == Qt::Horizontal)
            setFixedHeight(1);
        else
            setFixedWidth(1);
        Palette::watch(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::border());
    }
};

// One line of caption text, cut at the tail when it does not fit. A label,
// so screen readers read it as text, whole.
class CaptionLabel final : public QLabel
{
public:
    // An eliding label gives way to its neighbours; the other keeps its
    // whole text.
    CaptionLabel(bool elides, QWidget *parent) : QLabel(parent), m_elides(elides)
    {
        setTextFormat(Qt::PlainText);
        QFont font = this->font();
        font.setPixelSize(captionPixelSize);
        setFont(font);
        setSizePolicy(elides ? QSizePolicy::Ignored : QSizePolicy::Fixed, QSizePolicy::Preferred);
        Palette::watch(this);
    }

    QString text() const { return m_text; }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        QLabel::setText(text);
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        // Advances are rounded; a pixel more keeps the eliding from biting.
        return {fontMetrics().horizontalAdvance(m_text) + 1, fontMetrics().height()};
    }
    QSize minimumSizeHint() const override { return m_elides ? QSize(0, fontMetrics().height()) : sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(Palette::muted());
        const QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    }

private:
    bool m_elides;
    QString m_text;
};

// The strip along the bottom: the status line and the dictionary summary.
class StatusBar final : public QWidget
{
public:
    explicit StatusBar(QWidget *parent) : QWidget(parent), status(new CaptionLabel(true, this)), summary(new CaptionLabel(false, this))
    {
        setFixedHeight(statusBarHeight);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(statusBarInset, 0, statusBarInset, 0);
        layout->setSpacing(12);
        layout->addWidget(status, 1);
        layout->addWidget(summary);
        Palette::watch(this);
    }

    CaptionLabel *status;
    CaptionLabel *summary;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::chrome());
    }
};

// A still of the page being replaced, fading out over the new one.
class FadingStill final : public QWidget
{
public:
    FadingStill(const QPixmap &still, QWidget *parent) : QWidget(parent), m_still(still)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setOpacity(qreal opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(0, 0, m_still);
    }

private:
    QPixmap m_still;
    qreal m_opacity = 1;
};

// Holds the one page shown, inset from its edges. A new page replaces the
// old widget, which fades out over it unless motion is reduced.
class PageArea final : public QWidget
{
public:
    explicit PageArea(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
    {
        m_layout->setSpacing(0);
        setInset(pageInset);
    }

    QWidget *page() const { return m_page; }

    void setInset(int inset) { m_layout->setContentsMargins(inset, inset, inset, inset); }

    void setPage(QWidget *page)
    {
        QWidget *old = m_page;
        delete m_still;
        if (old && isVisible() && !Palette::reduceMotion())
            fadeOut(old);
        if (old) {
            // The old page may be the one whose click changed the page.
            old->hide();
            m_layout->removeWidget(old);
            old->deleteLater();
        }
        m_page = page;
        m_layout->addWidget(page);
        page->show();
        if (m_still)
            m_still->raise();
    }

private:
    void fadeOut(QWidget *old)
    {
        auto *still = new FadingStill(old->grab(), this);
        still->setGeometry(old->geometry());
        still->show();
        m_still = still;
        auto *fade = new QVariantAnimation(still);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        fade->setDuration(pageFadeMs);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        connect(fade, &QVariantAnimation::valueChanged, still,
                [still](const QVariant &value) { still->setOpacity(value.toReal()); });
        connect(fade, &QVariantAnimation::finished, still, &QObject::deleteLater);
        fade->start();
    }

    QVBoxLayout *m_layout;
    QPointer<QWidget> m_page;
    QPointer<FadingStill> m_still;
};

// The whole content under the tour overlay. While a tour step shows, it
// tells accessibility clients it is invisible and has no children, so
// screen readers find only the overlay; Qt Widgets has no switch for that,
// hence an accessible interface of its own.
class MainViewContent final : public QWidget
{
    Q_OBJECT
public:
    explicit MainViewContent(QWidget *parent) : QWidget(parent)
    {
        static const bool installed = [] {
            QAccessible::installFactory(&MainViewContent::accessibleFactory);
            return true;
        }();
        Q_UNUSED(installed);
    }

    void setHiddenFromAccessibility(bool hidden)
    {
        if (hidden == m_hidden)
            return;
        m_hidden = hidden;
        QAccessible::State changed;
        changed.invisible = true;
        QAccessibleStateChangeEvent stateEvent(this, changed);
        QAccessible::updateAccessibility(&stateEvent);
        QAccessibleEvent event(this, hidden ? QAccessible::ObjectHide : QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&event);
    }

private:
    class Accessible final : public QAccessibleWidget
    {
    public:
        explicit Accessible(MainViewContent *content) : QAccessibleWidget(content, QAccessible::Grouping) {}

        int childCount() const override { return hidden() ? 0 : QAccessibleWidget::childCount(); }
        QAccessibleInterface *child(int index) const override
        {
            return hidden() ? nullptr : QAccessibleWidget::child(index);
        }
        int indexOfChild(const QAccessibleInterface *child) const override
        {
            return hidden() ? -1 : QAccessibleWidget::indexOfChild(child);
        }
        QAccessibleInterface *childAt(int x, int y) const override
        {
            return hidden() ? nullptr : QAccessibleWidget::childAt(x, y);
        }
        QAccessible::State state() const override
        {
            QAccessible::State state = QAccessibleWidget::state();
            if (hidden())
                state.invisible = true;
            return state;
        }

    private:
        bool hidden() const { return static_cast<const MainViewContent *>(widget())->m_hidden; }
    };

    static QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
    {
        Q_UNUSED(className);
        if (object && object->metaObject() == &MainViewContent::staticMetaObject)
            return new Accessible(static_cast<MainViewContent *>(object));
        return nullptr;
    }

    bool m_hidden = false;
};

} // namespace

struct MainView::Private
{
    explicit Private(AppModel &model) : model(model) {}

    AppModel &model;
    MainViewContent *content = nullptr;
    MainTitlebar *titlebar = nullptr;
    Sidebar *sidebar = nullptr;
    PageArea *pages = nullptr;
    StatusBar *statusBar = nullptr;
    TourOverlay *overlay = nullptr;
    SheetHost *sheets = nullptr;
    std::optional<bool> compact;
    std::optional<bool> isShort;
    bool shownOnce = false;

    // A lookup started on the word page keeps the previous word painted,
    // frozen, until its reply is published or the loading delay passes; a
    // quick reply is then the page's only repaint, with no flash of the
    // empty page between the two words. The page freezes when the model
    // writes its page, the first thing a lookup does, before the page has
    // changed anything; once the lookup has set its start, the freeze stays
    // only when the lookup is waiting for its reply.
    QTimer *loadingDelay = nullptr;
    QPointer<QWidget> frozenPage;
    bool settling = false;

    // The English lookup's state before its reply: the word typed, no entry,
    // the definition awaited, no spelling suggestions yet.
    bool lookupPending() const
    {
        return model.page() == ViewLocation::Page::word && !model.word().isEmpty() && model.entry().isNull()
               && model.definitionLoading() && model.spellingSuggestions().isEmpty() && !model.recallMode();
    }

    void freeze(QWidget *page)
    {
        if (frozenPage || !page->isVisible())
            return;
        frozenPage = page;
        page->setUpdatesEnabled(false);
        settling = true;
    }

    // After the lookup's start: wait for the reply, or show the page now.
    void settle()
    {
        settling = false;
        if (frozenPage && lookupPending())
            loadingDelay->start();
        else
            thaw();
    }

    void followLookup()
    {
        if (frozenPage && !settling && !lookupPending())
            thaw();
    }

    void thaw()
    {
        loadingDelay->stop();
        settling = false;
        if (frozenPage)
            frozenPage->setUpdatesEnabled(true);
        frozenPage = nullptr;
    }

    QWidget *makePage(ViewLocation::Page page) const
    {
        switch (page.value()) {
        case ViewLocation::Page::chinese:
            return new ChinesePage(model);
        case ViewLocation::Page::translation:
            return new TranslationPage(model);
        case ViewLocation::Page::word:
            break;
        }
        return new WordPage(model, compact.value_or(false));
    }
};

MainView::MainView(AppModel &model, QWidget *parent) : QWidget(parent), d(std::make_unique<Private>(model))
{
    setMinimumSize(minimumSize);
    setAccessibleName(QStringLiteral("奎薇查词"));
    Palette::watch(this);

    d->content = new MainViewContent(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(d->content);

    auto *column = new QVBoxLayout(d->content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    d->titlebar = new MainTitlebar(model, d->content);
    column->addWidget(d->titlebar);
    column->addWidget(new Divider(Qt::Horizontal, d->content));

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    d->sidebar = new Sidebar(model, d->content);
    row->addWidget(d->sidebar);
    row->addWidget(new Divider(Qt::Vertical, d->content));
    d->pages = new PageArea(d->content);
    row->addWidget(d->pages, 1);
    column->addLayout(row, 1);

    column->addWidget(new Divider(Qt::Horizontal, d->content));
    d->statusBar = new StatusBar(d->content);
    d->statusBar->status->setObjectName(QStringLiteral("status"));
    d->statusBar->summary->setObjectName(QStringLiteral("dictionarySummary"));
    column->addWidget(d->statusBar);

    d->overlay = new TourOverlay(model, this);
    d->overlay->setGeometry(rect());
    d->sheets = new SheetHost(model, this);

    LinkHandler::install(this, [this](const QString &link) { openLink(link); });

    const auto applyColours = [this] {
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, Palette::ink());
        palette.setColor(QPalette::Text, Palette::ink());
        palette.setColor(QPalette::Link, Palette::accent());
        palette.setColor(QPalette::Highlight, Palette::accent());
        palette.setColor(QPalette::HighlightedText, Qt::white);
        palette.setColor(QPalette::PlaceholderText, Palette::muted());
        // What the platform style draws itself (scroll bars, text fields)
        // follows the appearance too.
        palette.setColor(QPalette::Window, Palette::canvas());
        palette.setColor(QPalette::Base, Palette::paper());
        palette.setColor(QPalette::AlternateBase, Palette::wash());
        palette.setColor(QPalette::Button, Palette::control());
        palette.setColor(QPalette::ButtonText, Palette::ink());
        setPalette(palette);
    };
    applyColours();
    connect(&Palette::instance(), &Palette::appearanceChanged, this, applyColours);

    const auto showStatus = [this] {
        d->statusBar->status->setText(statusMessage(d->model.status()));
        d->statusBar->summary->setText(dictionarySummary(d->model.ready(), d->model.wordCount()));
    };
    showStatus();
    connect(&model, &AppModel::statusChanged, this, showStatus);
    connect(&model, &AppModel::readyChanged, this, showStatus);
    connect(&model, &AppModel::wordCountChanged, this, showStatus);

    // The model writes its page on every change, also of an equal value.
    connect(&model, &AppModel::pageChanged, this, [this] {
        const ViewLocation::Page wanted = d->model.page();
        const bool same = (wanted == ViewLocation::Page::word && qobject_cast<WordPage *>(page()))
                          || (wanted == ViewLocation::Page::chinese && qobject_cast<ChinesePage *>(page()))
                          || (wanted == ViewLocation::Page::translation && qobject_cast<TranslationPage *>(page()));
        if (!same) {
            d->thaw();
            d->pages->setPage(d->makePage(wanted));
        } else if (wanted == ViewLocation::Page::word && !d->frozenPage) {
            d->freeze(page());
            QMetaObject::invokeMethod(this, [this] { d->settle(); }, Qt::QueuedConnection);
        }
    });

    d->loadingDelay = new QTimer(this);
    d->loadingDelay->setSingleShot(true);
    d->loadingDelay->setInterval(loadingDelayMs);
    connect(d->loadingDelay, &QTimer::timeout, this, [this] { d->thaw(); });
    // Connected before the page is made, so the view sees each change before
    // the page acts on it.
    for (auto signal : {&AppModel::wordChanged, &AppModel::entryChanged, &AppModel::definitionLoadingChanged,
                        &AppModel::spellingSuggestionsChanged, &AppModel::recallModeChanged})
        connect(&model, signal, this, [this] { d->followLookup(); });

    const auto hideContent = [this] { d->content->setHiddenFromAccessibility(d->model.tourIndex().has_value()); };
    hideContent();
    connect(&model, &AppModel::tourIndexChanged, this, hideContent);
    // The tour held the keyboard; when it ends, typing goes to the search
    // field again rather than nowhere.
    connect(&model, &AppModel::tourIndexChanged, this, [this] {
        if (d->model.tourIndex())
            return;
        QWidget *focused = window()->focusWidget();
        if (!focused || !focused->isVisible() || focused == d->overlay || d->overlay->isAncestorOf(focused))
            d->sidebar->focusSearch();
    }, Qt::QueuedConnection);

    d->pages->setPage(d->makePage(model.page()));
}

MainView::~MainView() = default;

bool MainView::isCompact() const
{
    return d->compact.value_or(compactFor(width()));
}

bool MainView::isShort() const
{
    return d->isShort.value_or(shortFor(height()));
}

std::optional<QString> MainView::appLinkWord(const QUrl &url)
{
    return appLinkWord(url.toString(QUrl::FullyEncoded));
}

std::optional<QString> MainView::appLinkWord(const QString &link)
{
    return LinkHandler::appSchemeWord(link);
}

void MainView::openLink(const QUrl &url)
{
    openLink(url.toString(QUrl::FullyEncoded));
}

void MainView::openLink(const QString &link)
{
    if (const std::optional<QString> word = appLinkWord(link)) {
        d->model.lookup(*word, true, false, false, false);
        return;
    }
    LinkHandler::openOutside(link);
}

QString MainView::dictionarySummary(bool ready, qint64 wordCount, const QLocale &locale)
{
    if (!ready)
        return QStringLiteral("正在准备词典…");
    return QStringLiteral("内置词库 · ") + locale.toString(wordCount) + QStringLiteral(" 词");
}

Sidebar *MainView::sidebar() const
{
    return d->sidebar;
}

MainTitlebar *MainView::titlebar() const
{
    return d->titlebar;
}

QWidget *MainView::page() const
{
    return d->pages->page();
}

SheetHost *MainView::sheets() const
{
    return d->sheets;
}

TourOverlay *MainView::tourOverlay() const
{
    return d->overlay;
}

QString MainView::statusText() const
{
    return d->statusBar->status->text();
}

QString MainView::summaryText() const
{
    return d->statusBar->summary->text();
}

void MainView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool compact = compactFor(width());
    const bool isShort = shortFor(height());
    if (compact != d->compact || isShort != d->isShort) {
        d->compact = compact;
        d->isShort = isShort;
        d->sidebar->setFixedWidth(compact ? compactSidebarWidth : sidebarWidth);
        d->sidebar->setSizeClass(compact, isShort);
        d->titlebar->setCompact(compact);
        d->pages->setInset(compact ? compactPageInset : pageInset);
        if (auto *wordPage = qobject_cast<WordPage *>(page()))
            wordPage->setCompact(compact);
    }
    d->overlay->setGeometry(rect());
    d->overlay->raise();
}

void MainView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QPointer<Sidebar> sidebar = d->sidebar;
    d->model.focusSearch = [sidebar] {
        if (sidebar)
            sidebar->focusSearch();
    };
    // The window opens ready for typing: the search field, not the first
    // button of the Tab order, has the keyboard (the tour, when it shows,
    // takes it for itself).
    if (!d->shownOnce) {
        d->shownOnce = true;
        if (!window()->focusWidget())
            d->sidebar->focusSearch();
    }
    d->overlay->raise();
    d->sheets->sync();
}

void MainView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::canvas());
}

#include "mainview.moc"
