/*
 * Assembles the login window's content around a web host it owns and lets a LoginFlow decide what
 * is shown. The constructor builds the widgets, creates the flow on the host, attaches the host to
 * it, connects the signals and starts the flow last. From then on the flow's change signals lead
 * to sync(), which swaps the page for the status text and sets the progress bar and retry button.
 * The header, the cancel button and Escape merely switch off the model's showLogin; the signal of
 * that change stops the flow.
 */
#include "accounts/loginview.h"

#include "base/records.h"
#include "model/appmodel.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/dialogheader.h"
#include "ui/kit/palette.h"
#include "ui/kit/palettepanel.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/tintedtext.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

QString caption(const AppModel &model, const LoginSite &site)
{
    if (const std::optional<SavedAccount> target = model.loginTarget())
        return QStringLiteral("请使用 ") + SavedAccount::displayIdentity(target->name) + QStringLiteral(" 登录墨墨");
    return QStringLiteral("墨墨官方登录 · https://") + site.loginHost;
}

} // namespace

LoginView::LoginView(AppModel &model, LoginSite site, std::unique_ptr<LoginWebHost> host, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_host(std::move(host))
{
    // Without a primary screen there is no area to fit, and fittedSize() falls back to its full
    // size.
    setFixedSize(fittedSize(QGuiApplication::primaryScreen()
                                ? std::optional<QRect>(QGuiApplication::primaryScreen()->availableGeometry())
                                : std::nullopt));
    setAutoFillBackground(true);
    noFocusRing(this);
    Palette::watch(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new DialogHeader(QStringLiteral("登录墨墨官方账号"), [this] { m_model.setShowLogin(false); }, this);
    column->addWidget(header);

    m_caption = new QLabel(caption(model, site), this);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setFont(pixelFont(font(), 12));
    m_caption->setContentsMargins(14, 14, 14, 14);
    m_caption->setAccessibleName(m_caption->text());
    column->addWidget(m_caption);

    // The page and, over the same place, the status while the page is hidden.
    m_browserArea = new QWidget(this);
    auto *stack = new QStackedLayout(m_browserArea);
    stack->setStackingMode(QStackedLayout::StackOne);
    m_status = new QLabel(m_browserArea);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_status->setFont(pixelFont(font(), 13));
    m_status->setContentsMargins(24, 0, 24, 0);
    stack->addWidget(m_status);
    stack->addWidget(m_host->widget());
    column->addWidget(m_browserArea, 1);

    auto *divider = new PalettePanel(&Palette::border, this);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    auto *bar = new PalettePanel(&Palette::chrome, this);
    auto *buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(14, 14, 14, 14);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_progress = new QProgressBar(bar);
    // An empty range makes Qt show a moving busy bar, since the login has no measurable progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(60, 6);
    m_progress->setAccessibleName(QStringLiteral("正在完成登录"));
    buttons->addWidget(m_progress, 0, Qt::AlignVCenter);
    m_retry = new StyledButton(QStringLiteral("重新打开"), QuivButtonStyle{.accent = false, .compact = true}, bar);
    m_retry->setAccessibleName(m_retry->text());
    buttons->addWidget(m_retry, 0, Qt::AlignVCenter);
    m_cancel = new StyledButton(QStringLiteral("取消"), QuivButtonStyle{.accent = false, .compact = true}, bar);
    m_cancel->setAccessibleName(m_cancel->text());
    buttons->addWidget(m_cancel, 0, Qt::AlignVCenter);
    column->addWidget(bar);

    // The site is moved away here, so the caption had to be made from it earlier. The host is
    // attached right after, because it needs the flow to answer the page's navigation requests.
    m_flow = std::make_unique<LoginFlow>(model, *m_host, std::move(site));
    m_host->attach(*m_flow);
    connect(m_retry, &QAbstractButton::clicked, m_flow.get(), &LoginFlow::retry);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_model.setShowLogin(false); });
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { m_model.setShowLogin(false); });
    connect(m_flow.get(), &LoginFlow::statusChanged, this, &LoginView::sync);
    connect(m_flow.get(), &LoginFlow::busyChanged, this, &LoginView::sync);
    connect(m_flow.get(), &LoginFlow::showsLoginFormChanged, this, &LoginView::sync);
    // The window closes on a later turn; the login ends at once.
    connect(&m_model, &AppModel::showLoginChanged, this, [this] {
        if (!m_model.showLogin())
            m_flow->stop();
    });
    tintText(m_caption, &Palette::muted);
    tintText(m_status, &Palette::muted);
    connect(&Palette::instance(), &Palette::appearanceChanged, this, &LoginView::restyle);
    restyle();
    sync();
    // Comes last, so that a status change during the start already reaches sync().
    m_flow->start();
}

LoginView::~LoginView()
{
    // The flow lets go of the page first; the host then deletes the page
    // before its profile.
    m_flow.reset();
    m_host.reset();
}

QSize LoginView::fittedSize(const std::optional<QRect> &available)
{
    if (!available)
        return {740, 760};
    // An area of 1440 by 800 gives 740 by 735: the width meets its cap, while the height leaves 65
    // pixels free.
    return {std::min(available->width() - 60, 740), std::min(available->height() - 65, 760)};
}

QWidget *LoginView::browser() const
{
    return m_host ? m_host->widget() : nullptr;
}

void LoginView::sync()
{
    const bool form = m_flow->showsLoginForm();
    // The cast holds because the constructor gave this widget a QStackedLayout.
    auto *stack = static_cast<QStackedLayout *>(m_browserArea->layout());
    stack->setCurrentWidget(form ? m_host->widget() : static_cast<QWidget *>(m_status));
    m_status->setText(statusMessage(m_flow->status()));
    m_status->setAccessibleName(m_status->text());
    m_progress->setVisible(m_flow->busy());
    // Retrying is barred exactly while the progress bar is wanted, so a login being completed is
    // not restarted by the button.
    m_retry->setEnabled(!m_flow->busy());
}

void LoginView::restyle()
{
    // Starts from the current palette so that the roles not set here keep their colours. Runs
    // again at each appearance change.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Palette::canvas());
    colours.setColor(QPalette::WindowText, Palette::ink());
    setPalette(colours);
}
