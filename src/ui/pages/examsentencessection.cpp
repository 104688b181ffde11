/*
 * Shows the exam examples of the current word as a column of cards, with a count and exam filter
 * above and one line of status below. The section holds no examples of its own beyond the copies
 * in its cards: each model signal leads to a refresh that reads the model again, and clicks go
 * back to the model. Cards are tied to positions in the list, not to examples, and are refilled
 * and kept as spares instead of being built for each word. While the section is hidden, changes to
 * the list only mark the cards as stale, and showing it brings them up to date.
 */
#include "ui/pages/examsentencessection.h"

#include "model/appmodel.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/decoratedbutton.h"
#include "ui/kit/icons.h"
#include "ui/kit/linkedtext.h"
#include "ui/kit/palette.h"
#include "ui/kit/quivpicker.h"
#include "ui/kit/styledbutton.h"
#include "ui/pages/linkhandler.h"
#include "ui/pages/pagelabel.h"
#include "ui/pages/sectionheader.h"
#include "ui/pages/sectionwidgets.h"
#include "ui/pages/tintedbox.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int pickerWidth = 120;
// Built cards kept for reuse when the list empties (a few pages' worth).
constexpr qsizetype spareCards = 30;
constexpr int pickerHeight = 28;
constexpr qreal speakerSize = 14;
constexpr qreal speakerGap = 5;

// "朗读" after a loudspeaker, or after a turning wheel while the audio is
// being fetched.
class ReadAloudButton final : public DecoratedButton
{
public:
    // The painter and the width function set here must agree on icon, gap and label, or the button
    // would be sized for something other than what it draws. Both take their sizes from the shared
    // constants and the static label().
    explicit ReadAloudButton(QWidget *parent)
        : DecoratedButton(PillButtonStyle{true}, parent)
        , m_timer(new QTimer(this))
    {
        setLabelPainter([this](QPainter &painter, const QRectF &content, const ChromeLook &look) {
            const QFontMetricsF metrics(painter.font());
            const qreal width = speakerSize + speakerGap + metrics.horizontalAdvance(label());
            // Icon and label are centred as one group. In a content area from 0 to 100 with a
            // label 24 wide, the group is 14 + 5 + 24 = 43 wide, so the icon starts at 28.5 and
            // the label at 47.5.
            const qreal left = content.center().x() - width / 2;
            const QRectF icon(left, content.center().y() - speakerSize / 2, speakerSize, speakerSize);
            if (m_loading)
                BusyIndicator::paintWheel(painter, icon.adjusted(1, 1, -1, -1), BusyIndicator::currentStep(),
                                          look.text);
            else
                Icons::paint(painter, QStringLiteral("speaker.wave.2"), icon.adjusted(1, 1, -1, -1), look.text);
            // This rectangle is as wide as the whole content and so reaches past its right edge.
            // That does no harm to the placing, since the label is aligned left and only the
            // starting edge counts.
            painter.drawText(QRectF(icon.right() + speakerGap, content.top(), content.width(), content.height()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label());
        });
        setLabelWidth([](const QFont &font) {
            return int(std::ceil(speakerSize + speakerGap + QFontMetricsF(font).horizontalAdvance(label())));
        });
        m_timer->setInterval(85);
        // The timer carries no step of its own: each tick asks for a repaint, and the painter
        // reads the wheel's current step then.
        connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        // Gives the button its first accessible name and tool tip, which are set nowhere else.
        setLoading(false);
    }

    static QString label() { return QStringLiteral("朗读"); }

    // The button is disabled while the audio is fetched, so further clicks do nothing until
    // loading ends. The timer runs only during that time, so an idle card causes no repaints.
    void setLoading(bool loading)
    {
        m_loading = loading;
        setEnabled(!loading);
        const QString help = loading ? QStringLiteral("正在加载例句语音") : QStringLiteral("朗读整条例句");
        setAccessibleName(help);
        setToolTip(help);
        if (loading)
            m_timer->start();
        else
            m_timer->stop();
        update();
    }

    bool loading() const { return m_loading; }

private:
    bool m_loading = false;
    QTimer *m_timer;
};

// "查看题目": opens and closes the passage an example was taken from.
class DisclosureToggle final : public QAbstractButton
{
public:
    explicit DisclosureToggle(QWidget *parent) : QAbstractButton(parent)
    {
        setText(QStringLiteral("查看题目"));
        setAccessibleName(text());
        // The checked state is the open state: the card listens to toggled(), which also fires
        // when code changes the state.
        setCheckable(true);
        setFont(pixelFont(font(), 11, QFont::Normal));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        Palette::watch(this);
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // Rounded up, with a few pixels to spare, so that fractional text widths are not cut off.
        // The size policy is fixed, so this is the size a layout gives it.
        return {int(std::ceil(chevron + gap + metrics.horizontalAdvance(text()))) + 2,
                int(std::ceil(std::max(metrics.height(), chevron))) + 4};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Set before save(), so the dimming while pressed covers both the chevron and the text.
        painter.setOpacity(isDown() ? 0.6 : 1.0);
        const QRectF icon(0, (height() - chevron) / 2.0, chevron, chevron);
        painter.save();
        // Moving the origin to the icon's centre and back makes the chevron turn in place: it
        // points right when closed and, after 90 degrees, down when open. The restore() below
        // keeps the rotation from reaching the text.
        painter.translate(icon.center());
        painter.rotate(isChecked() ? 90 : 0);
        painter.translate(-icon.center());
        Icons::paint(painter, QStringLiteral("chevron.right"), icon.adjusted(1.5, 1.5, -1.5, -1.5), Palette::deep());
        painter.restore();
        painter.setFont(font());
        painter.setPen(Palette::ink());
        painter.drawText(QRectF(chevron + gap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    static constexpr qreal chevron = 12;
    static constexpr qreal gap = 5;
};

LinkedText::Fields sentenceFields(const QString &text, double size, bool muted)
{
    LinkedText::Fields fields;
    fields.text = text;
    fields.size = size;
    fields.color = muted ? std::function<QColor()>([] { return Palette::muted(); })
                         : std::function<QColor()>([] { return Palette::ink(); });
    return fields;
}

} // namespace

// One exam example: its paper, saving and reading it, the sentence with the
// matched words highlighted, its translation, and the passage it came from.
class ExampleCard final : public QWidget
{
public:
    // The two callbacks are fixed for the card's life while its example changes, so they must not
    // hold on to a particular example. The section passes ones that carry only the card's
    // position.
    ExampleCard(std::function<void()> save, std::function<void()> speak, QWidget *parent) : QWidget(parent)
    {
        auto *box = new TintedBox({[] { return Palette::chrome(); }, [] { return Palette::border(); }, 0.85, 11},
                                   this);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(box);
        m_column = new QVBoxLayout(box);
        m_column->setContentsMargins(14, 11, 14, 11);
        m_column->setSpacing(7);

        auto *top = new QHBoxLayout;
        top->setSpacing(10);
        m_source = new CapsuleLabel({11, QFont::DemiBold, [] { return Palette::deep(); },
                                     [] { return Palette::wash(); },
                                     faded([] { return Palette::accent(); }, 0.24), 0.75, 9, 3, true},
                                    box);
        top->addWidget(m_source);
        top->addStretch(1);
        m_save = new StyledButton(PillButtonStyle{true}, box);
        QObject::connect(m_save, &QAbstractButton::clicked, this, std::move(save));
        top->addWidget(m_save);
        m_speak = new ReadAloudButton(box);
        QObject::connect(m_speak, &QAbstractButton::clicked, this, std::move(speak));
        top->addWidget(m_speak);
        m_column->addLayout(top);

        m_english = new LinkedText(box);
        LinkHandler::route(m_english);
        m_column->addWidget(m_english);
        m_translation = new LinkedText(box);
        LinkHandler::route(m_translation);
        m_column->addWidget(m_translation);
        m_disclosure = new DisclosureToggle(box);
        // Opening and closing goes through this signal alone when the toggle changes, so clear()
        // needs only to uncheck it to close the passage.
        QObject::connect(m_disclosure, &QAbstractButton::toggled, this, [this](bool open) { showPassage(open); });
        m_column->addWidget(m_disclosure);
        // The save button has no title yet, so this call passes the comparison in setSaved and
        // fills in title and tool tip.
        setSaved(false);
    }

    void setExample(const J &example)
    {
        // An unchanged example costs nothing, which matters when a further page arrives and the
        // earlier cards are given the same examples again. The flag is needed beside the
        // comparison because a new or cleared card holds a default J, which an empty example could
        // equal.
        if (m_hasExample && example == m_example)
            return;
        m_hasExample = true;
        m_example = example;
        const QString english = example["english"].text();
        m_source->setPlainText(example["source"].text());
        LinkedText::Fields fields = sentenceFields(english, 14.5, false);
        fields.highlights = example["matchedWords"].texts();
        m_english->setFields(std::move(fields));
        m_english->setAccessibleName(english);
        setAccessibleName(english);

        const QString translation = example["translation"].text();
        // A hidden label takes no room in the column, so a missing translation leaves no double
        // spacing.
        m_translation->setVisible(!translation.isEmpty());
        fields = sentenceFields(translation, 13, true);
        fields.chineseHighlights = example["translationTerms"].texts();
        m_translation->setFields(std::move(fields));
        m_translation->setAccessibleName(translation);

        m_disclosure->setVisible(!example["contextEnglish"].text().isEmpty());
        // Before the passage is first opened there is nothing to fill; showPassage fills it when
        // it builds it. m_example is already the new one here, and fillPassage reads from it.
        if (m_passage)
            fillPassage();
        // An open passage stays open for the next example if that one has a passage too.
        // isVisibleTo is asked, not isVisible, because refreshCards fills a card before showing
        // it: isVisible would be false then and would close the passage. If the toggle has just
        // been hidden, the passage goes with it even though the toggle is still checked.
        showPassage(m_disclosure->isChecked() && m_disclosure->isVisibleTo(this));
    }

    void setSaved(bool saved)
    {
        const QString title = saved ? QStringLiteral("✓ 已收藏") : QStringLiteral("收藏例句");
        // The title serves as the record of the saved state, so the two titles must differ.
        if (m_save->text() == title)
            return;
        m_save->setText(title);
        m_save->setAccessibleName(title);
        m_save->setToolTip(saved ? QStringLiteral("已收藏在「我的例句」中") : QStringLiteral("收藏到「我的例句」"));
    }

    void setSpeechLoading(bool loading)
    {
        // Without this check each refresh would restart the timer and repaint the button on cards
        // whose state had not changed.
        if (loading != m_speak->loading())
            m_speak->setLoading(loading);
    }

    const J &example() const { return m_example; }

    // Forgets the example, with its passage closed, until the card is
    // given another.
    void clear()
    {
        // With the flag down, the next setExample fills the card even if it brings the same
        // example. The labels keep their old text until then, so the caller hides the card first.
        m_hasExample = false;
        m_example = J();
        if (m_disclosure->isChecked())
            m_disclosure->setChecked(false);
    }

private:
    // The passage is laid out only once it is first opened.
    void showPassage(bool open)
    {
        if (open && !m_passage) {
            // The passage shares the toggle's parent, the tinted box, because m_column is that
            // box's layout. It is added last and so appears under the toggle.
            m_passage = new QWidget(m_disclosure->parentWidget());
            auto *column = new QVBoxLayout(m_passage);
            column->setContentsMargins(17, 0, 0, 0);
            column->setSpacing(7);
            m_passageEnglish = new LinkedText(m_passage);
            LinkHandler::route(m_passageEnglish);
            column->addWidget(m_passageEnglish);
            m_passageTranslation = new LinkedText(m_passage);
            LinkHandler::route(m_passageTranslation);
            column->addWidget(m_passageTranslation);
            m_column->addWidget(m_passage);
            fillPassage();
        }
        if (m_passage)
            m_passage->setVisible(open);
    }

    // Needs the passage labels to exist, so callers check m_passage or have just built it.
    void fillPassage()
    {
        const QString english = m_example["contextEnglish"].text();
        const QString translation = m_example["contextTranslation"].text();
        m_passageEnglish->setFields(sentenceFields(english, 13, false));
        m_passageEnglish->setAccessibleName(english);
        m_passageTranslation->setFields(sentenceFields(translation, 12, true));
        m_passageTranslation->setAccessibleName(translation);
    }

    QVBoxLayout *m_column;
    CapsuleLabel *m_source;
    StyledButton *m_save;
    ReadAloudButton *m_speak;
    LinkedText *m_english;
    LinkedText *m_translation;
    DisclosureToggle *m_disclosure;
    // This and the two labels inside it stay null until the passage is first opened, and are then
    // kept for the card's later examples.
    QWidget *m_passage = nullptr;
    LinkedText *m_passageEnglish = nullptr;
    LinkedText *m_passageTranslation = nullptr;
    bool m_hasExample = false;
    J m_example;
};

// The codes are what the model's examplePaper() is compared with and set to; the Chinese names are
// for display.
DropdownOptionList ExamSentencesSection::paperOptions()
{
    return {
        {QStringLiteral("ALL"), QStringLiteral("全部考试")},
        {QStringLiteral("POSTGRADUATE"), QStringLiteral("考研")},
        {QStringLiteral("CET4"), QStringLiteral("大学四级")},
        {QStringLiteral("CET6"), QStringLiteral("大学六级")},
        {QStringLiteral("COLLEGE_ENTRANCE_EXAM"), QStringLiteral("高考")},
    };
}

// For 20 loaded of 57 this gives "20 / 57 条".
QString ExamSentencesSection::countText(qsizetype loaded, qint64 total)
{
    return QString::number(loaded) + QStringLiteral(" / ") + QString::number(total) + QStringLiteral(" 条");
}

// Order decides: loading hides an earlier error, and an error hides the button for more. Otherwise
// an offset of 20 with a total of 57 offers more, 57 of 57 with examples shows nothing, and 0 of 0
// without examples shows the note.
ExamSentencesSection::Footer ExamSentencesSection::footer(bool loading, const QString &error, qint64 offset,
                                                          qint64 total, bool hasExamples)
{
    if (loading)
        return Footer::loading;
    if (!error.isEmpty())
        return Footer::error;
    if (offset < total)
        return Footer::more;
    return hasExamples ? Footer::nothing : Footer::note;
}

QString ExamSentencesSection::noteText(const QString &word)
{
    return word.isEmpty() ? QStringLiteral("查词后可查看真题例句") : QStringLiteral("暂无例句。可切换考试类型。");
}

// A source of blanks alone gets the general name; any other is passed on as it is, untrimmed.
QString ExamSentencesSection::savedSource(const J &example)
{
    const QString source = example["source"].text();
    return source.trimmed().isEmpty() ? QStringLiteral("真题例句") : source;
}

// Only the first matched word is used. An example without one gives no value, which save() turns
// into an empty string.
std::optional<QString> ExamSentencesSection::matchedForm(const J &example)
{
    const J::Array matched = example["matchedWords"].arrayValue();
    if (matched.isEmpty())
        return std::nullopt;
    return matched.first().text();
}

// m_paper starts as the model's current paper, so refreshPaper reloads only on a real change.
// Building the section loads nothing by itself.
ExamSentencesSection::ExamSentencesSection(AppModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_paper(model.examplePaper())
{
    setAccessibleName(QStringLiteral("真题例句"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new SectionHeader(QStringLiteral("例"), QStringLiteral("真题例句"), this);
    m_header->setContentsMargins(0, 0, 0, 8);
    auto *add = new StyledButton(QStringLiteral("＋ 添加例句"), PillButtonStyle{true});
    add->setAccessibleName(add->text());
    add->setToolTip(QStringLiteral("为当前单词添加自定义例句，支持同步到墨墨云端"));
    connect(add, &QAbstractButton::clicked, this, [this] { m_model.openContextSentenceEditor(std::nullopt); });
    m_header->addTrailing(add);
    m_add = add;
    m_picker = new QuivPicker(QStringLiteral("真题类型"), paperOptions(), m_paper, std::nullopt, pickerHeight);
    m_picker->setFixedWidth(pickerWidth);
    m_picker->setAccessibleName(QStringLiteral("真题类型"));
    connect(m_picker, &QuivPicker::selectionChanged, this, [this](const QVariant &selection) {
        const QString paper = selection.toString();
        // Only the model is told here. The reload follows from its examplePaperChanged signal, in
        // refreshPaper, so a change made elsewhere takes the same path.
        if (paper != m_model.examplePaper())
            m_model.setExamplePaper(paper);
    });
    m_header->addTrailing(m_picker);
    column->addWidget(m_header);

    auto *list = new QVBoxLayout;
    list->setSpacing(9);
    // Cards have a layout of their own, so cards added later still come above the loading row, the
    // error, the button and the note.
    m_cardsLayout = new QVBoxLayout;
    m_cardsLayout->setSpacing(9);
    list->addLayout(m_cardsLayout);

    m_loading = new QWidget(this);
    auto *loadingRow = new QHBoxLayout(m_loading);
    loadingRow->setContentsMargins(0, 4, 0, 4);
    loadingRow->addWidget(new BusyIndicator(18, m_loading), 0, Qt::AlignHCenter);
    list->addWidget(m_loading);

    m_error = new QWidget(this);
    auto *errorColumn = new QVBoxLayout(m_error);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    errorColumn->setSpacing(8);
    m_errorText = new PageLabel(12, QFont::Normal, [] { return Palette::muted(); }, m_error);
    m_errorText->setWrappingSelectable();
    errorColumn->addWidget(m_errorText);
    auto *retry = new StyledButton(QStringLiteral("重试"), QuivButtonStyle{false, false}, m_error);
    retry->setAccessibleName(retry->text());
    // With nothing loaded yet, the retry starts from the first page; with examples on screen, it
    // goes on after them and keeps them.
    connect(retry, &QAbstractButton::clicked, this, [this] { m_model.loadExamples(m_model.examples().isEmpty()); });
    errorColumn->addWidget(retry, 0, Qt::AlignLeft);
    list->addWidget(m_error);

    m_more = new StyledButton(QStringLiteral("加载更多例句"), QuivButtonStyle{false, false}, this);
    m_more->setAccessibleName(QStringLiteral("加载更多例句"));
    connect(static_cast<QAbstractButton *>(m_more), &QAbstractButton::clicked, this,
            [this] { m_model.loadExamples(false); });
    list->addWidget(m_more, 0, Qt::AlignHCenter);

    m_note = new PageLabel(11, QFont::Normal, [] { return Palette::muted(); }, this);
    m_note->setWordWrap(true);
    list->addWidget(m_note);
    column->addLayout(list);

    refreshHeader();
    // The section is not visible during construction, so this only marks the cards as stale and
    // showEvent builds them.
    refreshCards();
    refreshFooter();

    connect(&model, &AppModel::examplePaperChanged, this, &ExamSentencesSection::refreshPaper);
    connect(&model, &AppModel::examplesChanged, this, [this] {
        refreshHeader();
        refreshCards();
        refreshFooter();
    });
    connect(&model, &AppModel::exampleTotalChanged, this, [this] {
        refreshHeader();
        refreshFooter();
    });
    // Whether an example is saved depends on the word as well as its text, so the marks are looked
    // up again. The cards themselves wait for examplesChanged.
    connect(&model, &AppModel::wordChanged, this, [this] {
        refreshHeader();
        refreshSaved();
        refreshFooter();
    });
    connect(&model, &AppModel::contextSentencesChanged, this, [this] {
        refreshHeader();
        refreshSaved();
    });
    connect(&model, &AppModel::loadingExampleIndexChanged, this, &ExamSentencesSection::refreshSpeech);
    // The footer depends on several model values that change one at a time. Each signal works it
    // out afresh from all of them, so the order in which they arrive does not affect the final
    // state.
    connect(&model, &AppModel::exampleOffsetChanged, this, &ExamSentencesSection::refreshFooter);
    connect(&model, &AppModel::examplesLoadingChanged, this, &ExamSentencesSection::refreshFooter);
    connect(&model, &AppModel::examplesErrorChanged, this, &ExamSentencesSection::refreshFooter);
}

ExamSentencesSection::~ExamSentencesSection() = default;

void ExamSentencesSection::setCompact(bool compact)
{
    m_compact = compact;
}

QList<QWidget *> ExamSentencesSection::cards() const
{
    QList<QWidget *> cards;
    // Spare cards lie beyond m_shown and are left out.
    for (qsizetype index = 0; index < m_shown; ++index)
        cards.append(m_cards[index]);
    return cards;
}

void ExamSentencesSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The widget already counts as visible when this event arrives, so refreshCards builds the
    // cards instead of marking them stale again.
    if (m_cardsStale)
        refreshCards();
}

void ExamSentencesSection::refreshHeader()
{
    const J::Array examples = m_model.examples();
    m_header->setCount(examples.isEmpty() ? QString() : countText(examples.size(), m_model.exampleTotal()));
    const QString word = m_model.word();
    // Offered only for a word that has no context sentences yet, and taken away once the first is
    // added.
    m_add->setVisible(!word.isEmpty() && m_model.contextSentences(word).isEmpty());
}

void ExamSentencesSection::refreshPaper()
{
    const QString paper = m_model.examplePaper();
    if (paper == m_paper)
        return;
    // Stored before loading, so a repeated signal for the same paper stops at the check above and
    // does not load twice.
    m_paper = paper;
    if (m_picker->selection().toString() != paper) {
        // The selection here follows the model; unblocked, the picker would report it back as a
        // choice by the user.
        const QSignalBlocker blocker(m_picker);
        m_picker->setSelection(paper);
    }
    // Another exam type: the list starts again from its first page.
    m_model.loadExamples(true);
}

void ExamSentencesSection::refreshCards()
{
    // Cards are built only for a list on screen; a hidden one catches up
    // when it is shown.
    if (!isVisible()) {
        m_cardsStale = true;
        return;
    }
    m_cardsStale = false;
    const J::Array examples = m_model.examples();
    // Cards past the list stay as spares, closed, for the next word's pages
    // (a card keeps its place, so it keeps its position in the list).
    while (m_cards.size() > std::max<qsizetype>(examples.size(), spareCards)) {
        // Going from 50 cards to 10 examples deletes 20 and leaves 30: 10 to show and 20 spare.
        // With 45 examples, 45 stay. Taking from the end keeps the positions of the others
        // unchanged.
        ExampleCard *card = m_cards.takeLast();
        card->hide();
        // Deletion waits for the event loop, in case the refresh was set off by a click on this
        // very card, whose handler is still running.
        card->deleteLater();
    }
    while (m_cards.size() < examples.size()) {
        // Captured by value and valid for the card's whole life, since cards are added and removed
        // only at the end: card 3 always stands for example 3 of the current list.
        const int index = int(m_cards.size());
        auto *card = new ExampleCard([this, index] { save(index); }, [this, index] { m_model.speakExample(index); },
                                     this);
        m_cardsLayout->addWidget(card);
        m_cards.append(card);
    }
    // Set before the two refreshes at the end, which go through the cards up to this count.
    m_shown = examples.size();
    for (qsizetype index = 0; index < m_cards.size(); ++index) {
        ExampleCard *card = m_cards[index];
        if (index < m_shown) {
            // Filled before it is shown, so a reused card does not appear with its former text.
            card->setExample(examples[index]);
            card->show();
        } else if (!card->isHidden()) {
            // isHidden() is about the card's own state, so spares that were put away earlier are
            // skipped and not cleared again.
            card->hide();
            card->clear();
        }
    }
    // setExample leaves the save and speech buttons alone, so a reused card would otherwise keep
    // the state of its former example.
    refreshSaved();
    refreshSpeech();
}

void ExamSentencesSection::refreshSaved()
{
    const QString word = m_model.word();
    // The text comes from the card's own example, not the model's list, so the mark fits what is
    // on screen even if the list has changed meanwhile.
    for (qsizetype index = 0; index < m_shown; ++index)
        m_cards[index]->setSaved(m_model.isContextSentenceSaved(word, m_cards[index]->example()["english"].text()));
}

void ExamSentencesSection::refreshSpeech()
{
    const std::optional<int> loading = m_model.loadingExampleIndex();
    // At most one card matches; the rest are reset, which also stops the wheel on the card that
    // was loading before.
    for (qsizetype index = 0; index < m_shown; ++index)
        m_cards[index]->setSpeechLoading(loading && *loading == index);
}

void ExamSentencesSection::refreshFooter()
{
    const Footer state = footer(m_model.examplesLoading(), m_model.examplesError(), m_model.exampleOffset(),
                                m_model.exampleTotal(), !m_model.examples().isEmpty());
    m_loading->setVisible(state == Footer::loading);
    m_error->setVisible(state == Footer::error);
    // The message is read only while the error row is shown, so its label may hold an old one when
    // hidden.
    if (state == Footer::error)
        m_errorText->setPlainText(m_model.examplesError());
    m_more->setVisible(state == Footer::more);
    m_note->setVisible(state == Footer::note);
    if (state == Footer::note)
        m_note->setPlainText(noteText(m_model.word()));
}

void ExamSentencesSection::save(int index)
{
    const J::Array examples = m_model.examples();
    // The position was fixed when the card was built, while the list is read at the click and may
    // be shorter by then.
    if (index < 0 || index >= examples.size())
        return;
    const J example = examples[index];
    const QString word = m_model.word();
    const QString english = example["english"].text();
    // The same test as for the card's mark. An example already saved gets a status message instead
    // of a second copy.
    if (m_model.isContextSentenceSaved(word, english)) {
        m_model.setStatus(QStringLiteral("「") + word + QStringLiteral("」的这条例句已在「我的例句」中。"));
        return;
    }
    m_model.saveContextSentence(word, english, example["translation"].text(), savedSource(example),
                                matchedForm(example).value_or(QString()));
}
