#pragma once

#include "base/nativeshortcut.h"

#include <QWidget>

#include <optional>

class AppModel;
class CloudCard;
class QAbstractButton;
class QLabel;
class QLineEdit;
class SidebarRowList;
class SidebarSplit;

// The sidebar's texts that depend on the model, and its sizes.
namespace SidebarText {

// At most this many recent lookups are listed.
constexpr int recentLimit = 60;

QString recallTooltip(bool on);
// "我的例句" and "错题本" name their counts when there are any.
QString sentencesTooltip(qsizetype count);
QString mistakesTooltip(qsizetype count);
// The history count button: "全部 N 条".
QString historyCount(qsizetype total);
// A suggestion's badge: "N次" when the word was looked up more than once.
std::optional<QString> countBadge(qint64 lookups);
// The quick-lookup hot key's label as Linux writes it, or the empty text
// when there is none.
QString hotKeyLabel(const ShortcutMap &shortcuts);

} // namespace SidebarText

// The sizes of one size class, in device-independent pixels.
struct SidebarMetrics
{
    int columnWidth = 264;
    int horizontalInset = 17;
    int verticalInset = 15;
    int blockSpacing = 13;
    int lookupSpacing = 10;
    int halfSpacing = 7;
    int fieldHeight = 36;
    int emptyInset = 9;

    static SidebarMetrics of(bool compact, bool isShort);
};

// The main window's left column: the quick-lookup block (recall switch,
// search field, tool buttons), the suggestions and recent lookups in a
// draggable split, and the cloud word-book card.
class Sidebar : public QWidget
{
    Q_OBJECT
public:
    explicit Sidebar(AppModel &model, QWidget *parent = nullptr);

    // The main view's size classes; the column is 220 wide when compact,
    // 264 otherwise, and spacing tightens when short.
    void setSizeClass(bool compact, bool isShort);
    bool isCompact() const { return m_compact; }
    bool isShort() const { return m_short; }

    QLineEdit *searchField() const;
    // Puts the keyboard focus into the search field.
    void focusSearch();

    // The parts, for the main view and for tests.
    QAbstractButton *lookupButton() const { return m_lookupButton; }
    QAbstractButton *recallSwitch() const { return m_recallSwitch; }
    QLabel *hotKeyBadge() const { return m_hotKeyBadge; }
    QAbstractButton *toolButton(const QString &label) const;
    QAbstractButton *historyButton() const { return m_historyButton; }
    SidebarRowList *suggestionList() const { return m_suggestions; }
    SidebarRowList *recentList() const { return m_recent; }
    SidebarSplit *split() const { return m_split; }
    CloudCard *cloudCard() const { return m_cloudCard; }
    // Whether "错题本" shows its unread dot.
    bool showsUnreadDot() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildQuickLookup();
    QWidget *buildSuggestions();
    QWidget *buildRecent();
    void applyMetrics();
    void refreshSearch();
    void refreshSuggestions();
    void refreshRecent();
    void refreshRecall();
    void refreshHotKey();
    void refreshToolTips();
    void orderTabs();

    AppModel &m_model;
    bool m_compact = false;
    bool m_short = false;

    QWidget *m_quickLookup = nullptr;
    QWidget *m_searchGroup = nullptr;
    QWidget *m_searchBox = nullptr;
    QLineEdit *m_field = nullptr;
    QAbstractButton *m_lookupButton = nullptr;
    QAbstractButton *m_recallSwitch = nullptr;
    QLabel *m_hotKeyBadge = nullptr;
    QList<QAbstractButton *> m_tools;
    QAbstractButton *m_historyButton = nullptr;
    QWidget *m_suggestionPane = nullptr;
    QWidget *m_recentPane = nullptr;
    SidebarRowList *m_suggestions = nullptr;
    SidebarRowList *m_recent = nullptr;
    QStringList m_suggestionWords;
    QStringList m_recentWords;
    SidebarSplit *m_split = nullptr;
    CloudCard *m_cloudCard = nullptr;
    // How many list rows had their place in the Tab order when it was last
    // set.
    qsizetype m_orderedRows = -1;
};
