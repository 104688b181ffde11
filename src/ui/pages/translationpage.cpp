/*
 * Builds the paragraph translation page and keeps it in step with the AppModel. Edits and picks
 * are written to the model, and its signals lead to three refresh methods that read their state
 * back from it: source and button, output, and key words. The chips are rebuilt from the extracted
 * words, while m_selected holds which of them are chosen; whatever changes it calls
 * refreshSelection() afterwards to update the chips, heading and buttons. Adding words and saving
 * a sentence answer through callbacks that may outlive the page, so these check a guarded pointer
 * first.
 */
#include "ui/pages/translationpage.h"

#include "base/translationlimit.h"
#include "model/appmodel.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/card.h"
#include "ui/kit/linkedtext.h"
#include "ui/kit/morphemeflowlayout.h"
#include "ui/kit/palette.h"
#include "ui/kit/quivpicker.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"
#include "ui/pages/focusorder.h"
#include "ui/pages/keywordchip.h"
#include "ui/pages/linkhandler.h"
#include "ui/pages/pagelabel.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTextDocument>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <functional>

namespace {

const QString chineseToEnglish = QStringLiteral("zh-CN|en");
constexpr int outputFadeMs = 170;

DropdownOptionList directions()
{
    // The first string of a pair is the value exchanged with the model, the second the label
    // shown.
    return {{QStringLiteral("en|zh-CN"), QStringLiteral("英译中")}, {chineseToEnglish, QStringLiteral("中译英")}};
}

PageLabel *sectionLabel(const QString &text, QWidget *parent)
{
    return new PageLabel(text, 11, QFont::DemiBold, [] { return Palette::muted(); }, parent);
}

LinkedText::Fields textFields(const QString &text)
{
    LinkedText::Fields fields;
    fields.text = text;
    fields.size = 16;
    fields.color = [] { return Palette::ink(); };
    return fields;
}

// The text to translate. It takes no paste or drop that would carry it past
// what one translation takes: a megabyte pasted as one line would hold the
// window up for seconds while it is laid out, and could not be translated
// anyway. The clipboard keeps the text; `refused` says why it stayed out.
class SourceEditor final : public QPlainTextEdit
{
public:
    explicit SourceEditor(std::function<void()> refused) : m_refused(std::move(refused)) {}

protected:
    void insertFromMimeData(const QMimeData *source) override
    {
        // Typing and setPlainText do not pass through here. Data without text goes straight to the
        // base class.
        if (source && source->hasText()) {
            const QTextCursor cursor = textCursor();
            // The document counts one paragraph separator more than its text.
            const qsizetype kept = document()->characterCount() - 1 - (cursor.selectionEnd() - cursor.selectionStart());
            // The selection counts as gone, since a paste replaces it. If the limit were 100, a
            // text of 90 with 20 selected would keep 70, so 30 more would fit and 31 would be
            // refused.
            if (kept + source->text().size() > maxTranslationLength) {
                m_refused();
                return;
            }
        }
        QPlainTextEdit::insertFromMimeData(source);
    }

private:
    std::function<void()> m_refused;
};

// The editor's surface: paper in a rounded rectangle with a thin outline,
// the text 8 pixels inside it.
class EditorFrame final : public QWidget
{
public:
    EditorFrame(QPlainTextEdit *editor, QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        // The layout makes the editor, created without a parent, a child of this frame, which then
        // owns it. Of the 140 pixels of height the margins leave it 124.
        layout->addWidget(editor);
        setFixedHeight(140);
        Palette::watch(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in, the one pixel outline falls on whole pixels and is not cut off at the
        // edge.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(Palette::border(), 1));
        painter.setBrush(Palette::paper());
        painter.drawRoundedRect(bounds, 10, 10);
    }
};

// The translation's card: a card whose paper is washed with the accent
// colour towards its lower right corner, with an accent outline.
class TranslationCard final : public Card
{
public:
    explicit TranslationCard(QWidget *parent) : Card(20, parent)
    {
        contentLayout()->setSpacing(12);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        const qreal radius = cornerRadius;
        // The wash laid over paper beforehand: a gradient between two opaque
        // colours blends smoothly, and the card stays opaque over its shadow.
        const QColor paper = Palette::paper();
        const QColor wash = Palette::wash();
        // A wash of alpha 0.2 gives a cover of 0.13, so a wash channel of 0.5 over paper at 1.0
        // ends as 0.065 + 0.87 = 0.935.
        const float cover = 0.65f * wash.alphaF();
        const auto over = [cover](float top, float under) { return top * cover + under * (1 - cover); };
        const QColor end = QColor::fromRgbF(over(wash.redF(), paper.redF()), over(wash.greenF(), paper.greenF()),
                                            over(wash.blueF(), paper.blueF()));
        QLinearGradient fill(bounds.topLeft(), bounds.bottomRight());
        fill.setColorAt(0, paper);
        fill.setColorAt(1, end);
        QPainterPath shape;
        shape.addRoundedRect(bounds, radius, radius);
        painter.fillPath(shape, fill);
        QColor edge = Palette::accent();
        edge.setAlphaF(0.32f);
        // The outline moves in by half its width and its radius shrinks by as much, so it follows
        // the card's edge without being cut.
        constexpr qreal width = 0.85;
        painter.setPen(QPen(edge, width));
        painter.drawRoundedRect(bounds.adjusted(width / 2, width / 2, -width / 2, -width / 2), radius - width / 2,
                                radius - width / 2);
    }
};

} // namespace

// Keeps a reference to the model, which must outlive the page. The editor and the picker are
// filled before their signals are connected, so building the page does not write their values
// back.
TranslationPage::TranslationPage(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    const auto ink = [] { return Palette::ink(); };
    const auto muted = [] { return Palette::muted(); };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(9);
    header->addWidget(new PageLabel(QStringLiteral("段落翻译"), 23, QFont::DemiBold, ink, this));
    header->addStretch(1);
    m_direction = new QuivPicker(QStringLiteral("翻译方向"), directions(), model.translationDirection(), std::nullopt, 34,
                                 this);
    m_direction->setFixedWidth(104);
    m_direction->setAccessibleName(QStringLiteral("翻译方向"));
    header->addWidget(m_direction);
    m_translate = new StyledButton(QStringLiteral("翻译"), QuivButtonStyle{true, false}, this);
    m_translate->setAccessibleName(QStringLiteral("翻译"));
    header->addWidget(m_translate);
    layout->addLayout(header);

    m_editor = new SourceEditor([this] { m_model.refuseLongTranslation(); });
    m_editor->setAccessibleName(QStringLiteral("原文"));
    m_editor->setFont(pixelFont(m_editor->font(), 15));
    m_editor->setFrameShape(QFrame::NoFrame);
    // The frame already leaves space around the text, and its paper has to show through, so the
    // editor has no margin of its own and a transparent background.
    m_editor->document()->setDocumentMargin(0);
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A paragraph has no use for tab characters; Tab moves on to the texts.
    m_editor->setTabChangesFocus(true);
    slimScrollBar(m_editor->verticalScrollBar());
    noFocusRing(m_editor);
    // Runs once now and again at each appearance change, because a palette holds fixed colours.
    const auto recolourEditor = [this] {
        QPalette colours = m_editor->palette();
        colours.setColor(QPalette::Base, Qt::transparent);
        colours.setColor(QPalette::Text, Palette::ink());
        m_editor->setPalette(colours);
    };
    recolourEditor();
    connect(&Palette::instance(), &Palette::appearanceChanged, m_editor, recolourEditor);
    m_editor->setPlainText(model.translationInput());
    layout->addWidget(new EditorFrame(m_editor, this));

    layout->addWidget(new PageLabel(QStringLiteral("点击英文单词查看释义。"), 11, QFont::Normal, muted, this));

    QScrollArea *scroll = verticalScroller(this);
    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    // Room on the right for the scroll bar, and below for the last card's shadow.
    columnLayout->setContentsMargins(0, 0, 5, 14);
    columnLayout->setSpacing(14);

    // The cards are as tall as their wrapped text: a card's own policy caps
    // it at the height of one unwrapped line.
    auto *sourceCard = new Card(20, column);
    sourceCard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sourceCard->contentLayout()->setSpacing(12);
    sourceCard->addContent(sectionLabel(QStringLiteral("原文"), sourceCard));
    m_source = new LinkedText(sourceCard);
    m_source->setAccessibleName(QStringLiteral("原文"));
    LinkHandler::route(m_source);
    sourceCard->addContent(m_source);
    columnLayout->addWidget(sourceCard);

    auto *outputCard = new TranslationCard(column);
    outputCard->addContent(sectionLabel(QStringLiteral("译文"), outputCard));
    m_output = new LinkedText(outputCard);
    m_output->setAccessibleName(QStringLiteral("译文"));
    // Hidden at first, so that refreshOutput() finds nothing to change while the model has no
    // translation.
    m_output->hide();
    LinkHandler::route(m_output);
    outputCard->addContent(m_output);
    columnLayout->addWidget(outputCard);
    m_outputCard = outputCard;

    auto *keyWordCard = new Card(20, column);
    keyWordCard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    keyWordCard->contentLayout()->setSpacing(11);
    auto *keyWordHeader = new QWidget(keyWordCard);
    auto *headerRow = new QHBoxLayout(keyWordHeader);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(8);
    m_keyWordHeading = new PageLabel(14, QFont::DemiBold, ink, keyWordHeader);
    m_keyWordHeading->setFont(pixelFont(m_keyWordHeading->font(), 13.5, QFont::DemiBold));
    headerRow->addWidget(m_keyWordHeading);
    headerRow->addStretch(1);
    m_selectAll = new StyledButton(QStringLiteral("全选"), QuivButtonStyle{false, true}, keyWordHeader);
    headerRow->addWidget(m_selectAll);
    m_batch = new StyledButton(QStringLiteral("＋ 批量加入云词本"), QuivButtonStyle{true, true}, keyWordHeader);
    headerRow->addWidget(m_batch);
    keyWordCard->addContent(keyWordHeader);
    m_chipBox = new QWidget(keyWordCard);
    // The parent argument makes this the layout of m_chipBox; refreshKeyWords() reaches it through
    // layout() to add the chips.
    new MorphemeFlowLayout({.spacing = 7, .lineSpacing = 7, .expandLast = false, .lastMinWidth = 185}, m_chipBox);
    keyWordCard->addContent(m_chipBox);
    m_status = new PageLabel(12, QFont::Normal, muted, keyWordCard);
    m_status->setFont(pixelFont(m_status->font(), 11.5));
    m_status->setWordWrap(true);
    m_status->hide();
    keyWordCard->addContent(m_status);
    columnLayout->addWidget(keyWordCard);
    m_keyWordCard = keyWordCard;

    // Takes up spare height, so the cards stay at the top when they do not fill the view.
    columnLayout->addStretch(1);
    setScrollerContent(scroll, column);
    layout->addWidget(scroll, 1);

    // A word clicked in either text carries its sentence to the word page.
    LinkHandler::install(this, [this](const QString &link) {
        if (const std::optional<QString> word = LinkHandler::appSchemeWord(link))
            m_model.lookupFromTranslation(*word);
        else
            LinkHandler::openOutside(link);
    });

    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        // Written back only when it differs, or the cursor would jump.
        const QString text = m_editor->toPlainText();
        if (text != m_model.translationInput())
            m_model.setTranslationInput(text);
    });
    // The way back, for a text set by the model. After typing both sides are already equal, so the
    // round of signals ends here; setPlainText would also throw away the undo history.
    connect(&model, &AppModel::translationInputChanged, this, [this] {
        if (m_editor->toPlainText() != m_model.translationInput())
            m_editor->setPlainText(m_model.translationInput());
    });
    // The same guard in both directions for the picker: a change is passed on only if the other
    // side differs.
    connect(m_direction, &QuivPicker::selectionChanged, this, [this](const QVariant &selection) {
        const QString direction = selection.toString();
        if (direction != m_model.translationDirection())
            m_model.setTranslationDirection(direction);
    });
    connect(&model, &AppModel::translationDirectionChanged, this, [this] {
        if (m_direction->selection().toString() != m_model.translationDirection())
            m_direction->setSelection(m_model.translationDirection());
    });
    // The label is set first, so that it is in place when the translation starts.
    connect(m_translate, &QAbstractButton::clicked, this, [this] {
        m_model.setLastTranslationSourceLabel(QStringLiteral("段落翻译"));
        m_model.translate();
    });
    connect(m_selectAll, &QAbstractButton::clicked, this, &TranslationPage::toggleAll);
    connect(m_batch, &QAbstractButton::clicked, this, &TranslationPage::runBatch);

    // Each refresh reads what it shows from the model rather than from the signal, so these may
    // arrive in any order.
    connect(&model, &AppModel::translatingChanged, this, &TranslationPage::refreshResult);
    connect(&model, &AppModel::translationSourceChanged, this, &TranslationPage::refreshResult);
    connect(&model, &AppModel::translationOutputChanged, this, &TranslationPage::refreshOutput);
    connect(&model, &AppModel::translationProviderChanged, this, &TranslationPage::refreshOutput);
    connect(&model, &AppModel::extractedWordsChanged, this, &TranslationPage::refreshKeyWords);

    // A page shown again starts with nothing selected, until the list changes.
    m_key = extractedKey(model.extractedWords());
    // Signals tell just of changes, so what the model already holds is shown here. The page is not
    // visible yet, so a translation appears without a fade.
    refreshResult();
    refreshOutput();
    refreshKeyWords();
}

// Lets refreshKeyWords() tell one list from another: the words in order, joined by commas, so
// "a,b" and "b,a" differ. Changes to an entry's other fields go unnoticed.
QString TranslationPage::extractedKey(const J::Array &keyWords)
{
    QStringList words;
    words.reserve(keyWords.size());
    for (const J &entry : keyWords)
        words.append(entry.wordText());
    return words.join(QLatin1Char(','));
}

QString TranslationPage::keyWordHeading(qsizetype total, qsizetype selected)
{
    return QStringLiteral("重点生词 · 共 %1 个（已选 %2）").arg(total).arg(selected);
}

// Walks the list rather than the set, so the result keeps the list's order. A word listed twice
// comes out twice: the list a, b, a with a selected gives a, a.
QStringList TranslationPage::batchWords(const J::Array &keyWords, const QSet<QString> &selected)
{
    QStringList words;
    for (const J &entry : keyWords) {
        const QString word = entry.wordText();
        if (selected.contains(word))
            words.append(word);
    }
    return words;
}

// With 5 words asked for, 3 added reports the 3; 0 added reports that the 5 were there already.
QString TranslationPage::batchResultText(qint64 added, qsizetype asked, const QString &title)
{
    if (added != 0)
        return QStringLiteral("✓ 已将 %1 个新词批量加入「%2」").arg(added).arg(title);
    return QStringLiteral("所选 %1 个单词均已在当前云词本中。").arg(asked);
}

QString TranslationPage::savedSentenceText(const QString &word)
{
    return QStringLiteral("✓ 已收藏「%1」的例句，可在左侧「我的例句」中查看与自测。").arg(word);
}

void TranslationPage::refreshResult()
{
    const bool running = m_model.translating();
    m_translate->setText(running ? QStringLiteral("翻译中…") : QStringLiteral("翻译"));
    // Disabled while a translation runs, so that a click cannot start a second one.
    m_translate->setEnabled(!running);

    const QString source = m_model.translationSource();
    const QString shown = source.isEmpty() ? QStringLiteral("在上方输入或粘贴原文。") : source;
    // A change of the running state also leads here; the comparison keeps an unchanged text from
    // being set again.
    if (m_source->fields().text != shown)
        m_source->setFields(textFields(shown));
}

void TranslationPage::refreshOutput()
{
    const QString output = m_model.translationOutput();
    const QString provider = m_model.translationProvider();
    m_output->setToolTip(!output.isEmpty() && !provider.isEmpty()
                             ? plainToolTip(QStringLiteral("翻译来源 ") + provider)
                             : QString());
    // An emptied output leaves the old text in place, so that the fade out still has something to
    // show.
    if (!output.isEmpty() && m_output->fields().text != output)
        m_output->setFields(textFields(output));

    const bool show = !output.isEmpty();
    // During a fade out the text is still visible but on its way to hidden, so it counts as
    // hidden, and output arriving then turns the fade round. A running fade in counts as shown and
    // is left alone when just the text or provider changes.
    const bool fadingOut = m_outputFade && m_outputFade->endValue().toReal() == 0.0;
    // Visibility is asked relative to the card, because isVisible() would be false whenever the
    // page itself is hidden.
    if (show == (m_output->isVisibleTo(m_outputCard) && !fadingOut))
        return;
    if (m_outputFade) {
        // Stopped before its end, the animation does not emit finished, so its closing step is
        // skipped and the effect stays at the opacity it had reached.
        m_outputFade->stop();
        delete m_outputFade;
    }
    if (Palette::reduceMotion() || !isVisible()) {
        m_output->setGraphicsEffect(nullptr);
        m_output->setVisible(show);
        return;
    }
    // Fades in as it arrives and out as a new translation starts.
    auto *opacity = qobject_cast<QGraphicsOpacityEffect *>(m_output->graphicsEffect());
    // An effect left by an interrupted fade carries on from where it stood: stopped at 0.4 on the
    // way out, the new fade runs from 0.4 to 1. A new effect starts at the opposite end.
    if (!opacity) {
        opacity = new QGraphicsOpacityEffect(m_output);
        opacity->setOpacity(show ? 0.0 : 1.0);
        m_output->setGraphicsEffect(opacity);
    }
    m_output->show();
    auto *fade = new QVariantAnimation(this);
    fade->setStartValue(opacity->opacity());
    fade->setEndValue(show ? 1.0 : 0.0);
    fade->setDuration(outputFadeMs);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    // Tied to the effect, so no value is sent to it once it is deleted.
    connect(fade, &QVariantAnimation::valueChanged, opacity,
            [opacity](const QVariant &value) { opacity->setOpacity(value.toReal()); });
    // With the effect removed, the next fade makes a new one that starts at its proper end. After
    // a fade out the widget is hidden just now, not when the fade began.
    connect(fade, &QVariantAnimation::finished, this, [this, show] {
        m_output->setGraphicsEffect(nullptr);
        m_output->setVisible(show);
    });
    // The animation deletes itself when it ends, so m_outputFade has to be a pointer that becomes
    // null by itself for the tests above to hold.
    m_outputFade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void TranslationPage::refreshKeyWords()
{
    const J::Array words = m_model.extractedWords();
    const QString key = extractedKey(words);
    // Different words start out fully selected and drop the message about the former list. With
    // the same words the selection stays, though the chips are still rebuilt.
    if (key != m_key) {
        m_key = key;
        m_selected.clear();
        for (const J &entry : words)
            m_selected.insert(entry.wordText());
        setBatchStatus(QString());
    }

    for (KeyWordChip *chip : std::as_const(m_chips)) {
        // A chip's own menu may have led here.
        chip->hide();
        // Deleted later, since the chip may still be sending the signal that led here.
        chip->deleteLater();
    }
    m_chips.clear();
    for (const J &entry : words) {
        auto *chip = new KeyWordChip(KeyWordChip::entryOf(entry), m_chipBox);
        const QString word = chip->entry().word;
        // The lambda holds the word, not the chip, so two chips with the same word act on one
        // entry of the selection.
        connect(chip, &QAbstractButton::toggled, this, [this, word](bool on) { setWordSelected(word, on); });
        connect(chip, &KeyWordChip::lookupRequested, this,
                [this](const QString &lookedUp) { m_model.lookupFromTranslation(lookedUp); });
        connect(chip, &KeyWordChip::saveRequested, this, &TranslationPage::saveSentence);
        m_chipBox->layout()->addWidget(chip);
        m_chips.append(chip);
    }
    m_keyWordCard->setVisible(!words.isEmpty());
    // New chips come after the card's buttons, not at the window's end.
    orderTabStops(m_keyWordCard->parentWidget());
    refreshSelection();
}

// Must run after a change to m_selected or m_batchBusy, and after new chips are made, since they
// get their mark here.
void TranslationPage::refreshSelection()
{
    const qsizetype total = m_model.extractedWords().size();
    const qsizetype selected = m_selected.size();
    for (KeyWordChip *chip : std::as_const(m_chips))
        chip->setSelected(m_selected.contains(chip->entry().word));
    m_keyWordHeading->setPlainText(keyWordHeading(total, selected));
    // Counts, not words: the list may name a word twice.
    m_selectAll->setText(selected == total ? QStringLiteral("取消全选") : QStringLiteral("全选"));
    m_selectAll->setAccessibleName(m_selectAll->text());
    m_batch->setText(m_batchBusy ? QStringLiteral("加入中…") : QStringLiteral("＋ 批量加入云词本"));
    m_batch->setAccessibleName(QStringLiteral("批量加入云词本"));
    m_batch->setEnabled(!m_batchBusy && !m_selected.isEmpty());
}

// Called by a chip's toggled signal. If another chip has the same word, refreshSelection() brings
// it along.
void TranslationPage::setWordSelected(const QString &word, bool selected)
{
    // The chips follow the selection, which reports back the same state.
    if (selected == m_selected.contains(word))
        return;
    if (selected)
        m_selected.insert(word);
    else
        m_selected.remove(word);
    refreshSelection();
}

// Clears the selection only when it is complete: with 2 of 5 different words selected, the first
// click selects 5 and the second none.
void TranslationPage::toggleAll()
{
    const J::Array words = m_model.extractedWords();
    if (m_selected.size() == words.size()) {
        m_selected.clear();
    } else {
        m_selected.clear();
        for (const J &entry : words)
            m_selected.insert(entry.wordText());
    }
    refreshSelection();
}

void TranslationPage::runBatch()
{
    // Collected before the request goes out, so later changes to the selection do not alter it.
    const QStringList words = batchWords(m_model.extractedWords(), m_selected);
    if (words.isEmpty() || m_batchBusy)
        return;
    // Set before refreshSelection(), which disables the button by it; the test above also turns
    // away a second run.
    m_batchBusy = true;
    setBatchStatus(QStringLiteral("正在批量加入云词本…"));
    refreshSelection();
    // Turns null when the page is destroyed, which may happen before the answer comes.
    QPointer<TranslationPage> self(this);
    AppModel &model = m_model;
    m_model.batchAddToNotepad(words, [self, &model, asked = words.size()](qint64 added,
                                                                      const std::optional<CoreFailure> &failure) {
        // A page that has been left shows nothing; the model has done its part.
        if (!self)
            return;
        // Cleared after a failure too, or the button would stay disabled. A failure's message
        // takes the place of the count.
        self->m_batchBusy = false;
        self->setBatchStatus(failure ? failure->message : batchResultText(added, asked, model.selectedNotepadTitle()));
        self->refreshSelection();
    });
}

void TranslationPage::saveSentence(const QString &word)
{
    QPointer<TranslationPage> self(this);
    // The word is captured by copy, because the caller's reference may be gone when the callback
    // runs.
    m_model.saveFromTranslation(word, [self, word] {
        if (self)
            self->setBatchStatus(savedSentenceText(word));
    });
}

// One line serves both the batch and the saved sentence, so the latest message replaces the one
// before. An empty status hides the label.
void TranslationPage::setBatchStatus(const QString &status)
{
    m_batchStatus = status;
    m_status->setPlainText(status);
    m_status->setVisible(!status.isEmpty());
}
