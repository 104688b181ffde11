// How fast the root-and-affix handbook's catalogue follows typing in its
// search field, over the real engine's guide, against a plain QListView over
// a QSortFilterProxyModel of the same entries in the same run.
//
//   bench_handbook [resources-dir] [--count N]
//
// The handbook is opened in a shown window and its guide loaded from the real
// engine; then, on the affix tab and on the root tab, queries a learner types
// ("port", "un", "看", "否定", "名词", "spect", "ness") are typed one key at a
// time and taken back one Backspace at a time. Each keystroke is timed from
// the key event to the end of the window's paint that follows it (p50/p90/p99,
// N rounds of every query). The baseline filters a list of the entries' texts
// (form, meaning, role, tip, examples) as the same keys are typed.
//
// Paints are real (the platform's backing store); offscreen unless
// QT_QPA_PLATFORM names another. Goal: keystroke to painted p99 ≤ 16 ms.

#include "painthost.h"
#include "base/scheduler.h"
#include "base/settingsstore.h"
#include "engine/corebridge.h"
#include "model/appmodel.h"
#include "study/morphemes/rootaffixguideview.h"
#include "ui/kit/applicationfont.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

void report(const char *name, const Samples &samples)
{
    reportPercentiles(name, samples, 44);
}

const QStringList queries{QStringLiteral("port"), QStringLiteral("un"),    QStringLiteral("看"),  QStringLiteral("否定"),
                          QStringLiteral("名词"), QStringLiteral("spect"), QStringLiteral("ness")};

// One key that types `text`, as a keyboard or an input method sends it.
void typeText(QWidget *field, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(field, &release);
}

// Types every query into `field` and takes it back, timing each key to the
// end of the paint it caused.
Samples typeQueries(PaintHost &host, QLineEdit *field, int rounds)
{
    Samples samples;
    field->setFocus();
    const auto timed = [&](const std::function<void()> &key) {
        const double start = nowMicros();
        key();
        runUntilIdle([&] { return host.firstPaintAfter(start) > 0; }, 2000);
        const double painted = host.firstPaintAfter(start);
        if (painted > 0)
            samples.push_back(painted - start);
    };
    for (int round = 0; round < rounds; ++round) {
        for (const QString &query : queries) {
            for (const QChar letter : query)
                timed([&] { typeText(field, QString(letter)); });
            for (qsizetype i = 0; i < query.size(); ++i)
                timed([&] { QTest::keyClick(field, Qt::Key_Backspace); });
        }
    }
    return samples;
}

QString searchedText(const J &entry)
{
    QStringList texts{entry["form"].text(), entry["meaning"].text(), entry["role"].text(), entry["group"].text(),
                      entry["beginnerTip"].text()};
    texts += entry["variants"].texts();
    for (const J &example : entry["examples"].arrayValue())
        texts << example["word"].text() << example["meaning"].text();
    return texts.join(QLatin1Char('\n'));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    useApplicationFont();
    const BenchArguments options = benchArguments(app.arguments().mid(1), QStringLiteral(QUIVERA_RESOURCES_DIR), 3);
    const QString &resources = options.resources;

    QTemporaryDir profile(QDir(resources).filePath(QStringLiteral("../bench-profile-XXXXXX")));
    MemorySettingsStore settings;
    settings.set(QStringLiteral("onboardingCompleted"), true);
    QtScheduler scheduler;
    AppModel model({settings, scheduler, profile.path(), resources, nullptr});
    bool initialized = false;
    model.initialize([&] { initialized = true; });
    runUntilIdle([&] { return initialized; }, 240'000);
    if (!model.ready()) {
        std::fprintf(stderr, "the engine did not start: %s\n", qPrintable(model.status()));
        return 1;
    }
    J guide;
    bool fetched = false;
    model.core().request(QStringLiteral("mnemonic.guide"), {}, 240, [&](const J &reply, const std::optional<CoreFailure> &) {
        guide = reply;
        fetched = true;
    });
    runUntilIdle([&] { return fetched; }, 240'000);
    const J::Array entries = guide["entries"].arrayValue();
    if (entries.isEmpty()) {
        std::fprintf(stderr, "the engine's guide has no entries\n");
        return 1;
    }

    PaintHost host;
    auto *layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    host.show();
    runUntilIdle();

    // The handbook, opened and loaded as the sheet host shows it.
    auto *sheet = new RootAffixGuideView(model, std::nullopt);
    layout->addWidget(sheet);
    host.setFixedSize(sheet->size());
    runUntilIdle([&] {
        const auto *stack = sheet->findChild<QStackedWidget *>();
        return stack && stack->isVisible();
    }, 30'000);
    // The search field of the tab on show.
    const auto searchField = [sheet] {
        for (QLineEdit *field : sheet->findChildren<QLineEdit *>()) {
            if (field->isVisible())
                return field;
        }
        std::fprintf(stderr, "the handbook shows no search field\n");
        std::exit(1);
    };

    std::printf("%lld guide entries, %d rounds of %lld queries\n", static_cast<long long>(entries.size()), options.count,
                static_cast<long long>(queries.size()));
    sheet->switchTab(1);
    runUntilIdle();
    const Samples affix = typeQueries(host, searchField(), options.count);
    sheet->switchTab(2);
    runUntilIdle();
    const Samples roots = typeQueries(host, searchField(), options.count);
    report("handbook affix tab: keystroke to painted", affix);
    report("handbook root tab: keystroke to painted", roots);
    delete sheet;
    runUntilIdle();

    // The baseline: a list of the same entries filtered as the keys come.
    QStandardItemModel items;
    for (const J &row : entries)
        items.appendRow(new QStandardItem(searchedText(row["entry"])));
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&items);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    auto *baseline = new QWidget;
    auto *column = new QVBoxLayout(baseline);
    auto *field = new QLineEdit(baseline);
    auto *list = new QListView(baseline);
    list->setModel(&proxy);
    column->addWidget(field);
    column->addWidget(list);
    QObject::connect(field, &QLineEdit::textChanged, &proxy,
                     [&proxy](const QString &text) { proxy.setFilterFixedString(text.trimmed()); });
    layout->addWidget(baseline);
    runUntilIdle();
    const Samples plain = typeQueries(host, field, options.count);
    report("QListView + proxy: keystroke to painted", plain);
    delete baseline;
    return 0;
}
