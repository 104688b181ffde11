#pragma once

#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>

class AppModel;
class QLocale;

// The sheet "查词历史": the lookup history, newest first, with a filter, a
// multiple selection, deletion, clearing after a question, and a click on a
// word to look it up again. 700 × 570.
class HistoryView : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize sheetSize{700, 570};

    explicit HistoryView(AppModel &model, QWidget *parent = nullptr);
    ~HistoryView() override;

    // Whether a record's word shows under the filter text as typed: every
    // word when the text is blank, otherwise the words that contain it (not
    // trimmed), ignoring letter case.
    static bool passesFilter(const QString &word, const QString &filter);

    // The date of a row in `locale`: year, abbreviated month, day, hour and
    // minute, in the locale's order and with its separators.
    static QString dateFormat(const QLocale &locale);

    // The question asked before the history is cleared; true to go ahead.
    // The kit's confirm() unless replaced.
    using Confirmation = std::function<bool(const QString &title, const QString &message, const QString &action)>;
    void setConfirmation(Confirmation confirmation);

    // The selected records by id (the word in lower case), including those
    // the filter hides now.
    QSet<QString> selection() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Private;

    AppModel &m_model;
    std::unique_ptr<Private> d;
};
