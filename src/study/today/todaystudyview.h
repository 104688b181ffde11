#pragma once

#include <QWidget>

#include <memory>
#include <optional>

class AppModel;
class TodayStudy;

// The today's-study sheet "今日学习": the plan's summary and progress, the
// due words ("待学词汇") and the page that picks new words and adds them to
// today's plan ("加入新学"), over one TodayStudy. Opening it starts the
// opening load; closing is refused while a write runs.
class TodayStudyView final : public QWidget
{
    Q_OBJECT
public:
    TodayStudyView(AppModel &model, std::optional<int> availableHeight, QWidget *parent = nullptr);
    ~TodayStudyView() override;

    TodayStudy &study() const;
    // The header's close: clears the sheet unless a write runs.
    void close();

    // Asks the add confirmation; true for "添加". The kit's confirm() unless
    // a test replaces it.
    std::function<bool(const QString &title, const QString &message)> askAdd;

    static QString confirmTitle() { return QStringLiteral("添加到今日新学"); }
    static QString confirmMessage(qsizetype count);

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Private;
    void sync();

    AppModel &m_model;
    std::unique_ptr<Private> d;
};
