/*
 * Looks up the text typed in the bar and draws what comes back. The shared QuickLookupState sits
 * in the middle: the field writes the query there, its signal starts the delayed lookup, the
 * engine's reply is stored as the result, and that signal makes the view rebuild its body.
 * Suggestion pills enter at the same point by setting the query. A bookmark save reports through
 * the status and holds off dismissal with a flag in the state. The body is drawn from the state,
 * so a view built over a filled state starts with the stored query and result.
 */
#include "desktop/quicklookupview.h"

#include "base/records.h"
#include "desktop/cardparts.h"
#include "ui/kit/clampedtext.h"
#include "desktop/hoverbookmark.h"
#include "model/appmodel.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/icons.h"
#include "ui/kit/morphemeflowlayout.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using CardParts::label;
using CardParts::withAlpha;

namespace {

// The object test comes before the key is touched. A reply whose entry is null counts as having
// none, the same as one without the key.
bool hasEntry(const J &reply)
{
    return reply.isObject() && reply.contains(u"entry") && !reply["entry"].isNull();
}

QStringList strings(const J &array)
{
    QStringList list;
    for (const J &item : array.arrayValue())
        list.append(item.text());
    return list;
}

// The magnifying glass of the search row.
class GlassIcon final : public QWidget
{
public:
    explicit GlassIcon(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(20, 20);
        Palette::watch(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Icons::paint(painter, QStringLiteral("magnifyingglass"), QRectF(1.5, 1.5, 17, 17), Palette::deep());
    }
};

} // namespace

// ---- QuickLookupState ----

void QuickLookupState::setQuery(const QString &value)
{
    // Stopping on an equal value ends the circle between field and state: the field's textChanged
    // sets the query, queryChanged may set the field's text, and that comes back here with the
    // same value.
    if (value == m_query)
        return;
    m_query = value;
    emit queryChanged(value);
}

void QuickLookupState::setResult(const J &value)
{
    // There is no test for an equal value, so each stored reply redraws the body.
    m_result = value;
    emit resultChanged();
}

void QuickLookupState::setStatus(const QString &value)
{
    // runLookup() clears the status at every change of the query; when it is already empty, this
    // return saves a redraw.
    if (value == m_status)
        return;
    m_status = value;
    emit statusChanged();
}

void QuickLookupState::raiseFocusNonce()
{
    // The number differs each time, so showing the bar again moves the focus to the field even
    // when query and result are unchanged.
    ++m_focusNonce;
    emit focusNonceChanged();
}

// ---- QuickLookupView ----

QuickLookupView::QuickLookupView(AppModel &model, QuickLookupState &state, std::function<void()> dismiss,
                                 std::function<void(const QString &)> openMain, HoverController::EngineRequest engine,
                                 Scheduler *scheduler, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_state(state)
    , m_dismiss(std::move(dismiss))
    , m_openMain(std::move(openMain))
    , m_engine(std::move(engine))
    , m_scheduler(scheduler ? *scheduler : model.scheduler())
{
    // An empty engine function falls back to the model's own, so runLookup() can call m_engine
    // without testing it.
    if (!m_engine)
        m_engine = HoverController::modelEngine(model);
    setFixedSize(panelSize);
    setAccessibleName(QStringLiteral("悬浮快查条"));
    noFocusRing(this);
    Palette::watch(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(18, 14, 18, 14);
    searchRow->setSpacing(11);
    searchRow->addWidget(new GlassIcon(this));
    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setFont(pixelFont(font(), 18));
    m_field->setPlaceholderText(QStringLiteral("快速查词… 输入英文或中文，按 ↩ 展开"));
    m_field->setAccessibleName(QStringLiteral("快速查词"));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    plainFieldColours(m_field);
    // The view sees the field's key presses first, which is how Escape reaches eventFilter() while
    // the field has the focus.
    m_field->installEventFilter(this);
    searchRow->addWidget(m_field, 1);
    auto *keyCap = new RoundedPanel(6, [] { return Palette::wash(); }, {}, 0, this);
    auto *keyCapLayout = new QHBoxLayout(keyCap);
    keyCapLayout->setContentsMargins(7, 3, 7, 3);
    keyCapLayout->addWidget(label(QStringLiteral("Esc"), pixelFont(font(), 10.5, QFont::DemiBold), Palette::muted(), keyCap));
    keyCap->setAccessibleName(QStringLiteral("按 Esc 关闭"));
    searchRow->addWidget(keyCap);
    column->addLayout(searchRow);

    m_divider = new RoundedPanel(0, [] { return Palette::border(); }, {}, 0, this);
    m_divider->setFixedHeight(1);
    column->addWidget(m_divider);
    m_result = new QWidget(this);
    m_resultLayout = new QVBoxLayout(m_result);
    m_resultLayout->setContentsMargins(18, 14, 18, 14);
    m_resultLayout->setSpacing(10);
    column->addWidget(m_result);
    column->addStretch(1);

    // The stored query goes in before textChanged is connected, so restoring it starts no lookup;
    // render() at the end of the constructor shows the result that belongs to it.
    m_field->setText(m_state.query());
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) { m_state.setQuery(text); });
    connect(m_field, &QLineEdit::returnPressed, this, &QuickLookupView::submit);
    // Typed text and clicked pills both arrive here. After a pill the field still holds the old
    // text and has to follow; after typing the two already agree, and leaving the field alone
    // keeps its cursor where it is.
    connect(&m_state, &QuickLookupState::queryChanged, this, [this](const QString &query) {
        if (m_field->text() != query)
            m_field->setText(query);
        runLookup(query);
        // For a non-blank query runLookup() keeps the former result and may fire no signal at all,
        // so the result area is shown or hidden by this call.
        render();
    });
    connect(&m_state, &QuickLookupState::resultChanged, this, &QuickLookupView::render);
    connect(&m_state, &QuickLookupState::statusChanged, this, &QuickLookupView::render);
    connect(&m_state, &QuickLookupState::focusNonceChanged, this, [this] {
        m_field->setFocus(Qt::ActiveWindowFocusReason);
        // The former query comes back selected, so the first key typed replaces it.
        m_field->selectAll();
    });
    render();
}

QString QuickLookupView::resolvedWord() const
{
    // The result's own word goes before the typed text. If "appl" was completed to an entry whose
    // reply names "apple", Enter opens "apple"; if the reply names no word, the trimmed query is
    // used.
    const J &word = m_state.result()["word"];
    if (word.isString() && !word.text().isEmpty())
        return word.text();
    return m_state.query().trimmed();
}

QStringList QuickLookupView::prefixSuggestions() const
{
    const QString resolved = resolvedWord();
    QStringList list;
    // The word already on display is left out whatever its case: with "Apple" resolved, "apple" is
    // dropped and "apples" stays.
    for (const QString &word : strings(m_state.result()["suggestions"]))
        if (word.compare(resolved, Qt::CaseInsensitive) != 0)
            list.append(word);
    return list;
}

QStringList QuickLookupView::spellingSuggestions() const
{
    return strings(m_state.result()["spellingSuggestions"]);
}

void QuickLookupView::runLookup(const QString &text)
{
    // Each change restarts the delay, so a word typed quickly leads to one lookup after the last
    // key instead of one per letter.
    if (m_wait) {
        m_scheduler.cancel(m_wait);
        m_wait = 0;
    }
    // Raised before the early return below, so a reply still under way is dropped even when the
    // field has just been emptied.
    const quint64 generation = ++m_generation;
    // The status spoke of the former word, such as a finished save.
    m_state.setStatus(QString());
    const QString word = text.trimmed();
    if (word.isEmpty() || !m_model.ready()) {
        m_state.setResult(J());
        return;
    }
    QPointer<QuickLookupView> self(this);
    // Still current: not overtaken by a later change and the field still says so.
    const auto current = [self, generation, word] {
        // The test of self has to stay first, since the view may be gone by the time a reply
        // arrives.
        return self && self->m_generation == generation && self->m_state.query().trimmed() == word;
    };
    m_wait = m_scheduler.after(debounce, [self, word, current] {
        if (!self)
            return;
        // The call has run, so its id is forgotten; otherwise the next change would cancel a call
        // that is no longer waiting.
        self->m_wait = 0;
        if (!current())
            return;
        self->m_engine(QStringLiteral("dictionary.lookup"), J::Object{{QStringLiteral("word"), word}},
                       [self, word, current](const J &reply, const std::optional<CoreFailure> &failure) {
                           // A failed lookup leaves the earlier result in place and shows no
                           // message.
                           if (failure || !current())
                               return;
                           if (hasEntry(reply))
                               return self->m_state.setResult(reply);
                           const J::Array completions = reply["suggestions"].arrayValue();
                           const QString completion = completions.isEmpty() ? QString() : completions.first().text();
                           // A lone character is not completed, as its first suggestion would be
                           // close to arbitrary. For "a" the reply is stored as it is; for "ap"
                           // with "apple" as first suggestion, "apple" is looked up next.
                           if (completion.isEmpty() || graphemeCount(word) < 2)
                               return self->m_state.setResult(reply);
                           // The second lookup still belongs to the typed word, so the same test
                           // decides whether its answer counts.
                           self->m_engine(QStringLiteral("dictionary.lookup"),
                                          J::Object{{QStringLiteral("word"), completion}},
                                          [self, reply, current](const J &second, const std::optional<CoreFailure> &failure) {
                                              if (!current())
                                                  return;
                                              // If the completion fails or has no entry either,
                                              // the first reply is stored, and its suggestions
                                              // remain available to the body.
                                              self->m_state.setResult(!failure && hasEntry(second) ? second : reply);
                                          });
                       });
    });
}

void QuickLookupView::bookmarkCurrent(const QString &word)
{
    // Without a target nothing is saved; the status says whether logging in or choosing a word
    // list is the missing step.
    const std::optional<HoverBookmarkTarget> target = HoverBookmarks::target(m_model);
    if (!target) {
        m_state.setStatus(m_model.loggedIn() ? QStringLiteral("请先在主窗口选择一个云词本。")
                                             : QStringLiteral("请先登录墨墨账号。"));
        return;
    }
    // Set before the save starts, so a click outside or a lost focus does not hide the bar and its
    // progress message. Escape still hides it. Both outcomes of the save must clear the flag
    // again.
    m_state.suppressDismiss = true;
    m_state.setStatus(QStringLiteral("正在加入「") + target->title + QStringLiteral("」…"));
    // The reply touches the state and not the view, so it holds a guarded pointer to the state and
    // its own copy of the title.
    QPointer<QuickLookupState> state(&m_state);
    const QString title = target->title;
    HoverBookmarks::save(m_model, word, *target, [state, title](const std::optional<CoreFailure> &failure) {
        if (!state)
            return;
        state->setStatus(failure ? failure->message : QStringLiteral("✓ 已加入「") + title + QStringLiteral("」"));
        state->suppressDismiss = false;
    });
}

void QuickLookupView::submit()
{
    const QString word = resolvedWord();
    // Enter on a blank query with no resolved word does nothing.
    if (!word.isEmpty())
        m_openMain(word);
}

bool QuickLookupView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        m_dismiss();
        // Returning true ends the key press here, so the field does not handle Escape as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void QuickLookupView::render()
{
    // takeAt() hands the layout item over but leaves its widget alone, so each is disposed of
    // separately. The widget is hidden at once and deleted on a later turn, because render() can
    // run inside the click of a pill that sits in the very body being removed.
    while (QLayoutItem *item = m_resultLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const bool blank = m_state.query().trimmed().isEmpty();
    m_divider->setVisible(!blank);
    m_result->setVisible(!blank);
    // A blank query shows neither body nor status, whatever result is still stored.
    if (blank) {
        m_body = 0;
        return;
    }
    const J &result = m_state.result();
    const J entry = result.isObject() && result.contains(u"entry") ? result["entry"] : J();
    // An entry wins over spelling suggestions. With neither, body C shows, which is also what a
    // first query gets while its lookup is waiting.
    if (!entry.isNull()) {
        m_body = 'A';
        m_resultLayout->addWidget(buildBodyA(entry));
    } else if (!spellingSuggestions().isEmpty()) {
        m_body = 'B';
        m_resultLayout->addWidget(buildBodyB());
    } else {
        m_body = 'C';
        m_resultLayout->addWidget(buildBodyC());
    }
    if (!m_state.status().isEmpty()) {
        QLabel *status = label(m_state.status(), pixelFont(font(), 11.5), Palette::muted(), m_result);
        status->setAccessibleName(m_state.status());
        m_resultLayout->addWidget(status);
    }
}

QWidget *QuickLookupView::buildBodyA(const J &entry)
{
    auto *body = new QWidget(m_result);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const QString word = entry["word"].text();
    const QString phonetic = entry["phonetic"].text();

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    QLabel *title = label(word, pixelFont(font(), 23, QFont::Bold), Palette::ink(), body);
    title->setAccessibleName(word);
    header->addWidget(title, 0, Qt::AlignBaseline);
    // Without a phonetic the label is left out, so no bare pair of slashes appears.
    if (!phonetic.isEmpty())
        header->addWidget(label(QStringLiteral("/") + phonetic + QStringLiteral("/"), pixelFont(font(), 13),
                                Palette::muted(), body),
                          0, Qt::AlignBaseline);
    header->addStretch(1);
    header->addSpacing(6);
    auto *speak = new StyledButton(QStringLiteral("朗读"), PillButtonStyle{.compact = true}, body);
    speak->setSymbol(QStringLiteral("speaker.wave.2"));
    speak->setAccessibleName(QStringLiteral("朗读"));
    // The handlers hold their own copy of the word, since the entry passed in does not outlive
    // render().
    connect(speak, &QAbstractButton::clicked, this, [this, word] { m_model.speakWord(word, EnglishAccent::american); });
    header->addWidget(speak, 0, Qt::AlignVCenter);
    auto *save = new StyledButton(QStringLiteral("＋ 收藏"), QuivButtonStyle{.accent = false, .compact = true}, body);
    save->setAccessibleName(QStringLiteral("收藏"));
    connect(save, &QAbstractButton::clicked, this, [this, word] { bookmarkCurrent(word); });
    header->addWidget(save, 0, Qt::AlignVCenter);
    auto *open = new StyledButton(QStringLiteral("展开主窗口 →"), QuivButtonStyle{.accent = true, .compact = true}, body);
    open->setAccessibleName(QStringLiteral("展开主窗口"));
    connect(open, &QAbstractButton::clicked, this, [this, word] { m_openMain(word); });
    header->addWidget(open, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto *translation = new ClampedText(4, 3, body);
    translation->setFont(pixelFont(font(), 14.5));
    translation->setColor(Palette::ink());
    translation->setText(CardParts::lineBreaks(entry["translation"].text()));
    translation->setAccessibleName(translation->text());
    column->addWidget(translation);

    // Notes belong to the whole reply, not to its entry, and the card shows the first one; a
    // missing or empty text gives no card.
    const J::Array notes = m_state.result()["notes"].arrayValue();
    const QString note = notes.isEmpty() ? QString() : notes.first()["text"].text();
    if (!note.isEmpty()) {
        auto *card = new RoundedPanel(9, [] { return Palette::wash(); }, [] { return Palette::border(); }, 0.8, body);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(11, 8, 11, 8);
        row->setSpacing(8);
        auto *badge = new RoundedPanel(5, [] { return withAlpha(Palette::accent(), 0.2); }, {}, 0, card);
        badge->setFixedSize(20, 20);
        auto *badgeLayout = new QHBoxLayout(badge);
        badgeLayout->setContentsMargins(0, 0, 0, 0);
        QLabel *mark = label(QStringLiteral("记"), pixelFont(font(), 10.5, QFont::Bold), Palette::deep(), badge);
        mark->setAlignment(Qt::AlignCenter);
        badgeLayout->addWidget(mark);
        row->addWidget(badge, 0, Qt::AlignTop);
        auto *text = new ClampedText(2, 0, card);
        text->setFont(pixelFont(font(), 12.5));
        text->setColor(Palette::deep());
        text->setText(note);
        text->setAccessibleName(note);
        row->addWidget(text, 1);
        column->addWidget(card);
    }

    const QStringList prefix = prefixSuggestions();
    // At most five pills are shown, counted after the displayed word has been left out.
    if (!prefix.isEmpty())
        column->addWidget(pills(prefix.mid(0, 5), body));
    return body;
}

QWidget *QuickLookupView::buildBodyB()
{
    auto *body = new QWidget(m_result);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(label(QStringLiteral("未找到精确匹配，你是不是要查："), pixelFont(font(), 12.5, QFont::DemiBold),
                            Palette::deep(), body));
    // Unlike the prefix pills in body A, these are not cut to five.
    column->addWidget(pills(spellingSuggestions(), body));
    return body;
}

QWidget *QuickLookupView::buildBodyC()
{
    auto *body = new QWidget(m_result);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label(QStringLiteral("按 Enter 在主窗口中继续查词"), pixelFont(font(), 13), Palette::muted(), body));
    row->addStretch(1);
    auto *open = new StyledButton(QStringLiteral("在主窗口打开 →"), QuivButtonStyle{.accent = true, .compact = true}, body);
    open->setAccessibleName(QStringLiteral("在主窗口打开"));
    // The query is read at the moment of the click and opened as typed, without the blanks around
    // it.
    connect(open, &QAbstractButton::clicked, this, [this] { m_openMain(m_state.query().trimmed()); });
    row->addWidget(open);
    return body;
}

QWidget *QuickLookupView::pills(const QStringList &words, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *flow = new MorphemeFlowLayout(MorphemeFlowLayout::Params{.spacing = 6, .lineSpacing = 6, .expandLast = false,
                                                                   .lastMinWidth = 185},
                                        box);
    for (const QString &word : words) {
        auto *pill = new StyledButton(word, PillButtonStyle{.compact = true}, box);
        pill->setObjectName(word);
        pill->setAccessibleName(word);
        // A pill acts like typing its word: the field follows, the usual delay runs and the body
        // is rebuilt, which removes this pill.
        connect(pill, &QAbstractButton::clicked, this, [this, word] { m_state.setQuery(word); });
        flow->addWidget(pill);
    }
    return box;
}

void QuickLookupView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset is half of the line width 1.1, so a border centred on the edge stays inside the
    // widget: 610 × 320 becomes 608.9 × 318.9.
    paintRoundedPanel(painter, QRectF(rect()).adjusted(0.55, 0.55, -0.55, -0.55), 16, Palette::paper(), Palette::border(),
                      1.1);
}
