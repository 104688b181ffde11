#pragma once

#include "model/flashcardprogress.h"

#include <QSize>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class AppModel;
class NotebookEditor;

// What a flash-card practice over a word book is started with: the words,
// the title, the saved progress to resume (none when the practice does not
// persist), where its progress goes, and how it closes.
struct NotebookPractice
{
    AppModel &model;
    QStringList words;
    QString title;
    std::optional<FlashcardProgressSnapshot> savedProgress;
    bool persistsProgress = false;
    // The progress scope ("notepad-" and the book's id).
    QString scope;
    std::function<void()> close;
};

// Builds the practice view shown in place of the editor.
using NotebookPracticeBuilder = std::function<QWidget *(const NotebookPractice &practice, QWidget *parent)>;

// The word-book editor sheet: the header "云词本", then either the editor
// (the words page "单词与释义" with its filter, selection, list and text
// editor, and the book-information page "编辑词本") or a flash-card practice
// over the words listed. Every action calls the editor's operations; the
// sheet loads the selected book when it is first shown.
class NotebookView final : public QWidget
{
    Q_OBJECT
public:
    explicit NotebookView(AppModel &model, QWidget *parent = nullptr);
    ~NotebookView() override;

    NotebookEditor &editor() const { return *m_editor; }

    // 820 wide; as high as the screen's available height less 60, at most
    // 700 (700 without a screen).
    static QSize sheetSize(std::optional<int> availableHeight);

    // The flash-card practice comes from the study screens, plugged in by
    // the application; until then the sheet says it is on its way.
    static void registerPractice(NotebookPracticeBuilder builder);

    // The list hint: how to pick several words with the keyboard held.
    static QString listHint() { return QStringLiteral("按住 Ctrl 多选，按住 Shift 连选。"); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Private;

    void buildWordsPage(QWidget *page);
    void buildInfoPage(QWidget *page);
    void syncFields();
    void syncRows();
    void syncSelection();
    void syncState();
    void syncPractice();
    void revealError();
    void takeListSelection();
    void openWord(const QString &word);

    AppModel &m_model;
    NotebookEditor *m_editor;
    std::unique_ptr<Private> d;
};
