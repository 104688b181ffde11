#pragma once

#include <QString>
#include <QWidget>

class AppModel;
class PageLabel;
class StyledButton;
class QLabel;
class QShortcut;

// The mask's title: the lookup count leads when the word was looked up
// before.
QString recallTitle(const QString &word, qint64 lookupCount);
// The badge: the countdown, or that the answer may be looked at.
QString recallBadge(bool ready);
// Ends recall mode on the learner's request (the button, Return or Space):
// nothing when it is not on.
void revealRecall(AppModel &model);

// What the word page shows in place of the definition while recall mode
// runs: the title, the two-second bar and the reveal button. Return and
// Space reveal while the mask is on screen and the keyboard focus is within
// `keyScope` (the page), so a search field elsewhere keeps its Return.
class RecallMask final : public QWidget
{
    Q_OBJECT
public:
    RecallMask(AppModel &model, QWidget *keyScope, QWidget *parent = nullptr);
    ~RecallMask() override;

    // Takes the keyboard focus, so that no text field keeps Space for
    // itself.
    void takeFocus();
    StyledButton *revealButton() const { return m_reveal; }

    // Reads the model again; the page calls it while the mask is shown.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    class ProgressBar;

    void enableKeys(bool enabled);

    AppModel &m_model;
    PageLabel *m_title;
    QLabel *m_badge;
    ProgressBar *m_bar;
    StyledButton *m_reveal;
    QList<QShortcut *> m_keys;
};
