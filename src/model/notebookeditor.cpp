/*
 * Holds one sheet's copy of the selected word book and carries its edits back through the model. A
 * load puts the book into m_original, copies its fields for editing and has the engine describe
 * the text into m_rows, which the filter, the selection and a practice then read. Saves and word
 * removals meet in saveBook, which hands over to deleteBook when the new text has no entry left. A
 * successful save repeats the load steps, so the fields show what the model holds. Replies can
 * arrive after the editor has gone, so the callbacks test a QPointer before they touch it.
 */
#include "model/notebookeditor.h"

#include "base/preferences.h"
#include "engine/corebridge.h"
#include "model/appmodel.h"

#include <QStringList>

namespace {

constexpr quint64 requestTimeout = 240;

// Runs `done` when there is one.
void finish(const NotebookEditor::Done &done)
{
    if (done)
        done();
}

} // namespace

NotebookEditor::NotebookEditor(AppModel &model, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
    // Looks up model.confirm when the question is asked, not now, so one set later is used. With
    // none set the answer is false and the destructive step does not happen.
    confirm = [&model](const QString &title, const QString &message, const QString &action) {
        return model.confirm && model.confirm(title, message, action);
    };
}

NotebookEditor::~NotebookEditor()
{
    // Only open() hands this token to a request. Descriptions after a reload or a save run on and
    // rely on their QPointer instead.
    m_opening.cancel();
}

QString NotebookEditor::rowWord(const J &row)
{
    return row["word"].text();
}

QString NotebookEditor::rowMeaning(const J &row)
{
    return row["meaning"].text();
}

bool NotebookEditor::rowIsChapter(const J &row)
{
    // A value of another type, such as the number 1, is no chapter mark, whatever boolValue()
    // would make of it.
    return row["isChapter"].isBool() && row["isChapter"].boolValue();
}

bool NotebookEditor::hasWordLine(const QString &text)
{
    return !AppModel::notepadEntries(text).isEmpty();
}

// ---- State ----

void NotebookEditor::setTab(int tab)
{
    m_tab = tab;
    emit stateChanged();
}

void NotebookEditor::setTitle(const QString &title)
{
    m_title = title;
    emit fieldsChanged();
}

void NotebookEditor::setBrief(const QString &brief)
{
    m_brief = brief;
    emit fieldsChanged();
}

void NotebookEditor::setContent(const QString &content)
{
    m_content = content;
    emit fieldsChanged();
}

void NotebookEditor::setOnlineMeaning(const QString &word, const QString &meaning)
{
    // value() gives an empty string for an unknown word, so the contains() test is needed: without
    // it, a first empty meaning would look unchanged and never be stored.
    if (m_onlineMeanings.value(word) == meaning && m_onlineMeanings.contains(word))
        return;
    m_onlineMeanings.insert(word, meaning);
    emit rowsChanged();
}

void NotebookEditor::setSelected(const QSet<QString> &selected)
{
    m_selected = selected;
    emit selectionChanged();
}

void NotebookEditor::setFilter(const QString &filter)
{
    m_filter = filter;
    emit rowsChanged();
}

void NotebookEditor::setEditing(bool editing)
{
    m_editing = editing;
    emit stateChanged();
}

void NotebookEditor::setBusy(bool busy)
{
    m_busy = busy;
    emit stateChanged();
}

void NotebookEditor::setError(const QString &error)
{
    m_error = error;
    emit stateChanged();
}

void NotebookEditor::setPracticeSession(const std::optional<Practice> &practice)
{
    m_practice = practice;
    emit stateChanged();
}

QString NotebookEditor::bookId() const
{
    return m_original["id"].text();
}

QString NotebookEditor::bookTitle() const
{
    return m_original["title"].text();
}

J::Array NotebookEditor::visible() const
{
    if (m_filter.isEmpty())
        return m_rows;
    // The filter is used as typed: blanks only still filter.
    J::Array shown;
    // A heading gets the same test as a word, so a filter can show a word and hide the chapter
    // heading above it.
    for (const J &row : m_rows) {
        const QString word = rowWord(row);
        if (word.contains(m_filter, Qt::CaseInsensitive) || rowMeaning(row).contains(m_filter, Qt::CaseInsensitive)
            || m_onlineMeanings.value(word).contains(m_filter, Qt::CaseInsensitive))
            shown.append(row);
    }
    return shown;
}

QStringList NotebookEditor::visibleWords() const
{
    QStringList words;
    QSet<QString> taken;
    for (const J &row : visible()) {
        if (rowIsChapter(row))
            continue;
        const QString word = rowWord(row);
        // Rows "Apple", "apple" and "Pear" give "Apple" and "Pear": the lower-case form serves
        // only for the comparison.
        if (taken.contains(word.toLower()))
            continue;
        taken.insert(word.toLower());
        words.append(word);
    }
    return words;
}

// ---- Operations ----

void NotebookEditor::open(Done done)
{
    // The old load has to be cancelled before the token is replaced; afterwards nothing here could
    // reach it.
    m_opening.cancel();
    m_opening = CancelToken::create();
    m_original = m_model.selectedPad();
    applyOriginal();
    describe(m_opening, std::move(done));
}

void NotebookEditor::applyOriginal()
{
    m_title = m_original["title"].text();
    m_brief = m_original["brief"].text();
    m_content = m_original["content"].text();
    emit fieldsChanged();
    // The selection holds words, not row positions, and words of the earlier text may be missing
    // from this one.
    setSelected({});
}

void NotebookEditor::describe(Done done)
{
    describe({}, std::move(done));
}

void NotebookEditor::describe(const CancelToken &cancel, Done done)
{
    // Sends m_content as it stands, unsaved edits included. The callback replaces the rows as a
    // whole on success and runs `done` whether or not the editor is still there.
    m_model.core().request(
        QStringLiteral("dictionary.batch"), {{QStringLiteral("content"), m_content}}, requestTimeout,
        [self = QPointer<NotebookEditor>(this), done](const J &result, const std::optional<CoreFailure> &failure) {
            if (self) {
                if (failure) {
                    self->setError(failure->message);
                } else {
                    self->m_rows = result.arrayValue();
                    emit self->rowsChanged();
                }
            }
            finish(done);
        },
        cancel);
}

void NotebookEditor::reload(Done done)
{
    QPointer<NotebookEditor> self(this);
    // Selecting the stored choice again makes the model load it. The callback is given no failure,
    // so the editor takes whatever the model then holds as selected.
    m_model.selectNotepad(m_model.preferences().selectedNotepad(), [self, done] {
        if (!self)
            return finish(done);
        self->m_original = self->m_model.selectedPad();
        self->applyOriginal();
        self->describe(done);
    });
}

void NotebookEditor::selectAll()
{
    // Builds a new set, so words selected earlier but now hidden by the filter drop out. Spellings
    // that differ in case stay separate here, unlike in visibleWords().
    QSet<QString> words;
    for (const J &row : visible()) {
        if (!rowIsChapter(row))
            words.insert(rowWord(row));
    }
    setSelected(words);
}

void NotebookEditor::clearSelection()
{
    setSelected({});
}

void NotebookEditor::removeSelected(Done done)
{
    // The count covers the whole selection, including words the filter hides at the moment; they
    // are removed too.
    const QString title = QStringLiteral("删除选中的 ") + QString::number(m_selected.size()) + QStringLiteral(" 个单词？");
    QPointer<NotebookEditor> self(this);
    const bool chosen = confirm(title, QStringLiteral("这些单词将从当前云词本移除。"), QStringLiteral("删除"));
    // The question may have run long enough for the sheet to close.
    if (!self || !chosen)
        return finish(done);

    const QStringList words(m_selected.cbegin(), m_selected.cend());
    // This request only works out the new text; storing it is left to saveBook(). The book is
    // captured by copy and the model by QPointer because the editor may be gone when the reply
    // comes.
    m_model.core().request(
        QStringLiteral("notepads.edit"),
        {{QStringLiteral("content"), m_content},
         {QStringLiteral("words"), words.join(QLatin1Char('\n'))},
         {QStringLiteral("action"), QStringLiteral("remove")}},
        requestTimeout,
        [self, model = QPointer<AppModel>(&m_model), sent = m_original,
         done](const J &result, const std::optional<CoreFailure> &failure) {
            // A failure leaves both the text and the selection as they were, so the removal can be
            // started again.
            if (failure) {
                if (self)
                    self->setError(failure->message);
                return finish(done);
            }
            if (!model)
                return finish(done);
            // The words leave the book even when the sheet has closed
            // meanwhile: the save below goes on without it.
            const QString content = result["content"].text();
            if (self)
                self->setContent(content);
            // An open editor may have saved or reloaded since the request went out, so its current
            // book is preferred to the copy taken then.
            const J original = self ? self->m_original : sent;
            saveBook(*model, self, original, original["title"].text(), original["brief"].text(), content, done);
        });
}

void NotebookEditor::save(bool infoOnly, Done done)
{
    // Each page saves only its own fields; the other page's go as stored.
    saveBook(m_model, this, m_original, infoOnly ? m_title : m_original["title"].text(),
             infoOnly ? m_brief : m_original["brief"].text(), infoOnly ? m_original["content"].text() : m_content,
             std::move(done));
}

void NotebookEditor::saveBook(AppModel &model, QPointer<NotebookEditor> self, const J &original, const QString &title,
                              const QString &brief, const QString &content, Done done)
{
    // The test is on the text about to be stored, so it also applies when only the name is saved:
    // a book holding just "# Unit 1" leads to the deletion question.
    if (!hasWordLine(content))
        return deleteBook(model, self, original, std::move(done));

    // Set before the call, so that a callback run at once would still leave busy off at the end.
    if (self)
        self->setBusy(true);
    model.saveNotebook(original, title, brief, content, [self, done](const std::optional<CoreFailure> &failure) {
        if (!self)
            return finish(done);
        if (failure) {
            // m_original and the edit fields are not touched on failure, so the same save can be
            // repeated.
            self->setError(failure->message);
            self->setBusy(false);
            return finish(done);
        }
        self->m_original = self->m_model.selectedPad();
        self->applyOriginal();
        self->describe([self, done] {
            if (self) {
                // Busy lasts until the description is done. The first two members are set directly
                // because setBusy() then emits one stateChanged for all three.
                self->m_editing = false;
                self->m_error.clear();
                self->setBusy(false);
            }
            finish(done);
        });
    });
}

void NotebookEditor::removeWhole(Done done)
{
    deleteBook(m_model, this, m_original, std::move(done));
}

void NotebookEditor::deleteBook(AppModel &model, QPointer<NotebookEditor> self, const J &original, Done done)
{
    const QString account = model.activeAccountID();
    // The editor's question while it lasts, else the model's.
    std::function<bool(const QString &, const QString &, const QString &)> ask = model.confirm;
    // `ask` is a copy, so the function being run survives even if the editor that owns the
    // original is destroyed during the question.
    if (self)
        ask = self->confirm;
    const bool chosen = ask && ask(QStringLiteral("删除「") + original["title"].text() + QStringLiteral("」？"),
                                   QStringLiteral("这次编辑会清空词本。确认后将删除整个云词本。"), QStringLiteral("删除词本"));
    // An account switched while the question was open: the answer no longer
    // applies to anything.
    if (!chosen || model.activeAccountID() != account)
        return finish(done);

    if (self)
        self->setBusy(true);
    // Success changes only busy in the editor; its fields and rows stay as they are.
    model.deleteNotebook(original, [self, done](const std::optional<CoreFailure> &failure) {
        if (self) {
            if (failure)
                self->setError(failure->message);
            self->setBusy(false);
        }
        finish(done);
    });
}

void NotebookEditor::startPractice()
{
    // With an empty filter the practice persists. With "ap" it covers just the matching words and
    // does not, so a partial round is not taken for one over the whole book.
    setPracticeSession(Practice{visibleWords(), m_filter.trimmed().isEmpty()});
}
