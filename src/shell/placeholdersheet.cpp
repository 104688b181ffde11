#include "shell/placeholdersheet.h"

#include "ui/kit/dialogheader.h"
#include "ui/kit/palette.h"
#include "ui/kit/tintedtext.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A sheet's height: `preferred`, or less when the screen's available height
// less `margin` is smaller; `noScreen` stands in for that height without a
// screen.
int tallSheetHeight(int preferred, int margin, int noScreen, std::optional<int> availableHeight)
{
    // With `preferred` 650 and `margin` 60, an available height of 900 leaves 840, so the sheet
    // keeps 650; a height of 680 leaves 620, and the sheet shrinks to that. `noScreen` is used
    // without taking the margin off.
    const int room = availableHeight ? *availableHeight - margin : noScreen;
    return std::min(room, preferred);
}

class MutedLine final : public QLabel
{
public:
    explicit MutedLine(const QString &text, QWidget *parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setText(text);
        setAlignment(Qt::AlignCenter);
        setWordWrap(true);
        // `this->font()` has to be spelled out, because the new local already hides the member
        // function of the same name.
        QFont font = this->font();
        font.setPixelSize(13);
        setFont(font);
        tintText(this, &Palette::muted);
    }
};

} // namespace

PlaceholderSheet::PlaceholderSheet(AppSheet sheet, std::function<void()> close, std::optional<int> availableHeight,
                                   QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(title(sheet));
    setAccessibleName(title(sheet));
    setFixedSize(sheetSize(sheet, availableHeight));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // `close` is moved into the header, so it must not be used after this line.
    layout->addWidget(new DialogHeader(title(sheet), std::move(close), this));
    auto *line = new MutedLine(comingText(), this);
    line->setContentsMargins(24, 24, 24, 24);
    // The stretch gives the line all the height below the header, so its text is centred in that
    // space and not in the whole sheet.
    layout->addWidget(line, 1);
}

QString PlaceholderSheet::title(AppSheet sheet)
{
    switch (sheet.value()) {
    case AppSheet::settings:
        return QStringLiteral("设置");
    case AppSheet::history:
        return QStringLiteral("查词历史");
    case AppSheet::stubborn:
        return QStringLiteral("顽固单词");
    case AppSheet::mnemonic:
        return QStringLiteral("我的助记");
    case AppSheet::notepad:
        return QStringLiteral("云词本");
    case AppSheet::todayPlan:
        return QStringLiteral("今日学习");
    case AppSheet::dashboard:
        return QStringLiteral("学习统计");
    case AppSheet::contextReview:
        return QStringLiteral("我的例句");
    case AppSheet::contextEditor:
        return QStringLiteral("编辑例句");
    case AppSheet::morphemePractice:
        return QStringLiteral("同根词练习");
    case AppSheet::mistakeBook:
        return QStringLiteral("错题本");
    case AppSheet::wordContrast:
        return QStringLiteral("单词辨析");
    case AppSheet::rootAffixGuide:
        return QStringLiteral("词根词缀手册");
    }
    return {};
}

QSize PlaceholderSheet::sheetSize(AppSheet sheet, std::optional<int> availableHeight)
{
    switch (sheet.value()) {
    case AppSheet::settings:
    case AppSheet::history:
        // A default QSize is -1 by -1, which isEmpty() reports as empty, so a caller must not use
        // it as a real size.
        return {};
    case AppSheet::stubborn:
        return {730, tallSheetHeight(650, 60, 700, availableHeight)};
    case AppSheet::mnemonic:
    case AppSheet::contextEditor:
        return {710, 590};
    case AppSheet::notepad:
        return {820, tallSheetHeight(700, 60, 740, availableHeight)};
    case AppSheet::todayPlan:
        return {730, tallSheetHeight(760, 45, 760, availableHeight)};
    case AppSheet::dashboard:
        return {650, 500};
    case AppSheet::contextReview:
    case AppSheet::mistakeBook:
        return {780, tallSheetHeight(690, 60, 720, availableHeight)};
    case AppSheet::morphemePractice:
        return {740, tallSheetHeight(650, 60, 700, availableHeight)};
    case AppSheet::wordContrast:
        return {780, tallSheetHeight(700, 58, 722, availableHeight)};
    case AppSheet::rootAffixGuide:
        return {860, tallSheetHeight(710, 48, 732, availableHeight)};
    }
    return {};
}

std::optional<int> PlaceholderSheet::availableHeight(const QWidget *near)
{
    // A null `near` is allowed and falls through to the primary screen.
    QScreen *screen = near ? near->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    // The available geometry leaves out space the desktop reserves, such as a task bar or dock.
    return screen->availableGeometry().height();
}
