#pragma once

#include <QObject>

class AppModel;

// The floating quick-lookup bar. Refers to the model without owning it.
// Until the bar exists, opening it brings the main window forward with the
// keyboard focus in its search field.
class QuickLookupController final : public QObject
{
    Q_OBJECT
public:
    explicit QuickLookupController(AppModel &model, QObject *parent = nullptr);

    // Opens the bar.
    void show();
    // Closes the bar when it is visible, otherwise opens it.
    void toggle();
    // Closes the bar.
    void hide();
    bool isVisible() const;

private:
    AppModel &m_model;
};
