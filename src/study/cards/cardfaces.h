#pragma once

#include "base/j.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

class ClampedText;
class FlashcardSession;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class WordListMeaning;

// The faces of a flash card: the word front, the sentence front, the back
// and the spelling front, each drawn on the card base. Faces keep no state
// of their own; refresh() redraws them from the session.
namespace CardFaces {

constexpr qreal cornerRadius = 15;
constexpr int inset = 24;

// The card base: the paper-to-wash gradient with its soft shadow.
void paintCardBase(QPainter &painter, const QRectF &rect);
// The base and the outline of a face (`back`: the accent outline).
void paintFace(QPainter &painter, const QRectF &rect, bool back);

// The spelling front's colours for a clue tone (exact, case-sensitive).
struct ClueColours
{
    QColor border; // clear: no coloured border on the field
    QColor foreground;
    QColor background;
    QColor outline;
};
ClueColours clueColours(const QString &tone, bool clueEmpty);

// A QLabel in our type: `px` pixels, `weight`, `colour`, plain text.
QLabel *label(const QString &text, int px, QFont::Weight weight, const QColor &colour, QWidget *parent = nullptr);
// The sentence with the word marked: rich text made of escaped pieces.
QString highlightedSentence(const QString &sentence, const QString &word, const QString &matchedForm, int px);

} // namespace CardFaces

// One face of the card: the base, the outline and a content column 24
// pixels in. The front is pressed to turn the card; the back is not a
// button (its "点击翻回" is).
class CardFace : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Kind { front, back, spelling };
    CardFace(Kind kind, FlashcardSession &session, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    // Rebuilds the content when the card's word, data or verdict changed;
    // otherwise only updates what may change in place.
    void refresh();
    // The spelling field (spelling front only).
    QLineEdit *spellingField() const { return m_field; }
    // Gives the spelling field the keyboard focus, when it is shown.
    void focusField();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void buildFront(const QString &word, const std::optional<J> &data);
    void buildBack(const QString &word, const std::optional<J> &data);
    void buildSpelling();
    void refreshSpelling();
    QString contentKey() const;

    Kind m_kind;
    FlashcardSession &m_session;
    QWidget *m_content = nullptr;
    QString m_key;
    QPointer<WordListMeaning> m_meaning;

    // The spelling front's widgets, kept across refreshes so typing and the
    // focus survive.
    QWidget *m_drillPage = nullptr;
    QWidget *m_spellPage = nullptr;
    QLabel *m_badge = nullptr;
    ClampedText *m_reminder = nullptr;
    QLabel *m_mask = nullptr;
    QLabel *m_question = nullptr;
    QList<QAbstractButton *> m_choices;
    QLabel *m_chip = nullptr;
    QLabel *m_microResult = nullptr;
    ClampedText *m_prompt = nullptr;
    QWidget *m_sentenceBox = nullptr;
    ClampedText *m_sentence = nullptr;
    QLabel *m_phonetic = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_clue = nullptr;
    bool m_focusPending = false;
};
