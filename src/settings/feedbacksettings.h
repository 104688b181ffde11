#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

// The page "反馈" of the settings window: the feedback mail address, the chat
// group and the project's repository, each with buttons that open a link or
// copy the value; a copy is told in the window's status line.
class FeedbackSettings final : public QWidget
{
    Q_OBJECT
public:
    FeedbackSettings(std::function<void(const QString &)> report, QWidget *parent = nullptr);

    // The build's feedback address and chat-group number (empty: no group).
    static QString mailAddress();
    static QString chatGroup();
    // A new mail to the feedback address whose subject names the version.
    static QString mailLink(const QString &version);
    // The repository's new-issue page with `form` as its template.
    static QString issueLink(const QString &form);

    // Puts `text` on the clipboard and says so.
    void copy(const QString &text);

private:
    std::function<void(const QString &)> m_report;
};
