/*
 * Builds the card for one dictionary reply: a header, then a definition or suggested spellings,
 * the first note and, when there is an entry, a bookmark row. The constructor lays everything out
 * once; after that refreshBookmark() keeps the row current, driven by signals of the model and
 * preferences and by saveBookmark(). Clicks that open a word go through m_navigate, supplied by
 * the owner of the card. m_error and m_lastTarget belong together: a message stands only as long
 * as the target does not change.
 */
#include "desktop/hoverview.h"

#include "base/preferences.h"
#include "ui/kit/clampedtext.h"
#include "model/appmodel.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/icons.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QColor savedGreen = QColor::fromRgbF(0.09f, 0.68f, 0.46f);

using CardParts::label;
using CardParts::lineBreaks;
using CardParts::withAlpha;

} // namespace

// ---- HoverView ----

qreal HoverView::fontSizeFor(const QString &setting)
{
    if (setting == QLatin1String("large"))
        return 17;
    if (setting == QLatin1String("small"))
        return 12;
    // Any other setting, an empty one included, gets the middle size.
    return 14;
}

HoverView::HoverView(AppModel &model, J value, qreal fontSize, int height, std::function<void(const QString &)> navigate,
                     QWidget *parent)
    : QWidget(parent), m_model(model), m_value(std::move(value)), m_fontSize(fontSize), m_navigate(std::move(navigate))
{
    setFixedSize(cardWidth, height);
    setAccessibleName(QStringLiteral("取词卡片"));
    noFocusRing(this);
    Palette::watch(this);

    m_word = m_value["word"].text();
    const J &entry = m_value["entry"];
    // The same test as hasEntry() in the controller. It decides between definition and
    // suggestions, and whether there are a speak button and a bookmark row.
    m_hasEntry = m_value.isObject() && m_value.contains(u"entry") && !entry.isNull();
    const QString phonetic = entry["phonetic"].text();
    const QString translation = lineBreaks(entry["translation"].text());
    // Never below 11: a font size of 14 gives 13, and the small setting's 12 gives 11.
    const qreal smallSize = std::max(fontSize - 1, 11.0);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(15, 15, 15, 15);
    column->setSpacing(10);

    // Header: word and phonetic, speak, open.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_wordButton = new CardTextButton(m_word, this);
    m_wordButton->setFont(pixelFont(font(), fontSize + 6, QFont::Bold));
    m_wordButton->setColor(Palette::ink());
    if (!phonetic.isEmpty())
        m_wordButton->setTrailing(QStringLiteral("/") + phonetic + QStringLiteral("/"), pixelFont(font(), smallSize),
                                  Palette::muted());
    m_wordButton->setAccessibleName(m_word.isEmpty() ? QStringLiteral("打开单词") : m_word);
    m_wordButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // m_navigate is called without a test, so the constructor must be given a non-empty function.
    connect(m_wordButton, &QAbstractButton::clicked, this, [this] { m_navigate(m_word); });
    header->addWidget(m_wordButton, 1);
    if (m_hasEntry) {
        m_speak = new CardSymbolButton(QStringLiteral("speaker.wave.2"), 24, 12, this);
        m_speak->setCircle(true);
        m_speak->setToolTip(QStringLiteral("播放单词发音"));
        m_speak->setAccessibleName(QStringLiteral("播放单词发音"));
        connect(m_speak, &QAbstractButton::clicked, this,
                [this] { m_model.speakWord(m_word, EnglishAccent::american); });
        header->addWidget(m_speak);
    }
    header->addSpacing(4);
    m_open = new CardSymbolButton(QStringLiteral("arrow.up.right"), 20, 13, this);
    m_open->setAccessibleName(QStringLiteral("在主窗口打开"));
    connect(m_open, &QAbstractButton::clicked, this, [this] { m_navigate(m_word); });
    header->addWidget(m_open);
    column->addLayout(header);

    // Definition, or the way to a better spelling.
    if (m_hasEntry) {
        m_definition = new ClampedText(3, 3, this);
        m_definition->setFont(pixelFont(font(), fontSize));
        m_definition->setColor(Palette::ink());
        m_definition->setText(translation);
        // Carries the whole translation, since the text on screen is cut after three lines.
        m_definition->setAccessibleName(translation);
        column->addWidget(m_definition);
    } else {
        column->addWidget(label(QStringLiteral("未找到释义，可试试："), pixelFont(font(), fontSize), Palette::muted(), this));
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        // Our engine puts a misspelling's corrections in "spellingSuggestions"
        // and leaves "suggestions" (completions) empty: offer those then.
        J::Array suggestions = m_value["suggestions"].arrayValue();
        if (suggestions.isEmpty())
            suggestions = m_value["spellingSuggestions"].arrayValue();
        // At most the first three are offered. With both lists empty the row has no buttons and
        // the prompt above stands alone.
        for (qsizetype i = 0; i < std::min<qsizetype>(3, suggestions.size()); ++i) {
            const QString suggestion = suggestions[i].text();
            auto *button = new CardTextButton(suggestion, this);
            button->setColor(Palette::deep());
            // The suggestion is copied into the handler because the local ends with this turn of
            // the loop.
            connect(button, &QAbstractButton::clicked, this, [this, suggestion] { m_navigate(suggestion); });
            m_suggestions.append(button);
            row->addWidget(button);
        }
        row->addStretch(1);
        column->addLayout(row);
    }

    // The first note.
    const J::Array notes = m_value["notes"].arrayValue();
    // Further notes are left out; the card's height is fixed.
    if (!notes.isEmpty())
        column->addWidget(buildNote(notes.first()["text"].text(), this));

    // Takes up the spare height, which keeps the bookmark row at the bottom edge however short the
    // text above is.
    column->addStretch(1);

    if (m_hasEntry) {
        auto *divider = new RoundedPanel(0, [] { return withAlpha(Palette::border(), 0.8); }, {}, 0, this);
        divider->setFixedHeight(1);
        column->addWidget(divider);
        column->addWidget(buildBookmarkRow(this));
        // One loop can connect these because the signals share one signature. With this view as
        // the receiver, the connections end when the card is deleted.
        for (const auto signal : {&AppModel::loggedInChanged, &AppModel::selectedPadChanged,
                                  &AppModel::pendingNotepadWordsChanged, &AppModel::activeAccountIDChanged})
            connect(&m_model, signal, this, &HoverView::refreshBookmark);
        connect(&m_model.preferences(), &Preferences::selectedNotepadChanged, this, &HoverView::refreshBookmark);
        m_lastTarget = HoverBookmarks::target(m_model);
        // The row was built with all its widgets; this first call picks which of them show.
        refreshBookmark();
    }
}

QWidget *HoverView::buildNote(const QString &text, QWidget *parent)
{
    auto *box = new RoundedPanel(8, [] { return Palette::wash(); }, [] { return withAlpha(Palette::accent(), 0.22); }, 0.7, parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(9, 6, 9, 6);
    row->setSpacing(6);
    auto *badgeBox = new RoundedPanel(4, [] { return withAlpha(Palette::accent(), 0.2); }, {}, 0, box);
    auto *badgeLayout = new QHBoxLayout(badgeBox);
    badgeLayout->setContentsMargins(5, 2, 5, 2);
    badgeLayout->addWidget(label(QStringLiteral("记"), pixelFont(font(), 10, QFont::Bold), Palette::deep(), badgeBox));
    row->addWidget(badgeBox, 0, Qt::AlignTop);
    // Two lines at most on screen; the accessible name below keeps the full text.
    m_note = new ClampedText(2, 0, box);
    m_note->setFont(pixelFont(font(), std::max(m_fontSize - 1, 11.0)));
    m_note->setColor(Palette::deep());
    m_note->setText(text);
    m_note->setAccessibleName(text);
    row->addWidget(m_note, 1);
    return box;
}

QWidget *HoverView::buildBookmarkRow(QWidget *parent)
{
    // Holds both variants of each side: the hint or the full-entry link on the left, the saved
    // badge or the save button on the right. refreshBookmark() shows one of each pair.
    auto *rowWidget = new QWidget(parent);
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_hint = label(QString(), pixelFont(font(), 11.5), Palette::muted(), rowWidget);
    // With its width ignored, a long title or error message cannot push the buttons aside; the
    // label makes do with the space left over.
    m_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_hint, 1);
    m_fullEntry = new CardTextButton(QStringLiteral("查看完整释义 →"), rowWidget);
    m_fullEntry->setFont(pixelFont(font(), 11.5, QFont::Medium));
    m_fullEntry->setColor(Palette::deep());
    connect(m_fullEntry, &QAbstractButton::clicked, this, [this] { m_navigate(m_word); });
    row->addWidget(m_fullEntry);
    row->addStretch(0);
    row->addSpacing(5);
    m_saved = label(QStringLiteral("✓ 已收藏"), pixelFont(font(), 12, QFont::DemiBold), Qt::white, rowWidget);
    m_saved->setAlignment(Qt::AlignCenter);
    m_saved->setFixedHeight(28);
    m_saved->setContentsMargins(11, 0, 11, 0);
    m_saved->setAutoFillBackground(false);
    m_saved->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 9px; color: white; }")
                               .arg(savedGreen.name()));
    row->addWidget(m_saved);
    m_save = new StyledButton(QStringLiteral("＋ 收藏"), QuivButtonStyle{.accent = true, .compact = true}, rowWidget);
    connect(m_save, &QAbstractButton::clicked, this, &HoverView::saveBookmark);
    row->addWidget(m_save);
    return rowWidget;
}

void HoverView::refreshBookmark()
{
    // A card without an entry has no bookmark row, and m_save stands for the whole row here.
    if (!m_save)
        return;
    const std::optional<HoverBookmarkTarget> target = HoverBookmarks::target(m_model);
    // An error told of a save to the earlier target, so it goes when the account or book changes.
    // This must precede the use of m_error below.
    if (target != m_lastTarget) {
        m_lastTarget = target;
        m_error.clear();
    }
    const QString hint = HoverBookmarks::hint(m_model, target);
    const HoverBookmarkStatus status = target ? HoverBookmarks::status(m_model, m_word, *target) : HoverBookmarkStatus{};

    // With a target and no error the left side is the link, and the hint is found in the tool tips
    // on the right. Otherwise the error, or the reason there is no target, takes its place.
    const bool textOnLeft = !m_error.isEmpty() || !target;
    m_hint->setVisible(textOnLeft);
    m_hint->setText(m_error.isEmpty() ? hint : m_error);
    m_hint->setToolTip(m_error);
    m_hint->setAccessibleName(m_hint->text());
    m_fullEntry->setVisible(!textOnLeft);

    // The right side has three main states: saved shows the badge; pending shows the button
    // disabled with its waiting text; otherwise the button invites a click. Without a target the
    // button stays visible but disabled.
    const bool saved = target && status.saved;
    m_saved->setVisible(saved);
    m_saved->setToolTip(hint);
    m_saved->setAccessibleName(QStringLiteral("已收藏"));
    m_save->setVisible(!saved);
    m_save->setText(status.pending ? QStringLiteral("收藏中…") : QStringLiteral("＋ 收藏"));
    m_save->setAccessibleName(m_save->text());
    m_save->setEnabled(target && !status.pending);
    m_save->setToolTip(hint);
}

void HoverView::saveBookmark()
{
    // Read again at the click rather than taken from m_lastTarget, so that the save goes to the
    // book selected now.
    const std::optional<HoverBookmarkTarget> target = HoverBookmarks::target(m_model);
    if (!target)
        return;
    // The old message leaves the row at once, before the outcome of the new try is known.
    m_error.clear();
    refreshBookmark();
    QPointer<HoverView> self(this);
    // The callback may run after the card is gone. It tests self before using this pointer, and
    // while the view lives its model must live too.
    AppModel *model = &m_model;
    const HoverBookmarkTarget captured = *target;
    HoverBookmarks::save(m_model, m_word, captured, [self, model, captured](const std::optional<CoreFailure> &failure) {
        // Success needs no work here: the row follows the model's signals. A cancelled save leaves
        // no message either.
        if (!failure || !self || failure->isCancellation())
            return;
        // A failure for another account or book than the current one is old news.
        if (HoverBookmarks::target(*model) != captured)
            return;
        self->m_error = failure->message;
        self->refreshBookmark();
    });
}

void HoverView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset puts the 1-pixel outline on pixel centres and wholly inside the
    // widget: at a height of 238 it runs from 0.5 to 237.5. The radius of 14 is shared with the
    // window mask in the controller.
    paintRoundedPanel(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, Palette::paper(),
                      withAlpha(Palette::accent(), 0.45), 1);
}
