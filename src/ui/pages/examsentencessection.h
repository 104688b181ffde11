#pragma once

#include "base/j.h"
#include "ui/kit/dropdownlist.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class AppModel;
class BusyIndicator;
class ExampleCard;
class PageLabel;
class QAbstractButton;
class QuivPicker;
class QVBoxLayout;
class SectionHeader;

// The word page's exam example sentences: the header with the paper picker, the sentences with their translations and speech, paging and retry.
class ExamSentencesSection : public QWidget
{
    Q_OBJECT
public:
    // The exam types the picker offers: the value the engine gets and its
    // label.
    static DropdownOptionList paperOptions();
    // "20 / 57 条": the examples loaded, not the engine's offset.
    static QString countText(qsizetype loaded, qint64 total);

    // What the foot of the list shows, the first that applies.
    enum class Footer { loading, error, more, nothing, note };
    static Footer footer(bool loading, const QString &error, qint64 offset, qint64 total, bool hasExamples);
    static QString noteText(const QString &word);

    // The source an example is saved with: its own unless that is blank.
    static QString savedSource(const J &example);
    // The form saved with it: the first matched word, if any.
    static std::optional<QString> matchedForm(const J &example);

    explicit ExamSentencesSection(AppModel &model, QWidget *parent = nullptr);
    ~ExamSentencesSection() override;

    // The main view's narrow layout.
    void setCompact(bool compact);

    SectionHeader *header() const { return m_header; }
    QuivPicker *paperPicker() const { return m_picker; }
    QList<QWidget *> cards() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshHeader();
    void refreshPaper();
    void refreshCards();
    void refreshSaved();
    void refreshSpeech();
    void refreshFooter();
    void save(int index);

    AppModel &m_model;
    bool m_compact = false;
    SectionHeader *m_header;
    QAbstractButton *m_add;
    QuivPicker *m_picker;
    QString m_paper;
    QVBoxLayout *m_cardsLayout;
    // Every card built, in list order; the first m_shown show the examples.
    QList<ExampleCard *> m_cards;
    qsizetype m_shown = 0;
    bool m_cardsStale = false;
    QWidget *m_loading;
    QWidget *m_error;
    PageLabel *m_errorText;
    QWidget *m_more;
    PageLabel *m_note;
};
