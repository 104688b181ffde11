#pragma once

#include <QWidget>

class AppModel;
class QLineEdit;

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

private:
    AppModel &m_model;
    bool m_compact = false;
    bool m_short = false;
};
