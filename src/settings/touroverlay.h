#pragma once

#include <QWidget>

class AppModel;

// The guided tour over the main view: while AppModel::tourIndex names a step
// it dims the window, rings the step's target (found with TourTargets under
// `root`) and shows the step's card; otherwise it is hidden and lets every
// event through.
class TourOverlay : public QWidget
{
    Q_OBJECT
public:
    // `root` is the view whose marked widgets carry the targets; the overlay
    // is a child of it and covers it.
    TourOverlay(AppModel &model, QWidget *root);

private:
    AppModel &m_model;
    QWidget *m_root;
};
