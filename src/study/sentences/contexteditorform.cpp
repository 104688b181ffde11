/*
 * Implements the form that adds, edits and deletes an example sentence, and the fixed-size sheet
 * that hosts it. loadInitial() copies the item into the input fields and into the id, cloud id and
 * origin; from then on each edit or login change runs refresh(), which derives titles, badge, hint
 * and button states from those fields. Saving and deleting lock the buttons, hand the work to
 * AppModel and come back through finishTask(), which either shows the failure or calls the close
 * callback. That callback may destroy the form, so replies and the code after it go through a
 * QPointer.
 */
#include "study/sentences/contexteditorform.h"

#include "model/appmodel.h"
#include "study/sentences/sheetparts.h"
#include "study/sentences/studywidgets.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/dialogheader.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"
#include "ui/pages/pagelabel.h"
#include "ui/pages/sectionwidgets.h"
#include "ui/pages/tintedbox.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace {

// Used in three places that should agree: the placeholder of the source field, the text loaded for
// an item with a blank source, and the value saved when the field is left blank.
const QString defaultSource = QStringLiteral("自建例句");
// Must stay one of the separators in parseTags(), or text joined by toggleTag() or loadInitial()
// would be read back as a single tag.
const QString tagJoiner = QStringLiteral("，");
constexpr int maxTags = 10;
constexpr int maxTagCharacters = 30;

QColor rgb(double red, double green, double blue, double alpha = 1)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

// The first `count` user-perceived characters of `text`.
QString leftCharacters(const QString &text, qsizetype count)
{
    // The finder starts at 0 and moves one grapheme per step, so a letter with a combining accent
    // counts once and is never cut in half. If the text runs out first, seen stays below count and
    // the whole text is returned: two characters with a count of 30 come back unchanged.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (seen < count && finder.toNextBoundary() != -1)
        ++seen;
    return seen < count ? text : text.left(finder.position());
}

// A multi-line editor on a paper panel whose height follows its text
// between two bounds.
class TextBox final : public QWidget
{
public:
    // The bounds are outer heights in pixels, with the inset included, and minimumHeight must not
    // exceed maximumHeight because fitHeight() passes both to std::clamp.
    TextBox(qreal pixelSize, int minimumHeight, int maximumHeight, const QString &name, QWidget *parent)
        : QWidget(parent), m_minimum(minimumHeight), m_maximum(maximumHeight)
    {
        editor = new QPlainTextEdit(this);
        editor->setFrameShape(QFrame::NoFrame);
        editor->setFont(pixelFont(editor->font(), pixelSize));
        // Tab moves on to the next field instead of being typed into the text.
        editor->setTabChangesFocus(true);
        editor->setAccessibleName(name);
        // Neither the editor nor its viewport fills its background, and recolour() makes the base
        // colour transparent; together they let the rounded panel from paintEvent() show through.
        editor->viewport()->setAutoFillBackground(false);
        editor->setAutoFillBackground(false);
        editor->document()->setDocumentMargin(0);
        noFocusRing(editor);
        slimScrollBar(editor->verticalScrollBar());
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(inset, inset, inset, inset);
        layout->addWidget(editor);
        setFixedHeight(m_minimum);
        recolour();
        connect(&Palette::instance(), &Palette::appearanceChanged, this, [this] { recolour(); });
        connect(editor->document(), &QTextDocument::contentsChanged, this, [this] { fitHeight(); });
    }

    QPlainTextEdit *editor;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintRoundedPanel(painter, QRectF(rect()), 9, Palette::paper(), Palette::border(), 0.9);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        // A new width wraps the text differently and so changes the line count; without a new fit
        // the box would keep the height of the old wrapping until the next edit.
        QWidget::resizeEvent(event);
        fitHeight();
    }

private:
    static constexpr int inset = 6;

    void fitHeight()
    {
        // For a plain text editor the document height is a number of lines, not pixels, which is
        // why it is multiplied by the line spacing. With a spacing of 18, five lines want 90 + 12
        // + 8 = 110, which fits bounds of 84 and 114; six lines want 128 and are held at 114,
        // where the editor scrolls.
        const qreal lines = editor->document()->size().height();
        const int wanted = int(std::ceil(lines * QFontMetricsF(editor->font()).lineSpacing())) + 2 * inset + 8;
        setFixedHeight(std::clamp(wanted, m_minimum, m_maximum));
    }

    void recolour()
    {
        // Starts from the editor's current palette so that roles not set here keep their colours.
        // The update() at the end repaints the panel, whose own colours are read afresh in
        // paintEvent().
        QPalette palette = editor->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, Palette::ink());
        palette.setColor(QPalette::PlaceholderText, Palette::muted());
        editor->setPalette(palette);
        update();
    }

    int m_minimum;
    int m_maximum;
};

QLineEdit *framedField(const QString &placeholder, const QString &name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(name);
    inputFrame(field, 34);
    plainFieldColours(field);
    return field;
}

PageLabel *fieldLabel(const QString &text, QWidget *parent)
{
    return new PageLabel(text, 12, QFont::DemiBold, Palette::ink, parent);
}

// Amber marks an edit that still has to reach the cloud; the other states share the accent
// colours. Colours are handed over as functions, not as fixed values.
CapsuleLabel::Look badgeLook(bool unsynced)
{
    CapsuleLabel::Look look;
    look.pixelSize = 11;
    look.weight = QFont::DemiBold;
    look.horizontalPadding = 8;
    look.verticalPadding = 3;
    look.borderWidth = 0.8;
    if (unsynced) {
        look.text = [] { return rgb(0.65, 0.34, 0.03); };
        look.fill = [] { return rgb(0.96, 0.62, 0.04, 0.16); };
        look.border = [] { return rgb(0.96, 0.62, 0.04, 0.35); };
    } else {
        look.text = Palette::deep;
        look.fill = Palette::wash;
        look.border = faded(Palette::accent, 0.32);
    }
    return look;
}

} // namespace

// onClose must hold a function: the header, the cancel button and finishTask() call it without a
// check, and an empty std::function throws. Without an editingItem the form starts a new sentence
// for initialWord.
ContextSentenceEditorForm::ContextSentenceEditorForm(AppModel &model, std::optional<J> editingItem,
                                                     const QString &initialWord, bool allowEditWord,
                                                     std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_model(model), m_editingItem(std::move(editingItem)), m_initialWord(initialWord),
      m_allowEditWord(allowEditWord), m_onClose(std::move(onClose))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new DialogHeader(QString(), [this] { m_onClose(); }, this);
    layout->addWidget(m_header);

    auto *body = new QWidget(this);
    layout->addWidget(body, 1);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(12);

    m_title = new PageLabel(21, QFont::DemiBold, Palette::ink, body);
    column->addWidget(m_title);

    auto *banner = new TintedBox({Palette::canvas, Palette::border, 0.8, 10}, body);
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(12, 9, 12, 9);
    bannerRow->setSpacing(10);
    m_badge = new CapsuleLabel(badgeLook(false), banner);
    bannerRow->addWidget(m_badge, 0, Qt::AlignVCenter);
    m_hint = new PageLabel(12, QFont::Normal, Palette::muted, banner);
    m_hint->setWordWrap(true);
    bannerRow->addWidget(m_hint, 1, Qt::AlignVCenter);
    column->addWidget(banner);

    m_wordRow = new QWidget(body);
    auto *wordRow = new QHBoxLayout(m_wordRow);
    wordRow->setContentsMargins(0, 0, 0, 0);
    wordRow->setSpacing(8);
    auto *wordLabel = fieldLabel(QStringLiteral("所属单词 *"), m_wordRow);
    wordLabel->setFixedWidth(64);
    wordRow->addWidget(wordLabel);
    m_word = framedField(QStringLiteral("输入英文单词或短语"), QStringLiteral("所属单词"), m_wordRow);
    wordRow->addWidget(m_word, 1);
    column->addWidget(m_wordRow);

    // Returns the inner editor, not the box, since the form reads and writes only the text; the
    // box itself belongs to body.
    const auto textBlock = [&](const QString &label, const QString &name, qreal size, int low, int high) {
        auto *block = new QVBoxLayout;
        block->setSpacing(5);
        block->addWidget(fieldLabel(label, body));
        auto *box = new TextBox(size, low, high, name, body);
        block->addWidget(box);
        column->addLayout(block);
        return box->editor;
    };
    m_sentence = textBlock(QStringLiteral("英文例句 *"), QStringLiteral("英文例句"), 14.5, 84, 114);
    m_translation = textBlock(QStringLiteral("中文译文"), QStringLiteral("中文译文"), 13.5, 68, 92);

    auto *details = new TintedBox({Palette::canvas, Palette::border, 0.8, 10}, body);
    auto *detailRows = new QVBoxLayout(details);
    detailRows->setContentsMargins(12, 12, 12, 12);
    detailRows->setSpacing(9);
    // press arrives as a reference to a temporary, so each pill's handler keeps its own copy along
    // with its entry. The source pills replace the field's text, while the tag pills switch one
    // tag on or off.
    const auto detailRow = [&](const QString &label, QLineEdit *field, const QStringList &quick,
                               const std::function<void(const QString &)> &press) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *name = fieldLabel(label, details);
        name->setFixedWidth(34);
        row->addWidget(name);
        field->setFixedWidth(170);
        row->addWidget(field);
        auto *pills = new QHBoxLayout;
        pills->setSpacing(5);
        for (const QString &entry : quick) {
            auto *pill = new StyledButton(entry, PillButtonStyle{true}, details);
            pill->setAccessibleName(label + QStringLiteral("：") + entry);
            connect(pill, &QAbstractButton::clicked, this, [press, entry] { press(entry); });
            pills->addWidget(pill);
        }
        row->addLayout(pills);
        row->addStretch(1);
        detailRows->addLayout(row);
    };
    m_source = framedField(defaultSource, QStringLiteral("来源"), details);
    detailRow(QStringLiteral("来源"), m_source, quickSources(), [this](const QString &entry) { m_source->setText(entry); });
    m_tags = framedField(QStringLiteral("逗号或空格分隔"), QStringLiteral("标签"), details);
    detailRow(QStringLiteral("标签"), m_tags, quickTags(),
              [this](const QString &entry) { m_tags->setText(toggleTag(m_tags->text(), entry)); });
    column->addWidget(details);

    m_message = new TintedLabel(QString(), 12, QFont::Normal, Palette::muted, body);
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    column->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_delete = new PlainTextButton(QString(), 12, QFont::Medium, [] { return rgb(0.82, 0.22, 0.28); }, body);
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        // refresh() hides this button when there is no item, and the test guards the dereference
        // as well.
        if (m_editingItem)
            deleteItem(*m_editingItem);
    });
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    m_cancel = new StyledButton(QStringLiteral("取消"), QuivButtonStyle{false, true}, body);
    m_cancel->setAccessibleName(m_cancel->text());
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_onClose(); });
    buttons->addWidget(m_cancel);
    m_saveLocal = new StyledButton(QStringLiteral("保存到本地"), PillButtonStyle{false}, body);
    m_saveLocal->setAccessibleName(m_saveLocal->text());
    connect(m_saveLocal, &QAbstractButton::clicked, this, [this] { save(false); });
    buttons->addWidget(m_saveLocal);
    m_saveCloud = new StyledButton(QStringLiteral("同步到墨墨"), QuivButtonStyle{true, false}, body);
    m_saveCloud->setAccessibleName(m_saveCloud->text());
    connect(m_saveCloud, &QAbstractButton::clicked, this, [this] { save(true); });
    buttons->addWidget(m_saveCloud);
    column->addLayout(buttons);

    // Connected only after every widget that refresh() touches exists, because loadInitial() below
    // sets these fields and each changed text runs refresh() at once.
    for (QLineEdit *field : {m_word, m_source, m_tags})
        connect(field, &QLineEdit::textChanged, this, [this] { refresh(); });
    for (QPlainTextEdit *editor : {m_sentence, m_translation})
        connect(editor, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
    // Logging in or out changes the banner hint and whether the cloud button can be pressed, even
    // when no field is edited.
    connect(&model, &AppModel::loggedInChanged, this, [this] { refresh(); });

    setAccessibleName(QStringLiteral("例句编辑"));
    loadInitial();
}

ContextSentenceEditorForm::~ContextSentenceEditorForm() = default;

QStringList ContextSentenceEditorForm::quickSources()
{
    return {QStringLiteral("自建例句"), QStringLiteral("真题例句"), QStringLiteral("段落翻译"), QStringLiteral("阅读摘录")};
}

QStringList ContextSentenceEditorForm::quickTags()
{
    return {QStringLiteral("考研"), QStringLiteral("四级"), QStringLiteral("六级"),
            QStringLiteral("高考"), QStringLiteral("雅思"), QStringLiteral("托福")};
}

// Splits at any separator, drops empty pieces and repeats that differ only in case, and keeps the
// first spelling. For example, "IELTS, ielts；考研" gives IELTS and 考研. Reading stops at the tenth
// tag, so later ones are ignored.
QStringList ContextSentenceEditorForm::parseTags(const QString &tagsText)
{
    static const QString separators = QStringLiteral(",，、;； \t\n\r");
    QStringList tags;
    QSet<QString> seen;
    qsizetype start = 0;
    // The index runs one past the end so that the end of the text closes the last piece like a
    // separator; the size test below comes first so that at() is not called there.
    for (qsizetype i = 0; i <= tagsText.size() && tags.size() < maxTags; ++i) {
        if (i < tagsText.size() && !separators.contains(tagsText.at(i)))
            continue;
        const QString piece = tagsText.mid(start, i - start).trimmed();
        start = i + 1;
        if (piece.isEmpty())
            continue;
        const QString key = piece.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        tags.append(leftCharacters(piece, maxTagCharacters));
    }
    return tags;
}

// Goes through parseTags(), so the result is also tidied. From "考研 四级", pressing 四级 gives "考研",
// and pressing 六级 gives "考研，四级，六级". With ten tags already there a new one is not added, but one of
// the ten can still be removed.
QString ContextSentenceEditorForm::toggleTag(const QString &tagsText, const QString &tag)
{
    QStringList tags = parseTags(tagsText);
    const auto found = std::find_if(tags.begin(), tags.end(),
                                    [&](const QString &t) { return t.compare(tag, Qt::CaseInsensitive) == 0; });
    if (found != tags.end())
        tags.erase(found);
    else if (tags.size() < maxTags)
        tags.append(tag);
    return tags.join(tagJoiner);
}

// Counts graphemes instead of size(), which counts UTF-16 units and would charge an emoji two or
// more against the limits.
qsizetype ContextSentenceEditorForm::characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// Resets the form to the item it was built with, discarding whatever was typed. It runs at the end
// of construction and again from showEvent().
void ContextSentenceEditorForm::loadInitial()
{
    const J item = m_editingItem.value_or(J());
    // Empty ids become nullopt, so m_itemID having a value means the sentence has a stored id; the
    // titles, the word row and the delete button all rely on that.
    const auto present = [](const QString &text) { return text.isEmpty() ? std::nullopt : std::optional(text); };
    m_itemID = m_editingItem ? present(item["id"].text()) : std::nullopt;
    m_cloudID = m_editingItem ? present(item["cloudId"].text()) : std::nullopt;
    const QString origin = item["origin"].text();
    // A missing origin counts as local, so an item that has a cloud id but no origin is treated as
    // an edit waiting to be synced.
    m_origin = origin.isEmpty() ? QStringLiteral("local") : origin;
    const QString itemWord = item["word"].text().trimmed();
    m_word->setText(itemWord.isEmpty() ? m_initialWord.trimmed() : itemWord);
    m_sentence->setPlainText(item["sentence"].text());
    m_translation->setPlainText(item["translation"].text());
    const QString source = item["source"].text();
    m_source->setText(source.trimmed().isEmpty() ? defaultSource : source);
    QStringList tags;
    for (const J &tag : item["tags"].arrayValue()) {
        if (tag.isString() && !tag.text().isEmpty())
            tags.append(tag.text());
    }
    m_tags->setText(tags.join(tagJoiner));
    m_error.clear();
    // Needed even though the fields are connected: setting a text equal to the old one emits
    // nothing, and the ids, origin and error have no signal.
    refresh();
}

void ContextSentenceEditorForm::save(bool cloud)
{
    const QString word = m_word->text().trimmed();
    // The save buttons only require a word that is not blank, so its length is checked here. The
    // limit counts user-perceived characters after trimming.
    if (word.isEmpty() || characterCount(word) > maxWordCharacters)
        return setError(QStringLiteral("请先填写有效的英文单词。"));
    const QString sentence = m_sentence->toPlainText().trimmed();
    if (sentence.isEmpty())
        return setError(QStringLiteral("请先填写英文例句内容。"));
    QString source = m_source->text().trimmed();
    if (source.isEmpty())
        source = defaultSource;

    // Set before the model is called, so that finishTask() has the last word on the saving state
    // even if the reply comes before the call returns.
    setSaving(true);
    setError({});
    const QPointer<ContextSentenceEditorForm> self(this);
    m_model.saveContextSentenceEdit(word, m_itemID, sentence, m_translation->toPlainText().trimmed(), source,
                                    parseTags(m_tags->text()), cloud, m_cloudID,
                                    [self](const std::optional<CoreFailure> &failure) {
                                        // A form closed meanwhile has nothing left to show or close.
                                        if (self)
                                            self->finishTask(failure, true);
                                    });
}

// The reply has three outcomes: a failure keeps the form open with its message, even if deleted is
// true; no failure but nothing deleted just unlocks the buttons; a deletion closes the form.
void ContextSentenceEditorForm::deleteItem(const J &item)
{
    setSaving(true);
    setError({});
    const QPointer<ContextSentenceEditorForm> self(this);
    m_model.deleteContextSentence(item, true, [self](bool deleted, const std::optional<CoreFailure> &failure) {
        if (self)
            self->finishTask(failure, deleted);
    });
}

void ContextSentenceEditorForm::finishTask(const std::optional<CoreFailure> &failure, bool close)
{
    if (failure) {
        setError(failure->message);
    } else if (close) {
        // Closing may destroy this form, so no member may be touched afterwards until the pointer
        // has been checked. A form that survives is unlocked below and can be used again.
        const QPointer<ContextSentenceEditorForm> self(this);
        m_onClose();
        if (!self)
            return;
    }
    setSaving(false);
}

// Goes by the id, not by the presence of an item, so an item without an id is titled as a new
// sentence.
QString ContextSentenceEditorForm::formTitle() const
{
    return m_itemID ? QStringLiteral("编辑例句") : QStringLiteral("添加例句");
}

// Together with hasUnsyncedEdit() this sorts sentences by origin and cloud id: origin cloud with
// an id is synced, another origin with an id is waiting to be synced, and without a cloud id
// neither holds.
bool ContextSentenceEditorForm::isCloud() const
{
    return m_origin == QLatin1String("cloud") && m_cloudID && !m_cloudID->isEmpty();
}

bool ContextSentenceEditorForm::hasUnsyncedEdit() const
{
    return m_origin != QLatin1String("cloud") && m_cloudID && !m_cloudID->isEmpty();
}

QString ContextSentenceEditorForm::badgeTitle() const
{
    if (!m_itemID)
        return QStringLiteral("新建例句");
    if (isCloud())
        return QStringLiteral("云端例句");
    if (hasUnsyncedEdit())
        return QStringLiteral("待同步修改");
    return QStringLiteral("本地例句");
}

// Login matters only to sentences without a cloud state; the first two hints are the same whether
// or not the user is logged in.
QString ContextSentenceEditorForm::bannerHint() const
{
    if (isCloud())
        return QStringLiteral("已与墨墨云端同步，点击「同步到墨墨」会直接更新云端内容。");
    if (hasUnsyncedEdit())
        return QStringLiteral("本地修改尚未同步，点击「同步到墨墨」即可更新云端例句。");
    if (m_model.loggedIn())
        return QStringLiteral("支持保存到本地离线自测，或一键同步到墨墨云端（手机端同步可见）。");
    return QStringLiteral("当前未登录墨墨账号，可先保存到本地，登录后随时同步到墨墨云端。");
}

void ContextSentenceEditorForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; reloading then would wipe text being typed. A show made by the program starts
    // again from the item.
    if (!event->spontaneous())
        loadInitial();
}

void ContextSentenceEditorForm::setSaving(bool saving)
{
    m_saving = saving;
    refresh();
}

void ContextSentenceEditorForm::setError(const QString &error)
{
    m_error = error;
    refresh();
}

// Recomputes everything that depends on the state, so it can run at any time and in any number. It
// must only read the five input fields: changing one here would emit its change signal and call
// this method again.
void ContextSentenceEditorForm::refresh()
{
    const QString word = m_word->text().trimmed();
    const QString title = formTitle();
    m_header->setTitle(title);
    setWindowTitle(title);
    m_title->setPlainText(word.isEmpty() ? title : word + QStringLiteral(" · ") + title);

    m_badge->setLook(badgeLook(hasUnsyncedEdit()));
    m_badge->setPlainText(badgeTitle());
    m_hint->setPlainText(bannerHint());
    // A hidden row still holds the word, and save() and the title read it from there. An existing
    // sentence therefore keeps its word, whatever allowEditWord says.
    m_wordRow->setVisible(m_allowEditWord && !m_itemID);

    if (m_error.isEmpty()) {
        m_message->setPlainText(QStringLiteral("多个标签可用逗号或空格分隔；本地保存支持离线自测。"));
        m_message->setColour(Palette::muted);
    } else {
        m_message->setPlainText(m_error);
        m_message->setColour([] { return Palette::adaptive(0xFF3B30, 0xFF453A); });
    }

    m_delete->setVisible(m_editingItem && m_itemID);
    m_delete->setText(isCloud() ? QStringLiteral("删除云端与本地例句") : QStringLiteral("删除例句"));
    m_delete->setAccessibleName(m_delete->text());
    m_delete->setEnabled(!m_saving);
    m_cancel->setEnabled(!m_saving);

    const QString sentence = m_sentence->toPlainText();
    // Blankness is tested on the trimmed sentence, but the length on the text as typed, so
    // surrounding spaces and line breaks count towards the limit.
    const bool savable = !m_saving && !word.isEmpty() && !sentence.trimmed().isEmpty()
                         && characterCount(sentence) <= maxSentenceCharacters;
    m_saveLocal->setEnabled(savable);
    m_saveCloud->setEnabled(savable && m_model.loggedIn());
    m_saveCloud->setToolTip(m_model.loggedIn() ? QStringLiteral("保存到本地并同步到墨墨账号")
                                               : QStringLiteral("请先在设置中登录墨墨账号"));
}

// Hosts the form for the sentence the model is editing, or for a new one under the model's current
// word when there is no item or its word is blank. The word row stays hidden here, and closing
// clears the model's sheet, so the model must outlive this view.
ContextSentenceEditorView::ContextSentenceEditorView(AppModel &model, QWidget *parent) : QWidget(parent)
{
    const std::optional<J> item = model.editingContextSentence();
    const QString itemWord = item ? (*item)["word"].text().trimmed() : QString();
    const QString initialWord = itemWord.isEmpty() ? model.word() : itemWord;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_form = new ContextSentenceEditorForm(model, item, initialWord, false, [&model] { model.setSheet(std::nullopt); },
                                           this);
    layout->addWidget(m_form);
    setFixedSize(sheetSize);
    // The form's constructor has already run loadInitial(), so the title is final here. The form
    // sets a window title only on itself, so the view needs its own.
    setWindowTitle(m_form->formTitle());
    setAccessibleName(m_form->formTitle());
    setFont(pixelFont(font(), 13));
    paperBackground(this);
    noFocusRing(this);
}
