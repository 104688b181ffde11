#pragma once

#include <QDate>
#include <QWidget>

#include <functional>
#include <memory>

class AppModel;

// The learning dashboard "学习统计看板": key figures over the lookup history
// and the flash-card progress, a seven-day chart of looked-up words, the
// words looked up most often (a click closes the sheet and looks the word
// up), and the exam countdown when it is on. Read-only; redrawn on every
// change of what it shows.
class LearningDashboardView final : public QWidget
{
    Q_OBJECT
public:
    explicit LearningDashboardView(AppModel &model, QWidget *parent = nullptr);
    ~LearningDashboardView() override;

    // Today's date (tests set it).
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    // Recomputes every figure.
    void rebuild();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Private;

    AppModel &m_model;
    std::unique_ptr<Private> d;
};
