/*
 * Words the bookmark row's hint: the target book's title, or else a prompt chosen by login state.
 */
#include "desktop/hoverbookmark.h"

QString HoverBookmarks::hint(const AppModel &model, const std::optional<HoverBookmarkTarget> &target)
{
    if (target)
        return QStringLiteral("加入「") + target->title + QStringLiteral("」");
    return model.loggedIn() ? QStringLiteral("请先选择一个云词本") : QStringLiteral("登录墨墨账号后可收藏");
}
