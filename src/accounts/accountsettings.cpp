/*
 * Builds the account page in its constructor and keeps it in step with AppModel. Control runs from
 * a widget's signal to the model, and back through the model's signals, which end in sync(), where
 * the labels and enabled states are refreshed. m_selected, the account that the manage buttons act
 * on, can differ from the model's active account: picking one that needs a new login moves only
 * the selection. Callbacks handed to the model hold a QPointer to the page, because it may be gone
 * when they run.
 */
#include "accounts/accountsettings.h"

#include "base/records.h"
#include "model/appmodel.h"
#include "settings/settingscard.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/icons.h"
#include "ui/kit/palette.h"
#include "ui/kit/quivpicker.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/tintedtext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int fieldHeight = 34;

// Returns a copy, so the result stays usable if the model's list changes afterwards. An id that
// matches nothing, such as that of an account just removed, gives nullopt, and callers have to
// allow for it.
std::optional<SavedAccount> accountWithId(const AppModel &model, const QString &id)
{
    for (const SavedAccount &account : model.accounts()) {
        if (account.id == id)
            return account;
    }
    return std::nullopt;
}

// The picker, the current account's heading and the name field all take their text from here, so
// an account reads the same in all three.
QString displayName(const SavedAccount &account)
{
    return SavedAccount::displayIdentity(account.name);
}

QLabel *plainLabel(const QString &text, qreal size, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Account names are shown through these labels. Qt's default format guesses, and would render
    // a name that looks like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(pixelFont(label->font(), size, weight));
    label->setWordWrap(true);
    return label;
}

// The accessible name is a copy of the text made once, so code that changes the text later has to
// set it again, as sync() does for the import button.
StyledButton *button(const QString &text, QuivButtonStyle style, QWidget *parent)
{
    auto *button = new StyledButton(text, style, parent);
    button->setAccessibleName(text);
    return button;
}

// Each option carries the account id as its value and the name only as its label. Two accounts
// with the same name therefore stay distinct, and pick() gets an id back.
DropdownOptionList pickerOptions(const AppModel &model)
{
    DropdownOptionList options;
    for (const SavedAccount &account : model.accounts()) {
        QString label = displayName(account);
        // A display name "abc" becomes "abc · 需要登录" here. The mark is part of the label alone, so
        // it never reaches the name field or a rename.
        if (account.needsLogin)
            label += QStringLiteral(" · 需要登录");
        options.append({account.id, label});
    }
    return options;
}

// The head of a collapsible group: a chevron that points down while the
// group is open, and the group's label, in the page's own colours.
class DisclosureButton final : public QAbstractButton
{
public:
    // Being checkable, the button leaves the open state to QAbstractButton: a click flips
    // isChecked() and emits toggled(), which the page uses to show the panel.
    DisclosureButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
    {
        setText(text);
        setAccessibleName(text);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(pixelFont(font(), 13, QFont::Medium));
        Palette::watch(this);
    }

    QSize sizeHint() const override
    {
        // Room for the chevron, the gap and the text, plus a small margin. Text 100 wide in a font
        // 17 high gives 11 + 6 + 100 + 2 = 119 by 17 + 6 = 23.
        return {chevron + gap + fontMetrics().horizontalAdvance(text()) + 2, std::max(fontMetrics().height(), chevron) + 6};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = underMouse() ? Palette::accent() : Palette::ink();
        // Dividing by 2.0 keeps the half pixel: a height of 24 puts the mark at 6.5, where integer
        // division would give 6 and sit off centre.
        const QRectF mark(0, (height() - chevron) / 2.0, chevron, chevron);
        Icons::paint(painter, isChecked() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), mark,
                     colour);
        painter.setPen(colour);
        painter.drawText(rect().adjusted(chevron + gap, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (hasFocus()) {
            painter.setPen(QPen(Palette::accent(), 1, Qt::DotLine));
            // Keyboard focus is shown by a dotted line under the text only. It lies 1.5 above the
            // bottom edge so that the stroke stays inside the widget.
            painter.drawLine(QPointF(chevron + gap, height() - 1.5), QPointF(width() - 1, height() - 1.5));
        }
    }
    void enterEvent(QEnterEvent *event) override
    {
        // The colour depends on underMouse(), so entering and leaving must each ask for a repaint.
        // update() only schedules it, so painting happens after the base class has handled the
        // event.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    // sizeHint() and paintEvent() both use these two values. The text has to start at their sum,
    // 17, in both, or it would be cut off.
    static constexpr int chevron = 11;
    static constexpr int gap = 6;
};

} // namespace

// The order matters: widgets first, then connections, then setSelected(), whose sync()
// dereferences the label, button and token field pointers. The model is kept by reference and must
// outlive the page.
AccountSettings::AccountSettings(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *disclaimer =
        plainLabel(QStringLiteral("本软件为个人开发的非官方工具，与「墨墨背单词」无隶属关系。"), 12, QFont::Normal, this);
    tintText(disclaimer, &Palette::muted);
    column->addWidget(disclaimer);

    // 当前账号
    auto *current = new SettingsCard(QStringLiteral("当前账号"), this);
    auto *currentRow = new QWidget(current);
    auto *currentLayout = new QHBoxLayout(currentRow);
    currentLayout->setContentsMargins(0, 0, 0, 0);
    currentLayout->setSpacing(12);
    auto *identity = new QVBoxLayout;
    identity->setSpacing(4);
    m_accountName = plainLabel(QString(), 15, QFont::DemiBold, currentRow);
    m_accountStatus = plainLabel(QString(), 12, QFont::Normal, currentRow);
    tintText(m_accountStatus, &Palette::muted);
    identity->addWidget(m_accountName);
    identity->addWidget(m_accountStatus);
    // The stretch of 1 gives the spare width to the name and status, which can wrap, and keeps the
    // login button at the right edge.
    currentLayout->addLayout(identity, 1);
    m_login = button(QStringLiteral("登录或添加账号"), QuivButtonStyle{.accent = true, .compact = false}, currentRow);
    currentLayout->addWidget(m_login, 0, Qt::AlignVCenter);
    current->addContent(currentRow);
    column->addWidget(current);

    // 切换与管理
    auto *manage = new SettingsCard(QStringLiteral("切换与管理"), this);
    auto *hint = plainLabel(QStringLiteral("选择账号即可切换"), 12, QFont::DemiBold, manage);
    tintText(hint, &Palette::muted);
    manage->addContent(hint);
    m_picker = new QuivPicker(QStringLiteral("切换账号"), pickerOptions(model), QString(),
                              QStringLiteral("请选择账号"), fieldHeight, manage);
    m_picker->setAccessibleName(QStringLiteral("切换账号"));
    manage->addContent(m_picker);

    auto *accountButtons = new QWidget(manage);
    auto *accountRow = new QHBoxLayout(accountButtons);
    accountRow->setContentsMargins(0, 0, 0, 0);
    accountRow->setSpacing(8);
    const QuivButtonStyle compact{.accent = false, .compact = true};
    m_relogin = button(QStringLiteral("重新登录"), compact, accountButtons);
    m_logout = button(QStringLiteral("退出登录"), compact, accountButtons);
    m_remove = button(QStringLiteral("移除账号"), compact, accountButtons);
    accountRow->addWidget(m_relogin);
    accountRow->addWidget(m_logout);
    accountRow->addWidget(m_remove);
    accountRow->addStretch(1);
    manage->addContent(accountButtons);

    auto *renameRow = new QWidget(manage);
    auto *renameLayout = new QHBoxLayout(renameRow);
    renameLayout->setContentsMargins(0, 0, 0, 0);
    m_name = new QLineEdit(renameRow);
    m_name->setPlaceholderText(QStringLiteral("账号名称"));
    m_name->setAccessibleName(QStringLiteral("账号名称"));
    inputFrame(m_name, fieldHeight);
    renameLayout->addWidget(m_name, 1);
    m_rename = button(QStringLiteral("保存账号名称"), QuivButtonStyle{}, renameRow);
    renameLayout->addWidget(m_rename, 0, Qt::AlignVCenter);
    manage->addContent(renameRow);

    auto *storage = plainLabel(QStringLiteral("登录凭证保存在这台电脑，过期后请重新登录。"), 12, QFont::Normal, manage);
    tintText(storage, &Palette::muted);
    manage->addContent(storage);
    column->addWidget(manage);

    // 手动导入授权
    auto *importCard = new SettingsCard(QStringLiteral("手动导入授权"), this);
    m_importToggle = new DisclosureButton(QStringLiteral("导入已有的 API 授权"), importCard);
    importCard->addContent(m_importToggle);
    // Without an alignment the layout would stretch the button over the card's width, and the
    // empty space beside the text would react to the mouse too.
    importCard->contentLayout()->setAlignment(m_importToggle, Qt::AlignLeft);

    m_importPanel = new QWidget(importCard);
    auto *importLayout = new QVBoxLayout(m_importPanel);
    importLayout->setContentsMargins(0, 6, 0, 0);
    importLayout->setSpacing(8);
    auto *importHint = plainLabel(
        QStringLiteral("可从墨墨 App 的「开放 API」复制授权，在你自己的电脑上分别导入同一份有效授权。"), 12,
        QFont::Normal, m_importPanel);
    tintText(importHint, &Palette::muted);
    importLayout->addWidget(importHint);
    m_token = new QLineEdit(m_importPanel);
    // Only the display is masked; text() still returns the real characters, which importToken()
    // needs.
    m_token->setEchoMode(QLineEdit::Password);
    m_token->setPlaceholderText(QStringLiteral("墨墨 API 授权"));
    m_token->setAccessibleName(QStringLiteral("墨墨 API 授权"));
    inputFrame(m_token, fieldHeight);
    importLayout->addWidget(m_token);
    m_import = button(QStringLiteral("验证并导入"), QuivButtonStyle{.accent = true, .compact = true}, m_importPanel);
    importLayout->addWidget(m_import, 0, Qt::AlignLeft);
    // Matches the toggle's unchecked start. toggled() fires only on a change, so nothing else
    // would hide the panel at first.
    m_importPanel->setVisible(false);
    importCard->addContent(m_importPanel);
    column->addWidget(importCard);
    column->addStretch(1);

    // Actions.
    connect(m_login, &QAbstractButton::clicked, this, [this] {
        // The target is set before the view is shown, so whatever reacts to showLogin finds the
        // right one. nullopt replaces an account that 重新登录 may have left there.
        m_model.setLoginTarget(std::nullopt);
        m_model.setShowLogin(true);
    });
    connect(m_picker->dropdown(), &DropdownOptions::picked, this, [this](const QVariant &value) { pick(value.toString()); });
    connect(m_relogin, &QAbstractButton::clicked, this, [this] {
        // Looked up at the click, so the model gets the account's present data. If the id no
        // longer matches, the target is nullopt, as for a plain login.
        const std::optional<SavedAccount> account = accountWithId(m_model, m_selected);
        m_model.setLoginTarget(account);
        m_model.setShowLogin(true);
    });
    // Takes no id: this ends the model's current login, whatever m_selected is. That is why sync()
    // enables the button by loggedIn() and not by the selection.
    connect(m_logout, &QAbstractButton::clicked, this, [this] { m_model.logout(); });
    connect(m_remove, &QAbstractButton::clicked, this, [this] {
        Notice notice;
        notice.title = QStringLiteral("移除账号？");
        notice.message = QStringLiteral("只移除本机登录信息，助记与查词历史会保留。");
        notice.confirm = QStringLiteral("移除");
        notice.destructive = true;
        // The click removes nothing; it only posts a notice carrying this action. The notice is
        // held by the model and may outlast the page, hence the QPointer.
        notice.action = [self = QPointer<AccountSettings>(this), model = &m_model] {
            // The selection when the user confirms is the one removed.
            if (!self || self->m_selected.isEmpty())
                return;
            model->removeAccount(self->m_selected, [self] {
                if (self)
                    self->setSelected(QString());
            });
        };
        m_model.setNotice(notice);
    });
    connect(m_rename, &QAbstractButton::clicked, this, [this] {
        if (!m_selected.isEmpty())
            m_model.renameAccount(m_selected, m_name->text());
    });
    connect(m_importToggle, &QAbstractButton::toggled, this, [this](bool open) {
        m_importPanel->setVisible(open);
        // The card grows or shrinks with its content.
        updateGeometry();
    });
    // Lets the import button follow the typing. It also runs when importToken() clears the field.
    connect(m_token, &QLineEdit::textChanged, this, &AccountSettings::sync);
    connect(m_import, &QAbstractButton::clicked, this, &AccountSettings::importToken);

    // Only the options are replaced. m_selected and the name field are left alone, so a change in
    // the list does not overwrite a name being typed.
    connect(&m_model, &AppModel::accountsChanged, this, [this] {
        m_picker->setOptions(pickerOptions(m_model));
        sync();
    });
    // A switch made elsewhere, for example by a new login, moves the selection as well, and
    // refills the name field with the new account's name.
    connect(&m_model, &AppModel::activeAccountIDChanged, this, [this] { setSelected(m_model.activeAccountID()); });
    connect(&m_model, &AppModel::loggedInChanged, this, &AccountSettings::sync);
    connect(&m_model, &AppModel::accountStatusChanged, this, &AccountSettings::sync);

    setSelected(m_model.activeAccountID());
}

// Keeps m_selected, the picker and the name field on the same account; it activates nothing. An
// empty or unknown id empties the name field.
void AccountSettings::setSelected(const QString &id)
{
    m_selected = id;
    m_picker->setSelection(id);
    const std::optional<SavedAccount> account = accountWithId(m_model, id);
    m_name->setText(account ? displayName(*account) : QString());
    sync();
}

void AccountSettings::pick(const QString &id)
{
    // Selecting comes before the checks below, so the manage buttons act on this account even when
    // it is not activated.
    setSelected(id);
    const std::optional<SavedAccount> account = accountWithId(m_model, id);
    // An account that needs a new login is selected for 重新登录, removal
    // or renaming, never activated.
    if (!account || account->needsLogin)
        return;
    // With A active, picking B activates B. Picking A again does nothing while logged in, but
    // reconnects when logged out, unless a connection is already under way. That last test
    // compares the status text, so it must match the model's wording exactly.
    if (id != m_model.activeAccountID()
        || (!m_model.loggedIn() && m_model.accountStatus() != QStringLiteral("正在连接")))
        m_model.activate(id, false);
}

void AccountSettings::importToken()
{
    const QString token = m_token->text().trimmed();
    if (m_importing || token.isEmpty())
        return;
    // Set before the request so that a second click or call is turned away until the callback
    // resets it.
    m_importing = true;
    sync();
    QPointer<AccountSettings> self(this);
    // The same model call that ends a web login, given a result that holds just the token, and an
    // empty identity because no account name was typed.
    m_model.finishLogin(J::Object{{QStringLiteral("token"), token}}, QString(), false,
                        [self, model = &m_model](const std::optional<CoreFailure> &failure) {
                            // Reported before the page is checked, so the user learns of the
                            // failure even if the page has closed meanwhile.
                            if (failure)
                                model->fail(*failure);
                            if (!self)
                                return;
                            // After a failure the text stays, so it can be corrected and sent
                            // again.
                            if (!failure)
                                self->m_token->clear();
                            self->m_importing = false;
                            self->sync();
                        });
}

// Derives what it shows from the model, m_selected, m_importing and the token field, so it can be
// called after any change and as often as needed. The heading shows the active account, not the
// selected one.
void AccountSettings::sync()
{
    const std::optional<SavedAccount> active = accountWithId(m_model, m_model.activeAccountID());
    m_accountName->setText(active ? displayName(*active) : QStringLiteral("还未登录墨墨账号"));
    m_accountName->setAccessibleName(m_accountName->text());
    m_accountStatus->setText(m_model.accountStatus());
    m_accountStatus->setAccessibleName(m_accountStatus->text());

    const bool hasSelection = !m_selected.isEmpty();
    m_relogin->setEnabled(hasSelection);
    m_remove->setEnabled(hasSelection);
    m_rename->setEnabled(hasSelection);
    m_logout->setEnabled(m_model.loggedIn());
    m_import->setText(m_importing ? QStringLiteral("正在验证…") : QStringLiteral("验证并导入"));
    m_import->setAccessibleName(m_import->text());
    // The same condition as the guard in importToken(): a field holding only spaces keeps the
    // button disabled.
    m_import->setEnabled(!m_importing && !m_token->text().trimmed().isEmpty());
}
