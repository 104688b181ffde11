#pragma once

#include <QString>
#include <QWidget>

class AppModel;
class QBoxLayout;
class StyledButton;

// The cloud word book button's title: saving, member or not.
QString cloudButtonTitle(bool saving, bool member);
// Whether the cloud button can be pressed.
bool cloudButtonEnabled(const QString &word, bool writing, bool selectingNotepad, bool saving);

// The today's-study button's title for a study status of the word.
QString todayLabel(const QString &todayStatus);
// The statuses under which there is nothing to add: the word is learned,
// planned, missing from the service, or its status is being fetched.
bool todayStatusSettled(const QString &todayStatus);
bool todayButtonEnabled(const QString &word, bool writing, const QString &todayStatus);

// The two buttons at the end of the word page's header: the current word in
// the selected cloud word book, and today's new words of the vocabulary
// service. Side by side, or one above the other (and both 118 wide) in the
// compact layout.
class WordActions final : public QWidget
{
    Q_OBJECT
public:
    WordActions(AppModel &model, bool compact, QWidget *parent = nullptr);

    void setCompact(bool compact);

    StyledButton *cloudButton() const { return m_cloud; }
    StyledButton *todayButton() const { return m_today; }

private:
    void refresh();

    AppModel &m_model;
    bool m_compact;
    QBoxLayout *m_layout;
    StyledButton *m_cloud;
    StyledButton *m_today;
};
