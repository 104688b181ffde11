/*
 * Shows one card per permission kind and keeps each card in step with what PermissionCenter
 * reports. The constructor builds the cards and the note label, and showState() then paints both
 * from m_permissions and m_message. Being shown, the application becoming active, the refresh
 * button and a card's own button all lead to refresh(), which takes a new snapshot, repaints and
 * then runs the model's applySystemPreferences hook if one is set.
 */
#include "permissionspage.h"

#include "model/appmodel.h"
#include "settings/settingscard.h"
#include "settings/settingspages.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Maps a kind to its flag in the snapshot; a value outside the enum falls through to false and so
// counts as missing.
bool granted(const PermissionCenter::Snapshot &snapshot, PermissionCenter::Kind kind)
{
    switch (kind) {
    case PermissionCenter::Kind::accessibility:
        return snapshot.accessibility;
    case PermissionCenter::Kind::screen:
        return snapshot.screen;
    case PermissionCenter::Kind::keyWatch:
        return snapshot.keyWatch;
    }
    return false;
}

QString actionTitle(PermissionCenter::Kind kind)
{
    return kind == PermissionCenter::Kind::accessibility ? QStringLiteral("开启辅助功能") : QStringLiteral("查看说明");
}

} // namespace

// The tint is returned opaque; showState() thins it before using it as the chip's background.
PermissionsPage::Chip PermissionsPage::chip(bool isGranted)
{
    if (isGranted)
        return {QStringLiteral("已允许"), QColor::fromRgbF(0.06f, 0.56f, 0.37f), QColor::fromRgbF(0.08f, 0.72f, 0.48f)};
    return {QStringLiteral("待系统确认"), QColor::fromRgbF(0.75f, 0.44f, 0.04f), QColor::fromRgbF(0.96f, 0.62f, 0.04f)};
}

QString PermissionsPage::detail(PermissionCenter::Kind kind)
{
    switch (kind) {
    case PermissionCenter::Kind::accessibility:
        return QStringLiteral("读取其他软件中的英文文本（桌面的辅助功能总线）。");
    case PermissionCenter::Kind::screen:
        return QStringLiteral("用于图片取词和截图翻译。识别在本机完成。");
    case PermissionCenter::Kind::keyWatch:
        return QStringLiteral("监听连续两次 Ctrl+C。只看 C 键，不记录任何按键。");
    }
    return {};
}

QString PermissionsPage::note()
{
    return QStringLiteral("开启辅助功能后，请退出并重新打开奎薇查词和要取词的软件，它们才会开始提供文本。"
                          "图片取词、截图翻译和连续两次 Ctrl+C 需要 X11 会话。");
}

PermissionsPage::PermissionsPage(AppModel &model, PermissionCenter &center, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_center(center)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(13);
    // Each card() call also appends to m_cards, which showState() walks, so the cards must exist
    // before the first showState().
    for (const auto kind :
         {PermissionCenter::Kind::accessibility, PermissionCenter::Kind::screen, PermissionCenter::Kind::keyWatch})
        column->addWidget(card(kind));

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *refreshButton = new StyledButton(QStringLiteral("刷新权限状态"), QuivButtonStyle{false, false}, this);
    refreshButton->setSymbol(QStringLiteral("arrow.clockwise"));
    refreshButton->setAccessibleName(QStringLiteral("刷新权限状态"));
    connect(refreshButton, &QAbstractButton::clicked, this, &PermissionsPage::refresh);
    auto *reveal = new StyledButton(QStringLiteral("在文件管理器中显示软件"), QuivButtonStyle{false, false}, this);
    reveal->setAccessibleName(QStringLiteral("在文件管理器中显示软件"));
    connect(reveal, &QAbstractButton::clicked, this, &PermissionsPage::revealApplication);
    row->addWidget(refreshButton);
    row->addWidget(reveal);
    row->addStretch();
    column->addLayout(row);

    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setAccessibleName(QStringLiteral("权限说明"));
    QFont noteFont = m_note->font();
    noteFont.setPixelSize(12);
    m_note->setFont(noteFont);
    column->addWidget(m_note);
    column->addStretch();

    // The page is the connection's context object, so the connection ends with the page. A hidden
    // page skips the probe because showEvent() makes one when it next appears.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible())
            refresh();
    });
    // Paints the default snapshot without probing; the first real one comes with showEvent(). It
    // must follow the creation of m_note, which showState() dereferences.
    showState();
}

// Builds one card and records its chip and button in m_cards. The widgets belong to their Qt
// parents; the Card entry only points at them.
QWidget *PermissionsPage::card(PermissionCenter::Kind kind)
{
    auto *card = new SettingsCard(PermissionCenter::displayName(kind), this);
    auto *body = new QWidget(card);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *row = new QHBoxLayout;
    Card entry{kind};
    entry.chip = new QLabel(body);
    entry.chip->setTextFormat(Qt::PlainText);
    QFont chipFont = entry.chip->font();
    chipFont.setPixelSize(12);
    chipFont.setWeight(QFont::DemiBold);
    entry.chip->setFont(chipFont);
    entry.action = new StyledButton(actionTitle(kind), QuivButtonStyle{true, true}, body);
    // The kind's name is added because the screen and keyWatch buttons carry the same title and
    // would otherwise sound alike to a screen reader.
    entry.action->setAccessibleName(actionTitle(kind) + QStringLiteral("：") + PermissionCenter::displayName(kind));
    connect(entry.action, &QAbstractButton::clicked, this, [this, kind] { act(kind); });
    row->addWidget(entry.chip);
    row->addStretch();
    row->addWidget(entry.action);
    layout->addLayout(row);
    auto *text = new QLabel(detail(kind), body);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    QFont detailFont = text->font();
    detailFont.setPixelSize(12);
    text->setFont(detailFont);
    layout->addWidget(text);
    card->addContent(body);
    m_cards.append(entry);
    return card;
}

void PermissionsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

// The repaint comes before the hook, so the cards already show the new snapshot when
// applySystemPreferences runs. The hook is optional and is tested before the call.
void PermissionsPage::refresh()
{
    m_permissions = m_center.snapshot(true);
    showState();
    if (m_model.applySystemPreferences)
        m_model.applySystemPreferences();
}

// The answer is stored before refresh() so that the showState() inside it already displays it.
void PermissionsPage::act(PermissionCenter::Kind kind)
{
    const QString answer = m_center.openSettings(kind);
    m_message = answer;
    refresh();
}

// Repaints everything from m_permissions and m_message without probing, so it can be called at any
// time once the constructor has built the widgets.
void PermissionsPage::showState()
{
    const QColor muted = Palette::muted();
    bool missing = false;
    for (const Card &entry : std::as_const(m_cards)) {
        const bool isGranted = granted(m_permissions, entry.kind);
        missing = missing || !isGranted;
        const Chip look = chip(isGranted);
        entry.chip->setText(look.text);
        entry.chip->setAccessibleName(PermissionCenter::displayName(entry.kind) + QStringLiteral("：") + look.text);
        QColor tint = look.tint;
        tint.setAlphaF(0.14f);
        // HexArgb keeps the alpha in the colour string; plain name() would drop it and paint the
        // tint opaque.
        entry.chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 11px; padding: 4px 10px; }")
                                      .arg(look.textColor.name(), tint.name(QColor::HexArgb)));
        // The accessibility switch stays reachable; the other two only
        // explain what is missing.
        entry.action->setVisible(entry.kind == PermissionCenter::Kind::accessibility || !isGranted);
        // The first flag is set only while the permission is missing, so the accessibility button,
        // which stays visible after the grant, changes its style then.
        entry.action->setButtonStyle(QuivButtonStyle{!isGranted, true});
    }
    // An answer from openSettings() outranks the note and lasts through later refreshes until the
    // next press replaces it. Without one, a single missing permission is enough to show the note;
    // with all three granted the text is empty and the label is hidden.
    const QString text = !m_message.isEmpty() ? m_message : (missing ? note() : QString());
    m_note->setText(text);
    m_note->setVisible(!text.isEmpty());
    QPalette palette = m_note->palette();
    palette.setColor(QPalette::WindowText, muted);
    m_note->setPalette(palette);
}

void PermissionsPage::revealApplication()
{
    // Resolves symbolic links, so the file manager selects the real program file and not a link to
    // it.
    const QString path = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    QDBusInterface fileManager(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                               QStringLiteral("org.freedesktop.FileManager1"), QDBusConnection::sessionBus());
    // The call below blocks the calling thread, so a file manager that does not answer may hold
    // the window for one second at most.
    fileManager.setTimeout(1000);
    const QDBusMessage reply = fileManager.call(QStringLiteral("ShowItems"),
                                                QStringList{QUrl::fromLocalFile(path).toString()}, QString());
    // An error or a time-out gives another message type; the folder is then opened without
    // selecting the file.
    if (reply.type() != QDBusMessage::ReplyMessage)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

// Registers a factory, not a page: the shared centre is fetched only when the factory runs. The
// page keeps references to the model and the centre, so both must outlive it.
void PermissionsPage::registerPage()
{
    SettingsPages::registerPage(QStringLiteral("系统权限"), [](const SettingsPageContext &context, QWidget *parent) {
        return new PermissionsPage(context.model, PermissionCenter::shared(), parent);
    });
}
