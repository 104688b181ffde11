#pragma once

#include "base/j.h"
#include "desktop/cardparts.h"
#include "desktop/hoverbookmark.h"

#include <QWidget>

#include <functional>
#include <optional>

class AppModel;
class ClampedText;
class QLabel;
class QHBoxLayout;
class StyledButton;

// The hover card's content: the word with its phonetic, speak and open, the
// short translation (or "not found" with suggestions), the first note and
// the bookmark row. Sends no engine request of its own.
class HoverView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int cardWidth = 360;

    HoverView(AppModel &model, J value, qreal fontSize, int height, std::function<void(const QString &)> navigate,
              QWidget *parent = nullptr);

    // The base font size for a Preferences.hoverFontSize value.
    static qreal fontSizeFor(const QString &setting);

    // The parts, for tests and the accessibility tree.
    QString word() const { return m_word; }
    bool hasEntry() const { return m_hasEntry; }
    CardTextButton *wordButton() const { return m_wordButton; }
    CardSymbolButton *speakButton() const { return m_speak; }
    CardSymbolButton *openButton() const { return m_open; }
    ClampedText *definition() const { return m_definition; }
    QList<CardTextButton *> suggestionButtons() const { return m_suggestions; }
    ClampedText *noteText() const { return m_note; }
    // The bookmark row (absent without an entry).
    QLabel *bookmarkHint() const { return m_hint; }
    CardTextButton *fullEntryButton() const { return m_fullEntry; }
    QLabel *savedBadge() const { return m_saved; }
    StyledButton *saveButton() const { return m_save; }
    QString error() const { return m_error; }

    // The bookmark save of the "＋ 收藏" button.
    void saveBookmark();

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void refreshBookmark();

private:
    QWidget *buildNote(const QString &text, QWidget *parent);
    QWidget *buildBookmarkRow(QWidget *parent);

    AppModel &m_model;
    J m_value;
    qreal m_fontSize;
    std::function<void(const QString &)> m_navigate;
    QString m_word;
    bool m_hasEntry = false;
    QString m_error;
    std::optional<HoverBookmarkTarget> m_lastTarget;

    CardTextButton *m_wordButton = nullptr;
    CardSymbolButton *m_speak = nullptr;
    CardSymbolButton *m_open = nullptr;
    ClampedText *m_definition = nullptr;
    QList<CardTextButton *> m_suggestions;
    ClampedText *m_note = nullptr;
    QLabel *m_hint = nullptr;
    CardTextButton *m_fullEntry = nullptr;
    QLabel *m_saved = nullptr;
    StyledButton *m_save = nullptr;
};
