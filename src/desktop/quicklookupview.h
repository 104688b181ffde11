#pragma once

#include "base/j.h"
#include "base/scheduler.h"
#include "desktop/hovercontroller.h"

#include <QObject>
#include <QWidget>

#include <functional>

class AppModel;
class QLineEdit;
class QVBoxLayout;

// What the quick-lookup bar and its view share; it outlives hiding, so the
// bar comes back with the previous query and result.
class QuickLookupState final : public QObject
{
    Q_OBJECT
public:
    QString query() const { return m_query; }
    void setQuery(const QString &value);
    J result() const { return m_result; }
    void setResult(const J &value);
    QString status() const { return m_status; }
    void setStatus(const QString &value);
    int focusNonce() const { return m_focusNonce; }
    void raiseFocusNonce();
    // While a bookmark save runs the bar does not hide itself.
    bool suppressDismiss = false;

signals:
    void queryChanged(const QString &query);
    void resultChanged();
    void statusChanged();
    void focusNonceChanged();

private:
    QString m_query;
    J m_result;
    QString m_status;
    int m_focusNonce = 0;
};

// The quick-lookup bar's content: the search row and, for a non-blank query,
// the entry (A), the spelling suggestions (B) or the way to the main window
// (C), then the status line. Looks words up itself, 90 ms after the last
// change of the text, without touching the main window's state.
class QuickLookupView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize panelSize{610, 320};
    static constexpr std::chrono::milliseconds debounce{90};

    QuickLookupView(AppModel &model, QuickLookupState &state, std::function<void()> dismiss,
                    std::function<void(const QString &)> openMain, HoverController::EngineRequest engine = {},
                    Scheduler *scheduler = nullptr, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_field; }
    // Which body shows: 'A', 'B', 'C', or 0 for none (blank query).
    char body() const { return m_body; }
    QString resolvedWord() const;
    QStringList prefixSuggestions() const;
    QStringList spellingSuggestions() const;

    void runLookup(const QString &text);
    void bookmarkCurrent(const QString &word);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    QWidget *buildBodyA(const J &entry);
    QWidget *buildBodyB();
    QWidget *buildBodyC();
    QWidget *pills(const QStringList &words, QWidget *parent);
    void submit();

    AppModel &m_model;
    QuickLookupState &m_state;
    std::function<void()> m_dismiss;
    std::function<void(const QString &)> m_openMain;
    HoverController::EngineRequest m_engine;
    Scheduler &m_scheduler;
    Scheduler::CallId m_wait = 0;
    quint64 m_generation = 0;
    char m_body = 0;

    QLineEdit *m_field = nullptr;
    QWidget *m_divider = nullptr;
    QWidget *m_result = nullptr;
    QVBoxLayout *m_resultLayout = nullptr;
};
