// Today's study and the local data:
// 1. The today's-study sheet with 500 due words, from opening to its first
//    complete paint once the service has answered (the replies come at
//    once, so the figure is the sheet's own: requests, state, rows, layout
//    and paint). Baseline: a QListWidget of the same 500 lines shown and
//    painted. Goal: ≤ 100 ms.
// 2. "cache.stats" over a profile whose cache folder holds 10,000 files, in
//    process. Baseline: QDirIterator over the same folder summing
//    QFileInfo sizes. Goal: ≤ 50 ms.
// Offscreen by default: bench_today [--count N]

#include "benchsupport.h"

#include "base/scheduler.h"
#include "base/settingsstore.h"
#include "core/engineservices.h"
#include "core/methods.h"
#include "core/methodtable.h"
#include "model/appmodel.h"
#include "study/today/todaystudy.h"
#include "study/today/todaystudyview.h"

#include <QApplication>
#include <QDirIterator>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Builds the reply that sheetOnce serves for "study.todayPlan". Every third word, counting from
// word0, is new and the others are reviews, so 500 words give 167 new and 333 to review. The
// spellings word0, word1 and so on must match those made by meanings().
J plan(int words)
{
    J::Array items;
    for (int i = 0; i < words; ++i) {
        const QString word = QStringLiteral("word%1").arg(i);
        items.append(J(J::Object{{"id", "v-" + word}, {"spelling", word}, {"isNew", i % 3 == 0},
                                 {"kind", i % 3 == 0 ? QStringLiteral("新学") : QStringLiteral("复习")}}));
    }
    return J(J::Object{{"day", "2026-12-17"}, {"target", words}, {"finished", 0}, {"newWordsNeeded", 0}, {"items", J(items)}});
}

// Builds the "dictionary.batch" reply, one row per word in the same order as plan(). listOnce
// pairs the two by index, so both must be built with the same count.
J meanings(int words)
{
    J::Array rows;
    for (int i = 0; i < words; ++i)
        rows.append(J(J::Object{{"word", QStringLiteral("word%1").arg(i)}, {"meaning", QStringLiteral("n. 释义第 %1 条；示例").arg(i)}}));
    return J(rows);
}

// Times one sheet from construction to paint, in microseconds. The view is local, so each call
// starts from a fresh sheet, although the model is shared by all the runs.
double sheetOnce(AppModel &model, const J &today, const J &rows)
{
    QElapsedTimer timer;
    timer.start();
    TodayStudyView view(model, 900);
    // Set before show(), so that requests made from then on are answered here instead of by a
    // service. A method other than the two named gets an empty array.
    view.study().requester = [&](const QString &method, J::Object, quint64,
                                 std::function<void(const J &, const std::optional<CoreFailure> &)> reply, CancelToken) {
        const J result = method == u"study.todayPlan" ? today : method == u"dictionary.batch" ? rows : J(J::Array{});
        // The reply is queued rather than called directly, so the requester returns before its
        // answer arrives. The lambda holds its own copies of the callback and the result.
        QTimer::singleShot(0, [reply, result] { reply(result, std::nullopt); });
    };
    view.show();
    // Both tests matter: before the first request the study may be idle with no plan yet, and once
    // the plan is in it may still be busy with further replies. There is no time limit, so a plan
    // that stays null keeps this spinning.
    while (view.study().busy || view.study().plan.isNull())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::processEvents();
    // repaint() paints at once instead of queuing an update, so the paint falls inside the
    // measured time.
    view.repaint();
    // The time is read before the view is destroyed, so tearing it down is not counted.
    return elapsedMicros(timer);
}

// The baseline for sheetOnce: the same words, meanings and kinds as tab-separated lines. Unpacking
// the arrays and filling the list are timed too, as is building the sheet's state on the other
// side.
double listOnce(const J &today, const J &rows)
{
    QElapsedTimer timer;
    timer.start();
    QListWidget list;
    list.resize(730, 760);
    const J::Array items = today["items"].arrayValue();
    const J::Array meaningRows = rows.arrayValue();
    for (qsizetype i = 0; i < items.size(); ++i)
        list.addItem(items.at(i)["spelling"].text() + u'\t' + meaningRows.at(i)["meaning"].text() + u'\t' + items.at(i)["kind"].text());
    list.show();
    QCoreApplication::processEvents();
    list.repaint();
    return elapsedMicros(timer);
}

// Takes microseconds and prints milliseconds, so a median of 12,500 appears as 12.50.
void report(const char *what, const QList<double> &micros)
{
    const Figures f = figuresOf(micros);
    std::printf("  %-44s p50 %8.2f ms   p99 %8.2f ms\n", what, f.p50 / 1000, f.p99 / 1000);
}

} // namespace

int main(int argc, char *argv[])
{
    // Must come before the QApplication, which picks its platform plugin when constructed. A value
    // already in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const BenchArguments arguments = benchArguments(app.arguments().mid(1), QString(), 20);

    // Declared first so that it is destroyed last: the folder is removed only after the model,
    // services and table declared below it are gone.
    QTemporaryDir folder;
    MemorySettingsStore settings;
    QtScheduler scheduler;
    AppModel model({settings, scheduler, folder.filePath("profile"), folder.path(), nullptr});
    model.setLoggedIn(true);

    const J today = plan(500);
    const J rows = meanings(500);
    QList<double> sheet;
    QList<double> list;
    sheetOnce(model, today, rows); // warm-up: fonts, styles
    listOnce(today, rows);
    // The two are timed in turn, so a slow spell of the machine tends to touch both series and not
    // just one.
    for (int i = 0; i < arguments.count; ++i) {
        sheet.append(sheetOnce(model, today, rows));
        list.append(listOnce(today, rows));
    }
    std::printf("Today's study, 500 due words, open to painted (%d runs)\n", arguments.count);
    report("today's sheet (goal <= 100 ms)", sheet);
    report("baseline: QListWidget of the same lines", list);

    // The cache folder: 100 folders of 100 files.
    const QString profile = folder.filePath("engine-profile");
    for (int d = 0; d < 100; ++d) {
        QDir().mkpath(QStringLiteral("%1/cache/d%2").arg(profile).arg(d));
        for (int f = 0; f < 100; ++f) {
            // File f holds 64 + f bytes, from 64 to 163, so each folder adds up to 11,350 bytes
            // and the whole cache to 1,135,000.
            QFile file(QStringLiteral("%1/cache/d%2/f%3.json").arg(profile).arg(d).arg(f));
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray(64 + f, 'x'));
        }
    }
    EngineServices services(EnginePaths{folder.path(), profile}, TranslationConfig{"x"});
    MethodTable table;
    registerEngineMethods(table, services);
    const Method *stats = table.find(QStringLiteral("cache.stats"));
    QList<double> engine;
    QList<double> walk;
    qint64 counted = 0;
    for (int i = 0; i < arguments.count; ++i) {
        QElapsedTimer timer;
        timer.start();
        // The handler is called directly, so no child process or message passing is in the figure;
        // converting the result to J is.
        const J reply = stats->handler(J(J::Object{}), CallContext{}).toJ();
        engine.append(elapsedMicros(timer));
        // Read after the time is taken. The last run's count is printed below, where it can be
        // compared with the 10,000 files written above.
        counted = reply["memoryCount"].intValue();

        timer.restart();
        qint64 bytes = 0;
        QDirIterator it(profile + QStringLiteral("/cache"), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            bytes += it.fileInfo().size();
        }
        walk.append(elapsedMicros(timer));
    }
    std::printf("cache.stats over %lld cached files (%d runs)\n", counted, arguments.count);
    report("cache.stats in process (goal <= 50 ms)", engine);
    report("baseline: QDirIterator summing sizes", walk);
    return 0;
}
