#pragma once

#include "base/j.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

class AppModel;
class QVBoxLayout;
class RelationButtonRow;
class RelationPanel;
class QAbstractButton;

// The word page's related words: synonyms, look-alikes, derivatives and phrases, each group opening and closing, with the contrast buttons.
class RelatedWordsSection : public QWidget
{
    Q_OBJECT
public:
    struct Group
    {
        QString key;
        QString title;
    };
    // The four groups, in the order they are shown.
    static const QList<Group> &groups();

    // What a group's contrast buttons ask the contrast sheet for ("synonym"
    // for the synonyms, "similar" for the look-alikes), or empty when the
    // group has none.
    static QString contrastMode(const QString &key);
    // The entries of one group in the engine's related-words reply (an empty
    // list when the member is missing or not a list).
    static J::Array entries(const J &relations, const QString &key);
    // Whether some sense of some entry names a part of speech: then every
    // sense line of the group keeps a column for it, so the meanings line up.
    static bool showsPartOfSpeech(const J::Array &entries);
    // The group buttons' label: the title, " · " and the count.
    static QString buttonLabel(const QString &title, qsizetype count);

    explicit RelatedWordsSection(AppModel &model, QWidget *parent = nullptr);

    // The main view's narrow layout.
    void setCompact(bool compact);

    // The group button of `key` and its panel (null until first opened).
    QAbstractButton *groupButton(const QString &key) const;
    QWidget *panel(const QString &key) const;

private:
    void refreshButtons();
    void refreshPanels();
    void refreshWord();
    void toggle(const QString &key);

    AppModel &m_model;
    bool m_compact = false;
    QVBoxLayout *m_layout;
    RelationButtonRow *m_buttons;
    QHash<QString, QAbstractButton *> m_groupButtons;
    QHash<QString, RelationPanel *> m_panels;
};
