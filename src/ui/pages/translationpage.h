#pragma once

#include "base/j.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class AppModel;
class KeyWordChip;
class LinkedText;
class PageLabel;
class QAbstractButton;
class QPlainTextEdit;
class QVariantAnimation;
class QuivPicker;
class QVBoxLayout;

// The paragraph translation page: the text to translate with its direction
// and "翻译", the source and the translation with their English words
// clickable, and the key words of the English side as chips that can be
// selected and added to the cloud word book in one batch. A word clicked in
// either text, or looked up from a chip, carries the sentence it stands in
// to the word page (AppModel::lookupFromTranslation); the page therefore
// takes the app-scheme links inside it from the main view. The model does
// all the work; the page keeps only the chip selection and the batch's
// state, for as long as it is shown.
class TranslationPage : public QWidget
{
    Q_OBJECT
public:
    explicit TranslationPage(AppModel &model, QWidget *parent = nullptr);

    // Names the current key-word list: every entry's word, in order, joined
    // with ",". The selection starts over whenever it changes.
    static QString extractedKey(const J::Array &keyWords);
    // "重点生词 · 共 N 个（已选 M）".
    static QString keyWordHeading(qsizetype total, qsizetype selected);
    // The words a batch sends: those of `keyWords` that are selected, in
    // list order, repeats kept.
    static QStringList batchWords(const J::Array &keyWords, const QSet<QString> &selected);
    // The status line after a batch that added `added` of `asked` words to
    // the word book titled `title`.
    static QString batchResultText(qint64 added, qsizetype asked, const QString &title);
    static QString savedSentenceText(const QString &word);

    const QSet<QString> &selectedWords() const { return m_selected; }
    bool batchBusy() const { return m_batchBusy; }
    QString batchStatus() const { return m_batchStatus; }
    QList<KeyWordChip *> chips() const { return m_chips; }

private:
    void refreshResult();
    void refreshOutput();
    void refreshKeyWords();
    void refreshSelection();
    void setWordSelected(const QString &word, bool selected);
    void toggleAll();
    void runBatch();
    void saveSentence(const QString &word);
    void setBatchStatus(const QString &status);

    AppModel &m_model;
    QuivPicker *m_direction;
    QAbstractButton *m_translate;
    QPlainTextEdit *m_editor;
    LinkedText *m_source;
    QWidget *m_outputCard;
    LinkedText *m_output;
    QWidget *m_keyWordCard;
    PageLabel *m_keyWordHeading;
    QAbstractButton *m_selectAll;
    QAbstractButton *m_batch;
    QWidget *m_chipBox;
    PageLabel *m_status;
    QList<KeyWordChip *> m_chips;
    QPointer<QVariantAnimation> m_outputFade;

    QString m_key;
    QSet<QString> m_selected;
    bool m_batchBusy = false;
    QString m_batchStatus;
};
