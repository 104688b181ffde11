/*
 * Edits one mnemonic note at a time for the model's current word and shows the engine's breakdown
 * while a word-formation category is chosen. load() replaces the id, category, cloud id and text
 * together, while typing and category changes lead to schedulePreview() and refreshControls(). A
 * preview waits on a timer, goes out as a cancellable request, and its reply lands in m_preview
 * for showPreview() to draw. Saving is asynchronous: success closes the sheet, failure keeps it
 * open with the message. The constructor loads the first note last, because load() touches widgets
 * and the timer that must exist by then.
 */
#include "study/morphemes/mnemonicview.h"

#include "engine/corebridge.h"
#include "model/appmodel.h"
#include "ui/pages/morphemerolepalette.h"
#include "ui/kit/buttonstyles.h"
#include "ui/kit/dialogheader.h"
#include "ui/kit/morphemeflowlayout.h"
#include "ui/kit/palette.h"
#include "ui/kit/quivpicker.h"
#include "ui/kit/styledbutton.h"
#include "ui/pages/pagelabel.h"
#include "ui/pages/tintedbox.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

namespace {

// A random UUID in upper case without braces, used as the id of a note that does not come from the
// model.
QString freshId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The first `count` characters, never splitting a surrogate pair.
QString leadingCharacters(const QString &text, int count)
{
    // `end` counts UTF-16 units while `taken` counts characters. For "a😀b" and a count of 2, `end`
    // goes 0, 1, 3, so the result is "a😀". A high surrogate that ends the text has no partner and
    // advances by one, which keeps `end` within the text.
    qsizetype end = 0;
    for (int taken = 0; taken < count && end < text.size(); ++taken)
        end += text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
    return text.left(end);
}

// Counts a surrogate pair as one character by leaving out its low half: "a😀" has three UTF-16
// units, one of them low, and so counts as 2.
qsizetype characterCount(const QString &text)
{
    return text.size() - std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLowSurrogate(); });
}

// Builds one block of the breakdown: the form, then the role as a coloured tag, then the meaning.
// Role and meaning are optional in the reply, and an empty one adds no widget, so the chip shows
// no blank gap. The parent owns the chip, so it goes away with the preview content it was built
// for.
QWidget *previewChip(const J &part, QWidget *parent)
{
    auto *chip = new TintedBox({[] { return TintedBox::faded(Palette::wash(), 0.75); }, {}, 0, 8}, parent);
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(5);
    row->addWidget(new PageLabel(part["form"].text(), 13, QFont::Bold, [] { return Palette::deep(); }, chip));
    const QString role = part["role"].text();
    if (!role.isEmpty()) {
        // The role is captured by value because the colour functions outlive this call.
        auto *tag = new TintedBox({[role] { return MorphemeRolePalette::colors(role).bg; }, {}, 0, 5}, chip);
        auto *tagRow = new QHBoxLayout(tag);
        tagRow->setContentsMargins(5, 1, 5, 1);
        tagRow->addWidget(new PageLabel(role, 10, QFont::DemiBold, [role] { return MorphemeRolePalette::colors(role).fg; }, tag));
        row->addWidget(tag);
    }
    const QString meaning = part["meaning"].text();
    if (!meaning.isEmpty())
        row->addWidget(new PageLabel(meaning, 12, QFont::Normal, [] { return Palette::muted(); }, chip));
    chip->setAccessibleName(part["form"].text() + (meaning.isEmpty() ? QString() : QStringLiteral(" ") + meaning));
    return chip;
}

} // namespace

// The id is assigned here already, so that with no notes in the model the sheet is a new note that
// can be typed and saved without load() having run.
MnemonicView::MnemonicView(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_id(freshId())
    , m_previewTimer(new QTimer(this))
{
    setWindowTitle(QStringLiteral("编辑助记"));
    setAccessibleName(QStringLiteral("编辑助记"));
    setFixedSize(sheetSize);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(new DialogHeader(QStringLiteral("编辑助记"), [this] { m_model.setSheet(std::nullopt); }, this));

    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 14, 20, 16);
    column->setSpacing(10);
    root->addWidget(body, 1);

    auto *title = new PageLabel(m_model.word() + QStringLiteral(" · 编辑助记"), 22, QFont::DemiBold,
                                [] { return Palette::ink(); }, body);
    column->addWidget(title);

    auto *card = new TintedBox({[] { return Palette::canvas(); }, [] { return Palette::border(); }, 1, 10}, body);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(12, 10, 12, 10);
    cardColumn->setSpacing(8);
    // Created without options; fillNotes() below supplies them and refills them when the model's
    // notes change.
    m_notePicker = new QuivPicker(QStringLiteral("助记"), {}, QString(), std::nullopt, 34, card);
    m_notePicker->setAccessibleName(QStringLiteral("助记"));
    cardColumn->addWidget(m_notePicker);
    auto *typeRow = new QHBoxLayout;
    typeRow->setSpacing(8);
    typeRow->addWidget(new PageLabel(QStringLiteral("分类"), 11, QFont::DemiBold, [] { return Palette::muted(); }, card));
    DropdownOptionList typeOptions;
    // The category text serves as both label and value, so the picker's selection can go straight
    // into m_type.
    for (const QString &type : types())
        typeOptions.append({type, type});
    m_typePicker = new QuivPicker(QStringLiteral("助记分类"), typeOptions, m_type, std::nullopt, 34, card);
    m_typePicker->setAccessibleName(QStringLiteral("助记分类"));
    m_typePicker->setFixedWidth(170);
    typeRow->addWidget(m_typePicker);
    typeRow->addStretch(1);
    auto *guide = new StyledButton(QStringLiteral("词根词缀速查"), PillButtonStyle{true}, card);
    guide->setToolTip(QStringLiteral("打开零基础词根词缀入门与速查手册"));
    connect(guide, &QAbstractButton::clicked, this, [this] {
        // The focus is cleared before the guide is opened, so the guide starts without a
        // particular root selected from an earlier use.
        m_model.setRootAffixFocusID(std::nullopt);
        m_model.setSheet(AppSheet::rootAffixGuide);
    });
    typeRow->addWidget(guide);
    cardColumn->addLayout(typeRow);
    column->addWidget(card);

    m_templateRow = new QWidget(body);
    auto *templates = new MorphemeFlowLayout({6, 6, false, 0}, m_templateRow);
    auto *insertTemplate = new StyledButton(QStringLiteral("插入拆解模板"), PillButtonStyle{true}, m_templateRow);
    // m_editor is created further down, which is fine because the handler reads it on click.
    // setPlainText() fires textChanged, so the preview and the save buttons follow an inserted
    // template just as they follow typing.
    connect(insertTemplate, &QAbstractButton::clicked, this,
            [this] { m_editor->setPlainText(withTemplate(text(), m_model.word())); });
    templates->addWidget(insertTemplate);
    for (const QString &mark : {QStringLiteral("＋"), QStringLiteral("（）"), QStringLiteral("→")}) {
        auto *button = new StyledButton(mark, PillButtonStyle{true}, m_templateRow);
        button->setAccessibleName(QStringLiteral("插入") + mark);
        // Appended at the end, not at the cursor.
        connect(button, &QAbstractButton::clicked, this, [this, mark] { m_editor->setPlainText(text() + mark); });
        templates->addWidget(button);
    }
    auto *hint = new PageLabel(QStringLiteral("写成「部件（意思）＋部件（意思）→整词理解」即可自动生成词根积木"), 12,
                               QFont::Normal, [] { return Palette::muted(); }, m_templateRow);
    templates->addWidget(hint);
    column->addWidget(m_templateRow);

    m_editor = new QPlainTextEdit(body);
    m_editor->setAccessibleName(QStringLiteral("助记内容"));
    QFont editorFont = m_editor->font();
    editorFont.setPixelSize(15);
    m_editor->setFont(editorFont);
    column->addWidget(m_editor, 1);

    m_previewBox = new TintedBox({[] { return Palette::canvas(); }, [] { return TintedBox::faded(Palette::accent(), 0.28); }, 1, 10},
                                 body);
    m_previewBox->setAccessibleName(QStringLiteral("拆解预览"));
    m_previewColumn = new QVBoxLayout(m_previewBox);
    m_previewColumn->setContentsMargins(12, 8, 12, 8);
    column->addWidget(m_previewBox);

    // The colour function reads m_error each time it is called, so the same label serves as grey
    // hint and as red error. refreshControls() has to call update() for a change of colour to
    // show.
    m_info = new PageLabel(QString(), 12, QFont::Normal, [this] { return m_error.isEmpty() ? Palette::muted() : QColor(Qt::red); },
                           body);
    column->addWidget(m_info);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_saveLocal = new StyledButton(QStringLiteral("保存到本地"), PillButtonStyle{false}, body);
    m_saveCloud = new StyledButton(QStringLiteral("同步到墨墨"), QuivButtonStyle{true, false}, body);
    for (QAbstractButton *button : {m_saveLocal, m_saveCloud}) {
        // Without a focus policy, a click on a save button leaves the keyboard focus in the
        // editor.
        button->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(button);
    }
    connect(m_saveLocal, &QAbstractButton::clicked, this, [this] { save(false); });
    connect(m_saveCloud, &QAbstractButton::clicked, this, [this] { save(true); });
    column->addLayout(buttons);

    m_previewTimer->setSingleShot(true);
    // schedulePreview() stops and restarts this timer on each change, so a request goes out once
    // typing has paused for 140 ms, not for each keystroke.
    m_previewTimer->setInterval(140);
    connect(m_previewTimer, &QTimer::timeout, this, [this] {
        // Each request gets its own token. The handler keeps a copy, while m_previewTask stays
        // behind for schedulePreview() and the destructor to cancel. That is how a late reply to
        // older text is told from the current one.
        m_previewTask = CancelToken::create();
        const CancelToken task = m_previewTask;
        QPointer<MnemonicView> self(this);
        m_model.core().request(
            QStringLiteral("mnemonic.preview"),
            {{QStringLiteral("word"), m_model.word()}, {QStringLiteral("noteType"), m_type}, {QStringLiteral("text"), text()}},
            240,
            [self, task](const J &reply, const std::optional<CoreFailure> &failure) {
                // A failed or superseded preview keeps the one shown.
                if (!self || failure || task.isCancelled())
                    return;
                // A reply without a breakdown array counts as no breakdown, and showPreview() then
                // falls back to the hint.
                self->m_preview = reply.isObject() && reply["breakdowns"].isArray() ? reply["breakdowns"].arrayValue()
                                                                                   : J::Array();
                self->showPreview();
            },
            task);
    });

    // The picker offers every note, the ones that arrive later too; the
    // first is loaded once, on opening.
    const auto fillNotes = [this] {
        // The first option stands for a new note. Its id matches no stored note, which sends
        // load() down its branch for a fresh one.
        DropdownOptionList options{{QString(), QStringLiteral("新建助记")}};
        for (const J &note : m_model.notes())
            options.append({note["id"].text(), noteLabel(note)});
        // Signals are blocked while the options are replaced and the selection is put back.
        // Otherwise a change of the model's notes could reach load() and overwrite what the user
        // is typing.
        const QSignalBlocker blocker(m_notePicker);
        const QVariant selection = m_notePicker->selection();
        m_notePicker->setOptions(options);
        m_notePicker->setSelection(selection);
    };
    fillNotes();
    connect(&m_model, &AppModel::notesChanged, this, fillNotes);
    connect(m_notePicker, &QuivPicker::selectionChanged, this, [this](const QVariant &id) { load(id.toString()); });
    connect(m_typePicker, &QuivPicker::selectionChanged, this, [this](const QVariant &type) { typeChanged(type.toString()); });
    connect(m_editor, &QPlainTextEdit::textChanged, this, &MnemonicView::textChanged);
    connect(&m_model, &AppModel::loggedInChanged, this, &MnemonicView::refreshControls);

    // The picker is set with its signals blocked and load() is called directly, so the note is
    // loaded exactly once.
    if (!m_model.notes().isEmpty()) {
        const QString first = m_model.notes().first()["id"].text();
        const QSignalBlocker blocker(m_notePicker);
        m_notePicker->setSelection(first);
        load(first);
    }
    // Needed even after load(): for a word-formation note load() merely starts the timer, and the
    // box shows the hint until the reply comes. With no notes, load() has not run at all and these
    // two calls set the first state.
    showPreview();
    refreshControls();
}

MnemonicView::~MnemonicView()
{
    // Nobody is left to show the reply. The handler also checks its QPointer, so a reply that
    // still arrives does not touch the destroyed view.
    m_previewTask.cancel();
}

const QStringList &MnemonicView::types()
{
    // Built once, on first use. These strings are stored as the note's category and compared
    // literally by isMorphemeType(), so a changed spelling must be changed there too, and in the
    // default category set by load() and the header.
    static const QStringList all{
        QStringLiteral("词根词缀"), QStringLiteral("固定搭配"), QStringLiteral("辨析"), QStringLiteral("语法"),
        QStringLiteral("联想"),     QStringLiteral("合成"),     QStringLiteral("近反义词"), QStringLiteral("派生"),
        QStringLiteral("词源"),     QStringLiteral("谐音"),     QStringLiteral("串记"),   QStringLiteral("口诀"),
        QStringLiteral("扩展"),     QStringLiteral("其他"),
    };
    return all;
}

bool MnemonicView::isMorphemeType(const QString &type)
{
    // Decides whether the template row and the preview box are visible and whether the engine is
    // asked for a breakdown.
    return type == QStringLiteral("词根词缀") || type == QStringLiteral("派生");
}

QString MnemonicView::noteLabel(const J &note)
{
    return note["noteType"].text() + QStringLiteral(" · ") + leadingCharacters(note["text"].text(), 35);
}

QString MnemonicView::withTemplate(const QString &text, const QString &word)
{
    // For the word "view" and blank text this gives "前缀-（含义）＋view（核心义）→整词理解". The shape uses the
    // same full-width marks that the hint in the sheet asks the user to write.
    const QString shape = QStringLiteral("前缀-（含义）＋") + word + QStringLiteral("（核心义）→整词理解");
    return text.trimmed().isEmpty() ? shape : text + QLatin1Char('\n') + shape;
}

bool MnemonicView::canSave(const QString &text)
{
    // The limit applies to the untrimmed text, so surrounding blanks count. An emoji made of one
    // surrogate pair counts once: 20000 of them still pass although they take 40000 UTF-16 units.
    return !text.trimmed().isEmpty() && characterCount(text) <= maxTextLength;
}

QString MnemonicView::text() const
{
    return m_editor->toPlainText();
}

// Shows the note with this id, or starts a new one when no note has it. Unsaved text in the editor
// is replaced either way.
void MnemonicView::load(const QString &id)
{
    const J::Array notes = m_model.notes();
    const auto found = std::find_if(notes.begin(), notes.end(), [&id](const J &note) { return note["id"].text() == id; });
    // setPlainText() below fires textChanged. The flag keeps that from scheduling a preview
    // halfway through; one is scheduled at the end, when all fields match.
    m_loading = true;
    if (found != notes.end()) {
        m_id = (*found)["id"].text();
        m_type = (*found)["noteType"].text();
        const QString cloudId = (*found)["cloudId"].text();
        // An empty cloud id becomes nullopt, so save() passes on "no cloud copy" in a single form.
        m_cloudId = cloudId.isEmpty() ? std::nullopt : std::optional<QString>(cloudId);
        m_editor->setPlainText((*found)["text"].text());
    } else {
        m_id = freshId();
        m_type = QStringLiteral("联想");
        m_cloudId.reset();
        m_editor->setPlainText(QString());
    }
    {
        // Blocked because the category is already in m_type; a signal here would run typeChanged()
        // and schedule the preview a second time.
        const QSignalBlocker blocker(m_typePicker);
        m_typePicker->setSelection(m_type);
    }
    m_loading = false;
    schedulePreview();
    refreshControls();
}

void MnemonicView::save(bool cloud)
{
    // Repeats the conditions that enable the buttons, since save() is public and can be called
    // without them. m_saving admits one save at a time.
    if (m_saving || !canSave(text()) || (cloud && !m_model.loggedIn()))
        return;
    m_saving = true;
    refreshControls();
    QPointer<MnemonicView> self(this);
    // The sheet may be closed while the save is running, hence the QPointer. On failure m_saving
    // is cleared before refreshControls(), which enables the buttons again for another try.
    m_model.saveMnemonic(m_id, m_type, text(), cloud, m_cloudId, [self](const std::optional<CoreFailure> &failure) {
        if (!self)
            return;
        self->m_saving = false;
        if (!failure) {
            self->m_model.setSheet(std::nullopt);
            return;
        }
        self->m_error = failure->message;
        self->refreshControls();
    });
}

void MnemonicView::typeChanged(const QString &type)
{
    m_type = type;
    schedulePreview();
    refreshControls();
}

void MnemonicView::textChanged()
{
    // The controls are refreshed even while loading, because whether the text can be saved depends
    // on the new content.
    if (!m_loading)
        schedulePreview();
    refreshControls();
}

void MnemonicView::schedulePreview()
{
    // Both steps are needed: the timer may hold a request not yet sent, and the token belongs to
    // one that may still be under way. After this no earlier text can reach the preview.
    m_previewTimer->stop();
    m_previewTask.cancel();
    if (isMorphemeType(m_type) && !text().trimmed().isEmpty()) {
        m_previewTimer->start();
        return;
    }
    // Blank text or another category has nothing to break down, so the old result is dropped at
    // once instead of staying until a reply.
    m_preview.clear();
    showPreview();
}

void MnemonicView::refreshControls()
{
    const bool morpheme = isMorphemeType(m_type);
    m_templateRow->setVisible(morpheme);
    m_previewBox->setVisible(morpheme);
    // Local saving needs valid text and no save in progress; publishing needs a login on top of
    // that.
    const bool enabled = !m_saving && canSave(text());
    m_saveLocal->setEnabled(enabled);
    m_saveCloud->setEnabled(enabled && m_model.loggedIn());
    m_info->setText(m_error.isEmpty() ? QStringLiteral("本地保存后离线也能查看；登录后可同步到墨墨。") : m_error);
    m_info->setAccessibleName(m_info->text());
    m_info->update();
}

void MnemonicView::showPreview()
{
    // The content is rebuilt rather than updated. deleteLater() removes the old widget when
    // control returns to the event loop, so it is hidden first to keep both from showing together.
    if (m_previewContent) {
        m_previewContent->hide();
        m_previewContent->deleteLater();
    }
    m_previewContent = new QWidget(m_previewBox);
    if (m_preview.isEmpty()) {
        auto *row = new QVBoxLayout(m_previewContent);
        row->setContentsMargins(0, 0, 0, 0);
        auto *hint = new PageLabel(QStringLiteral("拆解预览：写成「re-（再次）＋view（看）→回头再看」即可实时预览彩色词根积木"), 12,
                                   QFont::Normal, [] { return Palette::muted(); }, m_previewContent);
        hint->setWrappingSelectable();
        row->addWidget(hint);
    } else {
        // The engine may return several breakdowns; the first one is drawn. Its parts are joined
        // by "＋" and followed by "→" and the explanation, the same order in which the user writes
        // them.
        const J &breakdown = m_preview.first();
        auto *flow = new MorphemeFlowLayout({6, 6, false, 0}, m_previewContent);
        flow->addWidget(new PageLabel(QStringLiteral("实时预览："), 13, QFont::DemiBold, [] { return Palette::deep(); },
                                      m_previewContent));
        const J::Array parts = breakdown["parts"].arrayValue();
        for (qsizetype index = 0; index < parts.size(); ++index) {
            if (index > 0)
                flow->addWidget(new PageLabel(QStringLiteral("＋"), 13, QFont::Bold, [] { return Palette::accent(); },
                                              m_previewContent));
            flow->addWidget(previewChip(parts[index], m_previewContent));
        }
        flow->addWidget(new PageLabel(QStringLiteral("→"), 13, QFont::Bold, [] { return Palette::accent(); }, m_previewContent));
        flow->addWidget(new PageLabel(breakdown["explanation"].text(), 13, QFont::Normal, [] { return Palette::ink(); },
                                      m_previewContent));
    }
    m_previewColumn->addWidget(m_previewContent);
}
