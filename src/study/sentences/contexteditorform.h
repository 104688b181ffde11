#pragma once

#include "base/corefailure.h"
#include "base/j.h"

#include <QSize>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class AppModel;
class CapsuleLabel;
class DialogHeader;
class PageLabel;
class TintedLabel;
class QLineEdit;
class QPlainTextEdit;
class QAbstractButton;
class StyledButton;

// The form in which one example sentence of a word is written or edited:
// word, sentence, translation, source and tags, saved on this computer or
// saved and published to the vocabulary service, and deleted. It never
// talks to the engine itself; the model's save and delete do, and their
// failures stay in the form's message line with the user's text untouched.
class ContextSentenceEditorForm : public QWidget
{
    Q_OBJECT
public:
    ContextSentenceEditorForm(AppModel &model, std::optional<J> editingItem, const QString &initialWord,
                              bool allowEditWord, std::function<void()> onClose, QWidget *parent = nullptr);
    ~ContextSentenceEditorForm() override;

    static QStringList quickSources();
    static QStringList quickTags();

    // The tags of a typed text: split at , ， 、 ; ； blank, tab and line
    // breaks; trimmed; the first spelling of a tag kept (ignoring case, over
    // the whole piece); each cut to 30 characters; at most 10.
    static QStringList parseTags(const QString &tagsText);
    // The text after pressing a quick tag: the tag removed when present
    // (ignoring case), else appended when there is room; always rewritten
    // from the parsed tags, joined by "，".
    static QString toggleTag(const QString &tagsText, const QString &tag);
    // User-perceived characters, as the limits count them.
    static qsizetype characterCount(const QString &text);

    static constexpr int maxWordCharacters = 100;
    static constexpr int maxSentenceCharacters = 2000;

    // Fills the fields from the item, or from the initial word for a new
    // sentence; runs each time the form comes on screen.
    void loadInitial();
    // Checks the fields and saves, publishing too when `cloud`.
    void save(bool cloud);
    void deleteItem(const J &item);

    // What the form shows, for its host and tests.
    QString formTitle() const;
    QString badgeTitle() const;
    QString bannerHint() const;
    QString error() const { return m_error; }
    bool saving() const { return m_saving; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool isCloud() const;
    bool hasUnsyncedEdit() const;
    // Ends a save or a delete: the failure in the message line, else the
    // form closes when `close`.
    void finishTask(const std::optional<CoreFailure> &failure, bool close);
    void setSaving(bool saving);
    void setError(const QString &error);
    void refresh();

    AppModel &m_model;
    std::optional<J> m_editingItem;
    QString m_initialWord;
    bool m_allowEditWord;
    std::function<void()> m_onClose;

    std::optional<QString> m_itemID;
    std::optional<QString> m_cloudID;
    QString m_origin = QStringLiteral("local");
    bool m_saving = false;
    QString m_error;

    DialogHeader *m_header = nullptr;
    PageLabel *m_title = nullptr;
    CapsuleLabel *m_badge = nullptr;
    PageLabel *m_hint = nullptr;
    QWidget *m_wordRow = nullptr;
    QLineEdit *m_word = nullptr;
    QPlainTextEdit *m_sentence = nullptr;
    QPlainTextEdit *m_translation = nullptr;
    QLineEdit *m_source = nullptr;
    QLineEdit *m_tags = nullptr;
    TintedLabel *m_message = nullptr;
    QAbstractButton *m_delete = nullptr;
    StyledButton *m_cancel = nullptr;
    StyledButton *m_saveLocal = nullptr;
    StyledButton *m_saveCloud = nullptr;
};

// The main window's sheet around the form, for the current word and the
// item the word page chose: 710 × 590, the word not editable, closing by
// clearing the model's sheet.
class ContextSentenceEditorView : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize sheetSize{710, 590};

    explicit ContextSentenceEditorView(AppModel &model, QWidget *parent = nullptr);

    ContextSentenceEditorForm *form() const { return m_form; }

private:
    ContextSentenceEditorForm *m_form;
};
