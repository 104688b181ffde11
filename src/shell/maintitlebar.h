#pragma once

#include "base/records.h"
#include "ui/kit/palette.h"

#include <QColor>
#include <QDateTime>
#include <QWidget>

#include <optional>

class AppModel;
class QAbstractButton;
class QHBoxLayout;
class QLabel;

// The titlebar's rules, apart from any widget.
namespace TitlebarRules {

// The band's geometry for the window buttons' centre line `center`: the row
// is centred on it and at most 30 high; the band is never lower than 36.
struct BandGeometry
{
    int rowHeight = 0;
    int topPadding = 0;
    int bandHeight = 0;
};
BandGeometry band(double center);

// Whole calendar days from `today` to the exam day; 0 when it is today or
// past.
qint64 countdownDays(QDate today, QDate examDay);
// The same for two moments, each taken as a local calendar day.
qint64 countdownDays(const QDateTime &now, const QDateTime &examDate);
// The exam's name as shown in full: trimmed, "考试" when blank.
QString examName(const QString &stored);
// The name cut to 5 (compact) or 12 user-perceived characters plus "…".
QString shortExamName(const QString &name, bool compact);
// "距 <name> 还有 N 天", or "<name> N天" when compact.
QString countdownText(const QString &name, qint64 days, bool compact);
// "距 <full name> 还有N天".
QString countdownToolTip(const QString &name, qint64 days);

// The countdown's red: the brand's red on the light band, and one light
// enough to read on the dark band.
QColor countdownColor(Appearance appearance);

// The colour of the account pill's dot.
enum class AccountDot { Amber, Green, Muted };
AccountDot accountDot(const QList<SavedAccount> &accounts, const QString &activeAccountID, bool loggedIn);
QColor accountDotColor(AccountDot dot);

// What the stubborn-word list button reads.
struct StubbornListState
{
    bool loading = false;
    QString current;
    bool snapshotInstalled = false;
    qsizetype snapshotWords = 0; // entries of the installed list
    bool loggedIn = false;
    bool fetched = false;        // the service answered during this run
    qint64 total = 0;
};
QString stubbornListLabel(const StubbornListState &state);
// The word button's title: the current word, "刷新中…" while loading, else
// "顽固单词".
QString stubbornWordTitle(const QString &current, bool loading);

} // namespace TitlebarRules

// The band across the top of the main window: the pin, back and forward, the
// stubborn-word strip, the exam countdown, the account pill, the settings
// button and the logo with the wordmark, lined up on the model's
// TitlebarMetrics.
class MainTitlebar : public QWidget
{
    Q_OBJECT
public:
    explicit MainTitlebar(AppModel &model, QWidget *parent = nullptr);
    ~MainTitlebar() override;

    // The narrow layout (window under 920 wide).
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

    // The parts, for tests and the guided tour.
    QAbstractButton *pinButton() const { return m_pin; }
    QAbstractButton *backButton() const { return m_back; }
    QAbstractButton *forwardButton() const { return m_forward; }
    QAbstractButton *stubbornTag() const { return m_tag; }
    QAbstractButton *stubbornWordButton() const { return m_word; }
    QAbstractButton *stubbornListButton() const { return m_list; }
    QAbstractButton *nextWordButton() const { return m_next; }
    QWidget *stubbornStrip() const { return m_strip; }
    QLabel *countdown() const { return m_countdown; }
    QAbstractButton *accountPill() const { return m_account; }
    QAbstractButton *settingsButton() const { return m_settings; }
    QWidget *wordmark() const { return m_wordmark; }
    // The leading room left for the window buttons.
    QWidget *leadingSpacer() const { return m_leading; }
    QWidget *row() const { return m_row; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildRow();
    void refresh();
    void refreshGeometry();
    void refreshCountdown();
    void scheduleTick();

    AppModel &m_model;
    bool m_compact = false;
    quint64 m_tick = 0;

    QWidget *m_row = nullptr;
    QHBoxLayout *m_rowLayout = nullptr;
    QWidget *m_leading = nullptr;
    QAbstractButton *m_pin = nullptr;
    QWidget *m_nav = nullptr;
    QAbstractButton *m_back = nullptr;
    QAbstractButton *m_forward = nullptr;
    QWidget *m_strip = nullptr;
    QHBoxLayout *m_stripLayout = nullptr;
    QAbstractButton *m_tag = nullptr;
    QAbstractButton *m_word = nullptr;
    QAbstractButton *m_list = nullptr;
    QAbstractButton *m_next = nullptr;
    QLabel *m_countdown = nullptr;
    QWidget *m_trailing = nullptr;
    QHBoxLayout *m_trailingLayout = nullptr;
    QAbstractButton *m_account = nullptr;
    QAbstractButton *m_settings = nullptr;
    QWidget *m_wordmark = nullptr;
};
