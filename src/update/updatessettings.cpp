/*
 * Builds the settings page for updates and uninstalling and keeps it in step with the update
 * service. The constructor lays out the cards, loads the stored preferences into the controls and
 * only then connects them. User actions go to the preferences or to AppUpdates; the service's
 * signals come back to refresh(), which works out every state-dependent control anew. Uninstalling
 * goes through a confirmation notice held by the model, and registerPage() gives the settings
 * window a factory for the page.
 */
#include "update/updatessettings.h"

#include "base/preferences.h"
#include "model/appmodel.h"
#include "settings/settingscard.h"
#include "settings/settingspages.h"
#include "settings/settingsview.h"
#include "ui/kit/palette.h"
#include "ui/kit/quivpicker.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/tintedtext.h"
#include "update/appupdates.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Text is shown as plain text, because the status and the release notes come from outside this
// page and must not be read as markup. The label belongs to `parent`.
QLabel *textLabel(const QString &text, PaletteColour colour, int pixelSize, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    tintText(label, std::move(colour));
    return label;
}

// The rounded panel behind the status: a wash-to-paper gradient with a
// faint accent outline.
class StatusPanel final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The colours are read from the palette on each paint, so a repaint is enough to pick up
    // changed ones.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side keeps the thin outline inside the widget and centred on a
        // pixel row: a panel 200 wide gets a box from 0.5 to 199.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        QColor wash = Palette::wash();
        wash.setAlphaF(0.75);
        fill.setColorAt(0, wash);
        fill.setColorAt(1, Palette::paper());
        QPainterPath path;
        path.addRoundedRect(box, 13, 13);
        painter.fillPath(path, fill);
        QColor outline = Palette::accent();
        outline.setAlphaF(0.32);
        painter.setPen(QPen(outline, 0.85));
        painter.drawPath(path);
    }
};

// A collapsible group: a disclosure button and the content under it.
QWidget *disclosure(const QString &title, QWidget *content, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *toggle = new QToolButton(box);
    toggle->setText(title);
    toggle->setAccessibleName(title);
    toggle->setCheckable(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setAutoRaise(true);
    toggle->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    layout->addWidget(toggle);
    // The group takes ownership here, so the content may arrive without a parent or with another
    // one.
    content->setParent(box);
    // Closed at first, to match the unchecked button and its right-pointing arrow; from here on
    // only the toggle changes this.
    content->setVisible(false);
    layout->addWidget(content);
    QObject::connect(toggle, &QToolButton::toggled, box, [toggle, content](bool open) {
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        content->setVisible(open);
    });
    return box;
}

} // namespace

// The order matters in places: the controls get their stored values before their signals are
// connected, and refresh() runs last, when each widget it touches exists.
UpdatesSettings::UpdatesSettings(AppModel &model, AppUpdates &updates, Uninstaller::Options uninstall,
                                 QWidget *parent)
    : QWidget(parent), m_model(model), m_updates(updates), m_uninstall(std::move(uninstall))
{
    Preferences &preferences = model.preferences();
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(14);

    // Automatic updates.
    auto *automaticCard = new SettingsCard(QStringLiteral("自动更新"), this);
    m_automatic = new QCheckBox(QStringLiteral("自动检查更新"), automaticCard);
    m_automaticDownloads = new QCheckBox(QStringLiteral("发现新版后自动下载"), automaticCard);
    automaticCard->addContent(m_automatic);
    automaticCard->addContent(m_automaticDownloads);
    auto *grid = new QWidget(automaticCard);
    auto *gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setHorizontalSpacing(14);
    gridLayout->setVerticalSpacing(8);
    // The first of each pair is the value written to the preferences, the second the label shown.
    // Changing a first value would leave stored choices without a matching entry.
    const DropdownOptionList frequencies{{QStringLiteral("startup"), QStringLiteral("每次启动")},
                                         {QStringLiteral("6h"), QStringLiteral("每 6 小时")},
                                         {QStringLiteral("daily"), QStringLiteral("每天")},
                                         {QStringLiteral("weekly"), QStringLiteral("每周")}};
    // The download sources come from UpdateRelease in its own picker order, so the page needs no
    // list of its own.
    DropdownOptionList sources;
    for (const UpdateRelease::SourceOption &option : UpdateRelease::sources())
        sources.append({option.value, option.label});
    m_frequency = new QuivPicker(QStringLiteral("检查更新间隔"), frequencies, preferences.updateFrequency(),
                                 std::nullopt, 34, grid);
    m_source = new QuivPicker(QStringLiteral("下载源"), sources, preferences.updateSource(), std::nullopt, 34, grid);
    m_frequency->setFixedWidth(155);
    m_source->setFixedWidth(155);
    gridLayout->addWidget(textLabel(QStringLiteral("检查更新间隔"), &Palette::muted, 13, QFont::Normal, grid), 0, 0);
    gridLayout->addWidget(m_frequency, 0, 1);
    gridLayout->addWidget(textLabel(QStringLiteral("下载源"), &Palette::muted, 13, QFont::Normal, grid), 1, 0);
    gridLayout->addWidget(m_source, 1, 1);
    // The empty third column takes the spare width, which keeps the pickers next to their
    // captions.
    gridLayout->setColumnStretch(2, 1);
    automaticCard->addContent(grid);
    automaticCard->addContent(
        textLabel(QStringLiteral("自动选择会在连接失败时切换下载源。"), &Palette::muted, 12, QFont::Normal, automaticCard));
    page->addWidget(automaticCard);

    // Status panel.
    auto *panel = new StatusPanel(this);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(16, 16, 16, 16);
    panelLayout->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *badge = textLabel(QStringLiteral("v") + updates.version(), &Palette::deep, 13, QFont::Bold, panel);
    badge->setContentsMargins(10, 3, 10, 3);
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 11px; }")
                             .arg(Palette::wash().name(QColor::HexArgb), Palette::accent().name(QColor::HexRgb)));
    header->addWidget(badge);
    header->addWidget(textLabel(QStringLiteral("Linux x86-64 版"), &Palette::muted, 13, QFont::DemiBold, panel));
    header->addStretch(1);
    panelLayout->addLayout(header);
    // Left empty here, like the percentage and the notes below: refresh() fills them in.
    m_status = textLabel(QString(), &Palette::ink, 14, QFont::Normal, panel);
    m_status->setWordWrap(true);
    panelLayout->addWidget(m_status);
    // The bar and the percentage share one row, so that refresh() can hide both when idle, or the
    // percentage alone when the amount is unknown.
    m_progressRow = new QWidget(panel);
    auto *progressLayout = new QHBoxLayout(m_progressRow);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(10);
    m_progress = new QProgressBar(m_progressRow);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(8);
    m_progress->setAccessibleName(QStringLiteral("下载进度"));
    m_progress->setStyleSheet(
        QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                       "QProgressBar::chunk { background: %2; border-radius: 3px; }")
            .arg(Palette::border().name(QColor::HexArgb), Palette::accent().name(QColor::HexArgb)));
    m_percent = textLabel(QString(), &Palette::muted, 12, QFont::Normal, m_progressRow);
    progressLayout->addWidget(m_progress, 1);
    progressLayout->addWidget(m_percent);
    panelLayout->addWidget(m_progressRow);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The first style flag of these three is only a starting value; refresh() sets it again to
    // mark the next sensible step.
    m_check = new StyledButton(QStringLiteral("手动检查更新"), QuivButtonStyle{false, true}, panel);
    m_download = new StyledButton(QStringLiteral("下载更新"), QuivButtonStyle{false, true}, panel);
    m_install = new StyledButton(QStringLiteral("下载并安装"), QuivButtonStyle{false, true}, panel);
    buttons->addWidget(m_check);
    buttons->addWidget(m_download);
    buttons->addWidget(m_install);
    buttons->addStretch(1);
    panelLayout->addLayout(buttons);
    m_cancel = new StyledButton(QStringLiteral("取消当前操作"), QuivButtonStyle{false, true}, panel);
    panelLayout->addWidget(m_cancel, 0, Qt::AlignLeft);
    auto *divider = new QFrame(panel);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::border().name()));
    panelLayout->addWidget(divider);
    auto *manual = new QHBoxLayout;
    manual->setSpacing(8);
    manual->addWidget(textLabel(QStringLiteral("手动下载通道"), &Palette::muted, 12, QFont::DemiBold, panel));
    auto *quark = new StyledButton(QStringLiteral("夸克网盘下载"), PillButtonStyle{true}, panel);
    auto *releases = new StyledButton(QStringLiteral("GitHub 发布页"), PillButtonStyle{true}, panel);
    manual->addWidget(quark);
    manual->addWidget(releases);
    manual->addStretch(1);
    panelLayout->addLayout(manual);
    page->addWidget(panel);

    // Release notes.
    m_notesText = textLabel(QString(), &Palette::ink, 12, QFont::Normal, this);
    m_notesText->setWordWrap(true);
    // Lets the user select and copy parts of the notes.
    m_notesText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // m_notes is the whole group, title included, while m_notesText is only the text inside it.
    // refresh() hides the first and fills the second.
    m_notes = disclosure(QStringLiteral("更新说明"), m_notesText, this);
    page->addWidget(m_notes);

    // Uninstall.
    auto *uninstallCard = new SettingsCard(QStringLiteral("卸载软件"), this);
    // Has no parent until disclosure() adopts it below. It holds the check box and the button
    // together, so that refresh() can disable both at once and still leave the group free to open
    // and close.
    m_uninstallBox = new QWidget;
    auto *uninstallLayout = new QVBoxLayout(m_uninstallBox);
    uninstallLayout->setContentsMargins(0, 8, 0, 0);
    uninstallLayout->setSpacing(10);
    // Starts unchecked, so personal data is deleted unless the user asks to keep it, as the text
    // below says.
    m_keepData = new QCheckBox(QStringLiteral("保留用户资料"), m_uninstallBox);
    uninstallLayout->addWidget(m_keepData);
    uninstallLayout->addWidget(textLabel(QStringLiteral("默认删除本机账号、助记、查词历史和设置，云端数据不受影响。"),
                                         &Palette::muted, 12, QFont::Normal, m_uninstallBox));
    auto *remove = new StyledButton(QStringLiteral("卸载奎薇查词"), QuivButtonStyle{false, false}, m_uninstallBox);
    uninstallLayout->addWidget(remove, 0, Qt::AlignLeft);
    uninstallCard->addContent(disclosure(QStringLiteral("卸载与清理选项"), m_uninstallBox, uninstallCard));
    page->addWidget(uninstallCard);
    page->addStretch(1);

    // Screen readers get the visible text as the name. The install and cancel buttons change their
    // text later, so refresh() sets their names again.
    for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{
             m_automatic, m_automaticDownloads, m_check, m_download, m_install, m_cancel, quark, releases, remove,
             m_keepData})
        button->setAccessibleName(button->text());

    // Set before the handlers are connected: loading the stored values must not write them back or
    // notify the service.
    m_automatic->setChecked(preferences.automaticUpdates());
    m_automaticDownloads->setChecked(preferences.automaticDownloads());
    // The new choice is stored before the service is told of it. refresh() then enables or
    // disables the controls that depend on automatic updates.
    connect(m_automatic, &QCheckBox::toggled, this, [this](bool on) {
        m_model.preferences().setAutomaticUpdates(on);
        m_updates.preferencesChanged();
        refresh();
    });
    // Needs no refresh(), as no other control on the page depends on this switch.
    connect(m_automaticDownloads, &QCheckBox::toggled, this, [this](bool on) {
        m_model.preferences().setAutomaticDownloads(on);
        m_updates.preferencesChanged();
    });
    // Choosing the current value again changes nothing and saves nothing: with "daily" stored,
    // picking "daily" returns before the write.
    connect(m_frequency, &QuivPicker::selectionChanged, this, [this](const QVariant &value) {
        if (value.toString() == m_model.preferences().updateFrequency())
            return;
        m_model.preferences().setUpdateFrequency(value.toString());
        m_model.preferences().save();
    });
    // The same rule as for the interval: only a different source is stored and saved.
    connect(m_source, &QuivPicker::selectionChanged, this, [this](const QVariant &value) {
        if (value.toString() == m_model.preferences().updateSource())
            return;
        m_model.preferences().setUpdateSource(value.toString());
        m_model.preferences().save();
    });
    connect(m_check, &QAbstractButton::clicked, this, [this] { m_updates.check(false); });
    connect(m_download, &QAbstractButton::clicked, this, [this] { m_updates.download(); });
    connect(m_install, &QAbstractButton::clicked, this, [this] { m_updates.install(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_updates.cancelCurrentOperation(); });
    connect(quark, &QAbstractButton::clicked, this, [] {
        // value(1) gives a default-constructed link when there is no such entry, so a shorter list
        // does not break the page. The position must be kept in step with the order of
        // SettingsPages::links().
        SettingsView::open(SettingsPages::links().value(1).address);
    });
    connect(releases, &QAbstractButton::clicked, this, [] {
        // Built from the endpoints at the moment of the click, so endpoints replaced for a test
        // apply here too.
        SettingsView::open(UpdateRelease::endpoints().pagePrefix + QStringLiteral("/releases/latest"));
    });
    connect(remove, &QAbstractButton::clicked, this, &UpdatesSettings::confirmUninstall);

    // The loop needs signals of one and the same type, so a signal with other arguments has to be
    // connected separately. Since refresh() reads the whole state each time, the order in which
    // they arrive does not matter.
    for (auto signal : {&UpdateService::statusChanged, &UpdateService::phaseChanged, &UpdateService::downloadedChanged,
                        &UpdateService::hasPackageChanged, &UpdateService::latestVersionChanged})
        connect(&updates, signal, this, &UpdatesSettings::refresh);
    connect(&updates, &AppUpdates::changed, this, &UpdatesSettings::refresh);
    // Shows the present state at once, without waiting for the first signal.
    refresh();
}

// Derives the controls from the service and the preferences and remembers nothing between calls,
// so it may run at any time and as often as needed.
void UpdatesSettings::refresh()
{
    // An empty phase means that no operation is running.
    const std::optional<UpdateService::Phase> phase = m_updates.phase();
    const bool idle = !phase;
    const bool offered = m_updates.package().has_value();
    const bool downloaded = m_updates.downloaded().has_value();
    const bool automatic = m_model.preferences().automaticUpdates();
    m_automaticDownloads->setEnabled(automatic);
    m_frequency->setEnabled(automatic);
    // The source stays open to change except during a download. An empty phase compares unequal to
    // any value, so the picker is enabled when idle.
    m_source->setEnabled(phase != UpdateService::Phase::downloading);

    // One closing full stop is dropped for display: "正在下载。" is shown as "正在下载".
    QString status = m_updates.status().trimmed();
    if (status.endsWith(QStringLiteral("。")))
        status.chop(1);
    m_status->setText(status);

    // A percentage needs a running download, a byte count and a package of at least one byte. The
    // size check also guards the divisions below against zero.
    const std::optional<qint64> received = m_updates.receivedBytes();
    const bool measured = phase == UpdateService::Phase::downloading && received && offered
                          && m_updates.package()->size >= 1;
    m_progressRow->setVisible(phase.has_value());
    m_percent->setVisible(measured);
    if (measured) {
        // The bar counts in thousandths for smooth movement, the label in whole percent: 3,000,000
        // of 12,000,000 bytes gives 250 and "25%". The multiplication comes first and in 64 bits,
        // since dividing first would give 0 until the end.
        m_progress->setRange(0, 1000);
        m_progress->setValue(int(*received * 1000 / m_updates.package()->size));
        m_percent->setText(QLocale().toString(qRound(100.0 * double(*received) / double(m_updates.package()->size)))
                           + QStringLiteral("%"));
    } else {
        // An empty range makes Qt show a busy bar, used for phases or downloads whose progress
        // cannot be measured.
        m_progress->setRange(0, 0);
    }

    // The highlighted button follows the state: check while nothing is offered, download once a
    // package is offered, install once it has been downloaded.
    m_check->setButtonStyle(QuivButtonStyle{!offered, true});
    m_check->setEnabled(idle);
    m_download->setButtonStyle(QuivButtonStyle{offered && !downloaded, true});
    m_download->setEnabled(idle && offered && !downloaded);
    m_install->setText(downloaded ? QStringLiteral("更新并重启") : QStringLiteral("下载并安装"));
    m_install->setAccessibleName(m_install->text());
    m_install->setButtonStyle(QuivButtonStyle{downloaded, true});
    // Installing needs only an offered package, not a finished download; the button's text tells
    // which of the two cases applies.
    m_install->setEnabled(idle && offered);
    // Stays visible while cancelling, even if cancelling is no longer possible, to show the
    // waiting text. It is disabled then, so a second press cannot repeat the request.
    m_cancel->setVisible(m_updates.canCancel() || m_updates.cancelling());
    m_cancel->setText(m_updates.cancelling() ? QStringLiteral("正在取消…") : QStringLiteral("取消当前操作"));
    m_cancel->setAccessibleName(m_cancel->text());
    m_cancel->setEnabled(!m_updates.cancelling());

    const QString notes = m_updates.release()["body"].text();
    // Without notes the whole group goes, not just its text.
    m_notes->setVisible(!notes.isEmpty());
    m_notesText->setText(notes);
    // Uninstalling cannot be started from here while an update operation is running.
    m_uninstallBox->setEnabled(idle);
}

// Removes nothing itself: it posts a notice, and Uninstaller::remove() runs only through that
// notice's action.
void UpdatesSettings::confirmUninstall()
{
    // Read once, so that the message and the action agree even if the box is changed while the
    // notice is open.
    const bool keepData = m_keepData->isChecked();
    // The action captures the model and a copy of the options, not the page, because the page may
    // be closed before the user answers. The model must still exist at that point.
    AppModel *model = &m_model;
    Uninstaller::Options options = m_uninstall;
    m_model.setNotice(Notice{
        .title = QStringLiteral("卸载奎薇查词？"),
        .message = keepData ? QStringLiteral("软件会移到回收站，用户资料会保留。")
                            : QStringLiteral("软件会移到回收站，并删除本机账号、助记、历史和设置。"),
        .confirm = QStringLiteral("卸载"),
        .destructive = true,
        .action = [model, keepData, options] { Uninstaller::remove(keepData, *model, options); },
    });
}

// The factory keeps its own copy of `uninstall` and calls it each time a page is built; that page
// then holds on to the options it was given.
void UpdatesSettings::registerPage(std::function<Uninstaller::Options()> uninstall)
{
    SettingsPages::registerPage(QStringLiteral("软件更新"),
                                [uninstall](const SettingsPageContext &context, QWidget *parent) -> QWidget * {
                                    // The page needs the full AppUpdates. With any other
                                    // implementation behind the model the factory returns null and
                                    // creates no widget.
                                    auto *updates = qobject_cast<AppUpdates *>(&context.model.updates());
                                    if (!updates)
                                        return nullptr;
                                    return new UpdatesSettings(context.model, *updates,
                                                               uninstall ? uninstall() : Uninstaller::Options{},
                                                               parent);
                                });
}
