// How fast the sentence review sheet opens, filters and scrolls over 50,000
// saved sentences (the study store's cap), against plain Qt views of the
// same texts in the same run.
//
//   bench_sentences [--count N]
//
// 1. Open to painted: the model holds the sentences (no engine: its reload
//    fails at once and leaves them); each sample builds the sheet in a shown
//    window, as the sheet host does on the click, and the clock runs to the
//    end of the window's first paint after it. The baseline builds a
//    QListView over a QStringListModel of the same texts the same way.
// 2. The list republished while the sheet shows: replaced by an equal one
//    (as the reload on opening does) and by one a sentence shorter or
//    longer (as after a delete or a save), to the end of the paint after it.
// 3. Filtering: a search typed letter by letter and taken back, and the
//    chips switched under it; each step timed from the change to the end of
//    its paint (p50/p99). The baseline: a QSortFilterProxyModel's fixed
//    string filter (case-insensitive) over the same texts in a QListView.
// 4. Scrolling: the list is moved 120 pixels (one wheel notch) at a time,
//    1000 times down from the top, and each frame is timed from the move to
//    the end of the paint it caused; p50/p99 against the same for the
//    QListView (scrolling per pixel).
//
// Paints are real (the platform's backing store); offscreen unless
// QT_QPA_PLATFORM names another. Goals: open to painted ≤ 100 ms; no
// filtering step or republished list over 100 ms; scrolling frames p99
// ≤ 16 ms.

#include "painthost.h"
#include "base/scheduler.h"
#include "base/settingsstore.h"
#include "model/appmodel.h"
#include "study/sentences/contextreviewsheet.h"
#include "study/sentences/sentencecardlist.h"
#include "ui/kit/applicationfont.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QListView>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

namespace {

void report(const char *name, const Samples &samples)
{
    reportPercentiles(name, samples);
}

J::Array sentences(int count)
{
    const QStringList words{"abandon", "evidence", "reduce", "run", "committee", "government", "decision", "premature"};
    J::Array items;
    for (int i = 0; i < count; ++i) {
        const QString word = words[i % words.size()];
        J::Object item{{"id", QString::number(i)},
                       {"word", word},
                       {"sentence", QStringLiteral("Sentence %1: the committee decided to %2 the project after months "
                                                   "of debate, and researchers argued about it.")
                                        .arg(i)
                                        .arg(word)},
                       {"translation", QStringLiteral("第 %1 句：委员会经过数月的辩论后决定放弃这个项目。").arg(i)},
                       {"source", i % 3 == 0 ? "考研 2019" : "段落翻译"},
                       {"reviewCount", i % 4},
                       {"tags", J::Array{"考研", "动词"}}};
        if (i % 5 == 0) {
            item.insert("origin", "cloud");
            item.insert("cloudId", "c" + QString::number(i));
        }
        items.append(J(item));
    }
    return items;
}

// Builds a view in `host` and times it to the end of its first paint.
double openToPainted(PaintHost &host, const std::function<QWidget *()> &build, QWidget *&built)
{
    const double start = nowMicros();
    built = build();
    host.layout()->addWidget(built);
    built->show();
    runUntilIdle([&] { return host.firstPaintAfter(start) > 0; });
    return host.firstPaintAfter(start) - start;
}

Samples scrollFrames(PaintHost &host, QScrollBar *bar, int frames)
{
    Samples samples;
    bar->setValue(0);
    runUntilIdle();
    for (int i = 0; i < frames && bar->value() < bar->maximum(); ++i) {
        const double start = nowMicros();
        bar->setValue(bar->value() + 120);
        runUntilIdle([&] { return host.firstPaintAfter(start) > 0; }, 1000);
        const double painted = host.firstPaintAfter(start);
        if (painted > 0)
            samples.push_back(painted - start);
    }
    return samples;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    useApplicationFont();
    const BenchArguments options = benchArguments(app.arguments().mid(1), QString(), 20);
    constexpr int total = 50'000;

    QTemporaryDir profile;
    MemorySettingsStore settings;
    QtScheduler scheduler;
    // No resources: the sheet's reload finds no engine and keeps the list.
    AppModel model({settings, scheduler, profile.path(), profile.filePath(QStringLiteral("none")), nullptr});
    model.setContextSentences(sentences(total));
    QStringList texts;
    for (const J &item : model.contextSentences())
        texts.append(item["word"].text() + "  " + item["sentence"].text() + "  " + item["translation"].text());

    PaintHost host;
    auto *layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    host.setFixedSize(ContextReviewSheet::sheetSize(std::nullopt));
    host.show();
    runUntilIdle();

    Samples sheetOpen;
    Samples listOpen;
    for (int i = 0; i < options.count; ++i) {
        QWidget *sheet = nullptr;
        sheetOpen.push_back(openToPainted(host, [&] { return new ContextReviewSheet(model, std::nullopt); }, sheet));
        delete sheet;
        runUntilIdle();
        QWidget *list = nullptr;
        listOpen.push_back(openToPainted(host, [&] {
            auto *view = new QListView;
            view->setModel(new QStringListModel(texts, view));
            return view;
        }, list));
        delete list;
        runUntilIdle();
    }
    std::printf("%d sentences, %d samples each\n", total, options.count);
    report("review sheet: open to painted", sheetOpen);
    report("QListView: open to painted", listOpen);

    {
        auto *sheet = new ContextReviewSheet(model, std::nullopt);
        layout->addWidget(sheet);
        runUntilIdle();
        Samples republished;
        for (int i = 0; i < options.count; ++i) {
            const J::Array same = sentences(total);
            runUntilIdle();
            // Nothing changes on screen: the handling itself is timed.
            const double start = nowMicros();
            model.setContextSentences(same);
            republished.push_back(nowMicros() - start);
            runUntilIdle();
        }
        report("review sheet: an equal list republished (handled)", republished);
        Samples changed;
        for (int i = 0; i < options.count; ++i) {
            J::Array more = sentences(total);
            more.removeLast();
            const J::Array next = i % 2 ? sentences(total) : more;
            runUntilIdle();
            const double start = nowMicros();
            model.setContextSentences(next);
            runUntilIdle([&] { return host.firstPaintAfter(start) > 0; });
            changed.push_back(host.firstPaintAfter(start) - start);
        }
        report("review sheet: a changed list republished to painted", changed);

        // Typed and taken back letter by letter, then the chips under a search.
        const QStringList typed{"c", "co", "com", "comm", "commi", "committee", "commi", "com", "c", "",
                                "第", "第 4", "第 49", "第 499", "第 4999", "第 499", "第 4", "第", "",
                                "r", "ru", "run", "ru", "r", ""};
        runUntilIdle([&] { return sheet->searchPrepared(); }, 10000);
        Samples sheetFilter;
        Samples proxyFilter;
        auto *view = new QListView;
        auto *proxy = new QSortFilterProxyModel(view);
        proxy->setSourceModel(new QStringListModel(texts, proxy));
        proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
        view->setModel(proxy);
        layout->addWidget(view);
        view->hide();
        for (int i = 0; i < options.count; ++i) {
            for (const QString &query : typed) {
                const double start = nowMicros();
                sheet->setFilterText(query);
                runUntilIdle([&] { return host.firstPaintAfter(start) > 0; }, 1000);
                if (host.firstPaintAfter(start) > 0)
                    sheetFilter.push_back(host.firstPaintAfter(start) - start);
            }
            sheet->setFilterText(QStringLiteral("commi"));
            for (auto kind : {ContextReviewSheet::FilterKind::cloud, ContextReviewSheet::FilterKind::local,
                              ContextReviewSheet::FilterKind::unreviewed, ContextReviewSheet::FilterKind::all}) {
                const double start = nowMicros();
                sheet->setFilter(kind);
                runUntilIdle([&] { return host.firstPaintAfter(start) > 0; }, 1000);
                if (host.firstPaintAfter(start) > 0)
                    sheetFilter.push_back(host.firstPaintAfter(start) - start);
            }
            sheet->setFilterText(QString());
        }
        sheet->hide();
        view->show();
        runUntilIdle();
        for (int i = 0; i < options.count; ++i) {
            for (const QString &query : typed) {
                const double start = nowMicros();
                proxy->setFilterFixedString(query);
                runUntilIdle([&] { return host.firstPaintAfter(start) > 0; }, 1000);
                if (host.firstPaintAfter(start) > 0)
                    proxyFilter.push_back(host.firstPaintAfter(start) - start);
            }
        }
        report("review sheet: filtering step to painted", sheetFilter);
        report("QSortFilterProxyModel: filtering step to painted", proxyFilter);
        delete view;
        delete sheet;
        runUntilIdle();
    }

    constexpr int frames = 1000;
    auto *sheet = new ContextReviewSheet(model, std::nullopt);
    layout->addWidget(sheet);
    runUntilIdle();
    const Samples sheetScroll = scrollFrames(host, sheet->cardList()->verticalScrollBar(), frames);
    std::printf("cards built after scrolling: %d\n", sheet->cardList()->builtCount());
    delete sheet;
    runUntilIdle();
    auto *view = new QListView;
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setModel(new QStringListModel(texts, view));
    layout->addWidget(view);
    runUntilIdle();
    const Samples listScroll = scrollFrames(host, view->verticalScrollBar(), frames);
    report("review sheet: scrolling frame", sheetScroll);
    report("QListView: scrolling frame", listScroll);
    return 0;
}
