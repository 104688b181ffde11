#include "desktop/hoverbookmark.h"

#include "base/preferences.h"
#include "model/appmodel.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSet>

namespace {

class Notifier final : public QObject
{
    Q_OBJECT
signals:
    void changed();

public:
    void emitChanged() { emit changed(); }
};

Notifier &notifierInstance()
{
    static Notifier instance;
    return instance;
}

QSet<QString> &pending()
{
    static QSet<QString> words;
    return words;
}

QString pendingKey(const HoverBookmarkTarget &target, const QString &word)
{
    return QString::number(target.account) + QChar(0x1f) + target.id + QChar(0x1f) + word.trimmed().toLower();
}

bool bookHolds(const J &pad, const QString &word)
{
    static const QRegularExpression lineBreak(QStringLiteral("\\R"));
    const QString wanted = word.trimmed();
    if (wanted.isEmpty())
        return false;
    for (const QString &line : pad["content"].text().split(lineBreak)) {
        const QString entry = line.trimmed();
        if (!entry.startsWith(QLatin1Char('#')) && entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

std::optional<HoverBookmarkTarget> HoverBookmarks::target(const AppModel &model)
{
    if (!model.loggedIn())
        return std::nullopt;
    const J pad = model.selectedPad();
    const QString id = pad["id"].text();
    if (id.isEmpty() || id != model.preferences().selectedNotepad())
        return std::nullopt;
    return HoverBookmarkTarget{model.accountVersion(), id, pad["title"].text()};
}

HoverBookmarkStatus HoverBookmarks::status(const AppModel &model, const QString &word, const HoverBookmarkTarget &target)
{
    HoverBookmarkStatus status;
    status.pending = pending().contains(pendingKey(target, word))
        || model.pendingNotepadWords().contains(AppModel::pendingNotepadWord(target.id, word));
    const J pad = model.selectedPad();
    status.saved = pad["id"].text() == target.id && bookHolds(pad, word);
    return status;
}

QString HoverBookmarks::hint(const AppModel &model, const std::optional<HoverBookmarkTarget> &target)
{
    if (target)
        return QStringLiteral("加入「") + target->title + QStringLiteral("」");
    return model.loggedIn() ? QStringLiteral("请先选择一个云词本") : QStringLiteral("登录墨墨账号后可收藏");
}

void HoverBookmarks::save(AppModel &model, const QString &word, const HoverBookmarkTarget &target, SaveDone done)
{
    const auto finish = [done](const std::optional<CoreFailure> &failure) {
        if (done)
            done(failure);
    };
    if (HoverBookmarks::target(model) != target)
        return finish(CoreFailure{QStringLiteral("notepad"), QStringLiteral("云词本已切换，请重试")});
    const QString key = pendingKey(target, word);
    if (pending().contains(key))
        return finish(std::nullopt);
    pending().insert(key);
    notifierInstance().emitChanged();
    QPointer<AppModel> guard(&model);
    model.batchAddToNotepad({word.trimmed()}, [guard, key, finish](qint64, const std::optional<CoreFailure> &failure) {
        pending().remove(key);
        notifierInstance().emitChanged();
        finish(guard ? failure : std::nullopt);
    });
}

QObject *HoverBookmarks::notifier()
{
    return &notifierInstance();
}

#include "hoverbookmark.moc"
