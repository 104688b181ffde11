#pragma once

#include "base/cancellation.h"
#include "base/j.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AppModel;

// The state and operations of the word-book editor, for one open sheet: the
// selected cloud word book as loaded, the fields being edited on its two
// pages, the described lines of its text with the filter and the selection,
// and the save, reload, word removal and whole-book deletion that go through
// the model. Main thread only. Operations started by the user run to their
// end even when the editor goes meanwhile (the model's own updates still
// happen); only the opening load is cancelled with the editor.
class NotebookEditor final : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void()>;

    // A flash-card practice over the words listed: `persists` when it covers
    // the whole book, so its progress is saved and restored.
    struct Practice
    {
        QStringList words;
        bool persists = false;
        friend bool operator==(const Practice &, const Practice &) = default;
    };

    explicit NotebookEditor(AppModel &model, QObject *parent = nullptr);
    ~NotebookEditor() override;

    AppModel &model() const { return m_model; }

    // Asks before a destructive step; true when the action was chosen. The
    // model's question unless replaced.
    std::function<bool(const QString &title, const QString &message, const QString &action)> confirm;

    // ---- A described row of the book's text ----
    static QString rowWord(const J &row);
    static QString rowMeaning(const J &row);
    static bool rowIsChapter(const J &row);
    // Whether `text` has a line that is an entry: neither blank nor a "#"
    // chapter heading.
    static bool hasWordLine(const QString &text);

    // ---- State ----
    int tab() const { return m_tab; }
    void setTab(int tab);
    const J &original() const { return m_original; }
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString brief() const { return m_brief; }
    void setBrief(const QString &brief);
    QString content() const { return m_content; }
    void setContent(const QString &content);
    const J::Array &rows() const { return m_rows; }
    const QHash<QString, QString> &onlineMeanings() const { return m_onlineMeanings; }
    // A meaning found online for a listed word whose own meaning is empty.
    void setOnlineMeaning(const QString &word, const QString &meaning);
    const QSet<QString> &selected() const { return m_selected; }
    void setSelected(const QSet<QString> &selected);
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    bool editing() const { return m_editing; }
    void setEditing(bool editing);
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    void setError(const QString &error);
    const std::optional<Practice> &practiceSession() const { return m_practice; }
    void setPracticeSession(const std::optional<Practice> &practice);

    // The loaded book's "id", "title" and "content" (empty where missing).
    QString bookId() const;
    QString bookTitle() const;
    // Where a practice over the whole book keeps its progress.
    QString practiceScope() const { return QStringLiteral("notepad-") + bookId(); }

    // The rows that pass the filter, in order, chapter headings included.
    J::Array visible() const;
    // The words of the visible rows without chapter headings, each once
    // ignoring case (the first spelling wins).
    QStringList visibleWords() const;

    // ---- Operations ----
    // The opening load: the model's selected book into the fields, then its
    // description. Cancelled with the editor.
    void open(Done done = {});
    // Copies the loaded book into the edit fields and clears the selection.
    void applyOriginal();
    // Describes `content` into `rows`; a failure keeps the rows and shows
    // its message.
    void describe(Done done = {});
    // Fetches the selected book anew; unsaved edits give way to it.
    void reload(Done done = {});
    // Selects every word shown; clears the selection.
    void selectAll();
    void clearSelection();
    // Removes the selected words from the text after a confirmation, then
    // saves the word list.
    void removeSelected(Done done = {});
    // Saves the word list (`infoOnly` false) or the name and description;
    // a text without any entry asks to delete the whole book instead.
    void save(bool infoOnly, Done done = {});
    // Deletes the whole book after a confirmation.
    void removeWhole(Done done = {});
    // Starts a practice over the words shown.
    void startPractice();

signals:
    // The loaded book or an edit field changed.
    void fieldsChanged();
    // The rows, the online meanings or the filter changed: what is shown.
    void rowsChanged();
    void selectionChanged();
    // The page, the text editor's disclosure, busy, the error or the
    // practice changed.
    void stateChanged();

private:
    void setBusy(bool busy);
    void describe(const CancelToken &cancel, Done done);
    // The work of a save and of a whole-book deletion, over the book as
    // given. Such a task outlives the sheet that started it: with the
    // editor gone (`self` null) the book is still saved or deleted, and only
    // the editor's own state is left alone.
    static void saveBook(AppModel &model, QPointer<NotebookEditor> self, const J &original, const QString &title,
                         const QString &brief, const QString &content, Done done);
    static void deleteBook(AppModel &model, QPointer<NotebookEditor> self, const J &original, Done done);

    AppModel &m_model;
    int m_tab = 0;
    J m_original;
    QString m_title;
    QString m_brief;
    QString m_content;
    J::Array m_rows;
    QHash<QString, QString> m_onlineMeanings;
    QSet<QString> m_selected;
    QString m_filter;
    bool m_editing = false;
    bool m_busy = false;
    QString m_error;
    std::optional<Practice> m_practice;
    CancelToken m_opening;
};
