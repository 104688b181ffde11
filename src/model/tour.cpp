/*
 * Runs the guided tour as an index into a fixed list of steps. startTour closes the open sheet,
 * brings up the word page and sets the index to 0; setTourStep then moves it or ends the tour.
 */
#include "model/tour.h"

#include "model/appmodel.h"
#include "base/preferences.h"

const QList<TourStep> &tourSteps()
{
    static const QList<TourStep> steps{
        {TourTarget::search, QStringLiteral("查单词，再试试能否想起它"),
         QStringLiteral("在搜索框输入 export 查释义，也可以输入「出口」反查英文。打开「先回想」后，再查同一个词时会先遮住释义，想好后按空格揭晓。")},
        {TourTarget::roots, QStringLiteral("拆开 export，记住一组词"),
         QStringLiteral("在词条的「我的助记」里点「词根入门」。port 表示「搬运」。加上向外的 ex-，export 就是「出口」。换成向内的 im-，import 就是「进口」。")},
        {TourTarget::sentences, QStringLiteral("把读过的句子变成填空题"),
         QStringLiteral("用「段落翻译」或「截图翻译」读文章。右键点击重点生词，选「收藏所在例句」。在「我的例句」点「开始自测」，从四个选项里填回原词。")},
        {TourTarget::cloud, QStringLiteral("把生词带到墨墨里复习"),
         QStringLiteral("登录墨墨后，在这里选好云词本，再到词条页点「加入云词本」。想今天就学，点「今日新学」，随后可在「今日学习」查看。")},
    };
    return steps;
}

void AppModel::startTour()
{
    setSheet(std::nullopt);
    setPage(ViewLocation::Page::word);
    if (showWindow)
        showWindow();
    setTourIndex(0);
}

void AppModel::setTourStep(int index)
{
    const QList<TourStep> &steps = tourSteps();
    // Stepping past either end finishes the tour: with four steps, both -1 and 4 clear the index
    // and save it as completed.
    if (index < 0 || index >= steps.size()) {
        setTourIndex(std::nullopt);
        m_preferences->setOnboardingCompleted(true);
        m_preferences->save();
        return;
    }
    // This step points into the word entry, where recall mode would keep the definition covered.
    if (steps.at(index).target == TourTarget::roots && m_recallMode)
        stopRecallMode();
    setTourIndex(index);
}
