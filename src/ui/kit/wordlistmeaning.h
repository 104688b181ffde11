#pragma once

#include "engine/corebridge.h"
#include "base/cancellation.h"
#include "base/j.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// The meaning beside a word in the word lists and editors. Shows the meaning
// the caller has; when the caller's own lookup found none, asks the engine
// once for an online definition of the word and shows that, with its source
// in the tool tip. A failed or empty answer is remembered for the word, so a
// row never asks twice for the same word while it keeps it.
class WordListMeaning final : public QWidget
{
    Q_OBJECT
public:
    // How the cell reaches the engine (CoreBridge::request's shape).
    using Request = std::function<void(const QString &method, J::Object params, quint64 timeoutSeconds,
                                       CoreBridge::Reply done, CancelToken cancel)>;

    struct Fields
    {
        QString word;
        // nullopt while the caller is still reading it; empty when its lookup
        // found nothing; otherwise the text to show.
        std::optional<QString> local;
        bool concealed = false;
        bool lineByLine = false;
        std::optional<double> fontSize; // default 13 line by line, else 12
    };

    // The last online answer of this cell: the word asked and the reply, or
    // null after a failure.
    struct Attempt
    {
        QString word;
        J result;
    };

    static constexpr quint64 requestTimeoutSeconds = 60;

    explicit WordListMeaning(CoreBridge &core, QWidget *parent = nullptr);
    explicit WordListMeaning(Request request, QWidget *parent = nullptr);
    ~WordListMeaning() override;

    const Fields &fields() const { return m_fields; }
    // Changes several fields at once; the online request follows the result.
    void setFields(Fields fields);
    void setWord(const QString &word);
    void setLocal(std::optional<QString> local);
    void setConcealed(bool concealed);
    void setLineByLine(bool lineByLine);
    void setFontSize(std::optional<double> fontSize);

    // Called with a meaning fetched online.
    std::function<void(const QString &meaning)> onResolved;

    QString display() const;
    QString tooltip() const;
    const std::optional<Attempt> &attempt() const { return m_attempt; }
    // A request for the current word is in flight.
    bool isAsking() const { return m_asking; }
    QColor textColor() const;
    QFont textFont() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The attempt's reply when it was for the current word.
    std::optional<J> result() const;
    std::optional<QString> taskIdentifier() const;
    void updateTask();
    void stopTask();
    void runTask();
    void refresh();

    Request m_request;
    Fields m_fields;
    std::optional<Attempt> m_attempt;

    bool m_taskBound = false; // a run exists for m_taskId (started on screen)
    std::optional<QString> m_taskId;
    CancelToken m_token;
    quint64 m_run = 0;
    bool m_asking = false;
};
