/*
 * Builds the feedback page as a column of cards, one for each way to reach the project. The static
 * functions make the values and links, the constructor puts each value in a row with its buttons,
 * and a click either hands a link to SettingsView::open or sends a value through copy(). copy()
 * passes its message to the callback given at construction, so the page needs no knowledge of
 * where that message appears.
 */
#include "settings/feedbacksettings.h"

#include "base/apppaths.h"
#include "settings/settingscard.h"
#include "settings/settingsview.h"
#include "settings/settingswidgets.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/tintedtext.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The repository's address on GitHub, and the name the card shows for it.
const QString repository = QStringLiteral("https://github.com/Orvalen/Quivera");

// The parent given here is provisional: `contact` later moves the button into the row it builds.
StyledButton *pill(const QString &text, QWidget *parent)
{
    auto *button = new StyledButton(text, PillButtonStyle{true}, parent);
    button->setAccessibleName(text);
    return button;
}

} // namespace

// QStringLiteral takes a string literal, so the build must define the macro as quoted text; the
// same holds for the chat group.
QString FeedbackSettings::mailAddress()
{
    return QStringLiteral(QUIVERA_FEEDBACK_MAIL);
}

QString FeedbackSettings::chatGroup()
{
    return QStringLiteral(QUIVERA_CHAT_GROUP);
}

// `version` goes in unescaped, so it must hold only characters allowed in a link. With "1.2.0" the
// decoded subject reads "Quivera 1.2.0 Linux 反馈".
QString FeedbackSettings::mailLink(const QString &version)
{
    // "反馈" goes percent-encoded as UTF-8, so every mail client reads it.
    return QStringLiteral("mailto:") + mailAddress() + QStringLiteral("?subject=Quivera%20") + version
           + QStringLiteral("%20Linux%20") + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("反馈")));
}

// `form` is the template's file name and goes in unescaped: "bug_report.yml" gives a link ending
// in "/issues/new?template=bug_report.yml".
QString FeedbackSettings::issueLink(const QString &form)
{
    return repository + QStringLiteral("/issues/new?template=") + form;
}

FeedbackSettings::FeedbackSettings(std::function<void(const QString &)> report, QWidget *parent)
    : QWidget(parent)
    , m_report(std::move(report))
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(12);
    // Captures by reference, which is sound only because it runs inside the constructor and is
    // never stored.
    const auto contact = [&](const QString &title, const QString &value, const QList<StyledButton *> &buttons,
                             QWidget *card) {
        auto *row = new QWidget(card);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        QLabel *shown = SettingsWidgets::label(value, 13, row);
        shown->setAccessibleName(title);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        tintText(shown, [] { return Palette::deep(); });
        layout->addWidget(shown, 0, Qt::AlignVCenter);
        layout->addStretch(1);
        for (StyledButton *button : buttons) {
            // The buttons were made as children of the card; from here they belong to the row and
            // are deleted with it.
            button->setParent(row);
            layout->addWidget(button, 0, Qt::AlignVCenter);
        }
        // The cast is unchecked: each caller has to pass a SettingsCard, although the parameter is
        // a plain QWidget.
        static_cast<SettingsCard *>(card)->addContent(row);
        page->addWidget(card);
    };

    auto *mail = new SettingsCard(QStringLiteral("反馈邮箱"), this);
    StyledButton *write = pill(QStringLiteral("写邮件"), mail);
    connect(write, &QAbstractButton::clicked, this, [] { SettingsView::open(mailLink(AppPaths::version())); });
    StyledButton *copyMail = pill(QStringLiteral("复制邮箱"), mail);
    connect(copyMail, &QAbstractButton::clicked, this, [this] { copy(mailAddress()); });
    contact(QStringLiteral("反馈邮箱"), mailAddress(), {write, copyMail}, mail);

    // A build without a chat group shows no card for it.
    if (!chatGroup().isEmpty()) {
        auto *group = new SettingsCard(QStringLiteral("QQ 交流群"), this);
        StyledButton *copyGroup = pill(QStringLiteral("复制群号"), group);
        connect(copyGroup, &QAbstractButton::clicked, this, [this] { copy(chatGroup()); });
        contact(QStringLiteral("QQ 交流群"), chatGroup(), {copyGroup}, group);
    }

    auto *github = new SettingsCard(QStringLiteral("GitHub"), this);
    StyledButton *bug = pill(QStringLiteral("问题反馈"), github);
    connect(bug, &QAbstractButton::clicked, this, [] { SettingsView::open(issueLink(QStringLiteral("bug_report.yml"))); });
    StyledButton *idea = pill(QStringLiteral("功能建议"), github);
    connect(idea, &QAbstractButton::clicked, this,
            [] { SettingsView::open(issueLink(QStringLiteral("feature_request.yml"))); });
    contact(QStringLiteral("GitHub"), QStringLiteral("Orvalen / Quivera"), {bug, idea}, github);
}

void FeedbackSettings::copy(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    // Calling an empty std::function throws, so a page built without a callback copies silently.
    if (m_report)
        m_report(QStringLiteral("已复制。"));
}
